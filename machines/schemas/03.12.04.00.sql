/* Release 03.12.04.00: what it has beyond 03.11.00.00 (03.11.02.00 and
   03.11.03.00 are the same as 03.11.00.00). The directory-sync
   administrator is logged off, the default mailbox-number maps take the
   last 4 digits, and 60 run logs are kept. */

UPDATE vorn.QMMBoxUser SET LogonStatus = 0 WHERE MailBoxNum = '010101'
    AND UserID = 0xa7f02a47a16711d5a86300b0d04359a4
go
UPDATE vorn.QMDirSyncDefSchemaMap SET TransformEnum = 3, TransformRegEx = '4', TransformDesc = 'Last 4 digits'
    WHERE DestAttrib = 'UserMailboxNum'
go
UPDATE vorn.QMDirSyncHistoryProf SET MaxNumLogs = 60 WHERE ProfID = 0
go
