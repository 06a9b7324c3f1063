/* Release 02.50.06.14: what it has beyond 02.01.27.05. The e-mail server
   takes an SMTP SSL port, and the delivery settings the SSL requirement
   (the server's own flag stays until 04.01.05). */

ALTER TABLE vorn.QMEmailServer ADD SMTPSSLPort integer DEFAULT 25
go
ALTER TABLE vorn.QMSMTPDelivery ADD SSLRequired tBoolean DEFAULT 0
go
