/* Release 04.02.06.00: what it has beyond 04.02.05.00. The default maps of
   the message-waiting, extension and callback numbers, the last 4 digits of
   the source's telephone number, for both Active Directory types. */

insert vorn.QMDirSyncDefSchemaMap values (17, 4, 0, 0, 'UserMWIDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (18, 4, 0, 0, 'UserExtensionDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (19, 4, 0, 0, 'UserCallbackDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (20, 5, 0, 0, 'UserMWIDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (21, 5, 0, 0, 'UserExtensionDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (22, 5, 0, 0, 'UserCallbackDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
