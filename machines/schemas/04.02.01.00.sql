/* Release 04.02.01.00: what it has beyond 04.02.00.00. Outgoing mail is
   retried every hour. */

UPDATE vorn.QMSMTPDelivery SET RetryInterval = 3600
go
