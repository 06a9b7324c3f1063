/* Release 04.04.04.00: what it has beyond 04.04.03.00 (04.04.04.01 is the
   same). The delivery settings no longer have a peer timeout. */

ALTER TABLE vorn.QMSMTPDelivery DELETE PeerTimeout
go
