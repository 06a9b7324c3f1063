/* Release 04.03.08.00: what it has beyond 04.03.02.00 (04.03.03.00 to
   04.03.07.00 are the same). Classes of service take the telephone user
   interface's options. */

ALTER TABLE vorn.QMCOS ADD TelsetUIOptions INTEGER DEFAULT 0
go
