/* Release 04.04.00.00: what it has beyond 04.03.10.00 (04.03.11.00 to
   04.03.13.00 are the same). Passwords expire for every customer; the
   expiry trigger keeps its body. */

UPDATE vorn.QMCustProf SET PsswdExpiry = 1
go
