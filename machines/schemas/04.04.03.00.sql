/* Release 04.04.03.00: what it has beyond 04.04.02.00. Customer profiles
   take the permission to dial through. */

ALTER TABLE vorn.QMCustProf ADD ThruDialPermit tBoolean DEFAULT 1
go
