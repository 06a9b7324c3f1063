/* Release 04.03.01.00: what it has beyond 04.03.00.00. Wider texts: the web
   signature, the location and server descriptions and the server's name,
   and codes of 40 characters, a code now unique for its location and type. */

ALTER TABLE vorn.QMWebUserPref MODIFY WmSignature VARCHAR(510)
go
ALTER TABLE vorn.QMCodes DROP PRIMARY KEY
go
ALTER TABLE vorn.QMCodes MODIFY Code VARCHAR(40) NOT NULL
go
ALTER TABLE vorn.QMCodes ADD PRIMARY KEY (Location, Code, Type)
go
ALTER TABLE vorn.QMMsgLocation MODIFY LocationDescription VARCHAR(510) NOT NULL DEFAULT ''
go
ALTER TABLE vorn.QMMsgServer MODIFY ServerDescription VARCHAR(510) NOT NULL DEFAULT ''
go
ALTER TABLE vorn.QMMsgServer MODIFY FQDN VARCHAR(510) NOT NULL DEFAULT ''
go
