/* Release 04.03.02.00: what it has beyond 04.03.01.00. Attribute maps may
   put a prefix and a suffix around a value, and every class of service with
   the desktop client has the web client too. */

ALTER TABLE vorn.QMDirSyncSchemaMap ADD TransformPrefix varchar(60) DEFAULT ''
go
ALTER TABLE vorn.QMDirSyncSchemaMap ADD TransformSuffix varchar(60) DEFAULT ''
go
UPDATE vorn.QMCOS SET WebPMACap = 1 WHERE DesktopCap = 1
go
