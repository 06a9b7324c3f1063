/* Release 04.02.00.00: what it has beyond 04.01.09.00 (04.01.10.00 is the
   same). The event log starts empty. */

TRUNCATE TABLE vorn.VXEventLog
go
