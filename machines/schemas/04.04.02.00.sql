/* Release 04.04.02.00: what it has beyond 04.04.01.00. Customer profiles
   take dual-language prompting. */

ALTER TABLE vorn.QMCustProf ADD DualLang tBoolean DEFAULT 0
go
