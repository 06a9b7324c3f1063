/* Release 04.01.02.00: what it has beyond 04.00.00.00 (04.00.01.00 to
   04.01.01.00 are the same as 04.00.00.00). Customer profiles take the
   broadcast of message-waiting indication. */

ALTER TABLE vorn.QMCustProf ADD MWIBdcstEnable Integer DEFAULT 1
go
