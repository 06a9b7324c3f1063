/* Release 03.02.01.00: what it has beyond 02.50.06.14. The e-mail server
   learns its directory (LDAP) server and the e-mail accounts their LDAP and
   SMTP logons; the server's names and the account's address are 510
   characters wide. */

ALTER TABLE vorn.QMEmailServer ADD LdapFQDN varchar(510)
go
ALTER TABLE vorn.QMEmailServer ADD LdapIP varchar(46)
go
ALTER TABLE vorn.QMEmailServer ADD LdapSearchBase varchar(510)
go
ALTER TABLE vorn.QMEmailServer ADD LdapPort integer DEFAULT 389
go
ALTER TABLE vorn.QMEmailServer ADD LdapSSLPort integer DEFAULT 636
go
ALTER TABLE vorn.QMEmailServer ADD LdapSSL tBoolean DEFAULT 0
go
ALTER TABLE vorn.QMEmailServer MODIFY Description varchar(510)
go
ALTER TABLE vorn.QMEmailServer MODIFY SMTPFQDN varchar(510)
go
ALTER TABLE vorn.QMEmailServer MODIFY FQDN varchar(510)
go

ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvLogon tBoolean DEFAULT 1
go
ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvAccName binary(162) DEFAULT ''
go
ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvPassword binary(162) DEFAULT ''
go
ALTER TABLE vorn.QMEmailAccount ADD LDAPSrvSSL tBoolean DEFAULT 0
go
ALTER TABLE vorn.QMEmailAccount ADD SMTPLogon tBoolean DEFAULT 0
go
ALTER TABLE vorn.QMEmailAccount ADD SMTPAccName binary(162) DEFAULT ''
go
ALTER TABLE vorn.QMEmailAccount ADD SMTPPsswd binary(162) DEFAULT ''
go
ALTER TABLE vorn.QMEmailAccount ADD SMTPSSL tBoolean DEFAULT 0
go
ALTER TABLE vorn.QMEmailAccount MODIFY EmailAddress varchar(510)
go
