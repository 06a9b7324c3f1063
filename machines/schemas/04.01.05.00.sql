/* Release 04.01.05.00: what it has beyond 04.01.02.00 (04.01.03.00 and
   04.01.04.00 are the same as 04.01.02.00). The e-mail server no longer
   carries an SSL requirement: the delivery settings do. */

ALTER TABLE vorn.QMEmailServer DELETE SSLRequired
go
