/* qmpopdir.sql: directory synchronisation: the local directory, its
   server types and the default schema map.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* Directory synchronisation: 60 run logs kept, the product's own directory
   with the configured base DN, the server types, the default maps. */
INSERT INTO QMDirSyncHistoryProf (ProfID, DiskRatioLimit, MaxNumLogs)
  VALUES (0, 90, 60)
go

INSERT INTO QMDirSyncServer (ServerID, DescriptiveName, FQDN, Type, BaseDN, Port, SSLPort, EnableSSL,
    SSLCertPath, AnonBind, UserAccount, UserAuthDN, UserPassword, KeyID, SSLCert)
  VALUES (0, 'Local Sonavault', 'localhost', 0, '{{text:LocalDirectoryBaseDN}}', 389, 636, 0, '', 0,
    '010101', 'QLId=010101+2,{{text:LocalDirectoryBaseDN}}', '', '310', '')
go

INSERT INTO QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, DefaultTaskFilter,
    DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN)
  VALUES (0, 0, 2, '4.00', 'Sonavault 4.00', 0, 'objectclass=sonavaultuser', 'SonavaultUser', 'UserID',
    '(|(usermailboxnum=~v~)(givenName=~v~)(Surname=~v~))', 'QLId=~u~+2,~s~')
go

INSERT INTO QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, DefaultTaskFilter,
    DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN)
  VALUES (2, 2, 3, '3', 'Generic LDAPv3', 0, 'objectclass=inetOrgPerson', 'inetOrgPerson', 'cn', 'cn=~v~', '')
go

INSERT INTO QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, DefaultTaskFilter,
    DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN)
  VALUES (3, 3, 3, '1', 'Tessor 1.x', 0, 'objectclass=orvaneSubscriber', 'orvaneSubscriber', 'cn', 'cn=~v~',
    '')
go

INSERT INTO QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, DefaultTaskFilter,
    DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN)
  VALUES (4, 4, 3, '2003', 'Active Directory 2003', 1,
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*))',
    'inetOrgPerson', 'objectGUID',
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))',
    'cn=~u~,cn=Users,~s~')
go

INSERT INTO QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, DefaultTaskFilter,
    DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN)
  VALUES (5, 4, 3, '2000', 'Active Directory 2000', 1,
    '(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*))', 'User', 'objectGUID',
    '(&(objectclass=User)(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))', 'cn=~u~,cn=Users,~s~')
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (1, 4, 0, 1, 'UserMailboxNum', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (2, 4, 0, 0, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (3, 4, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (5, 4, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (6, 4, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (7, 4, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (8, 4, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (9, 5, 0, 1, 'UserMailboxNum', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (10, 5, 0, 0, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (11, 5, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (13, 5, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (14, 5, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (15, 5, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (16, 5, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (17, 4, 0, 0, 'UserMWIDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (18, 4, 0, 0, 'UserExtensionDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (19, 4, 0, 0, 'UserCallbackDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (20, 5, 0, 0, 'UserMWIDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (21, 5, 0, 0, 'UserExtensionDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go

INSERT INTO QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink,
    DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace,
    SrcRDN, DestRDN)
  VALUES (22, 5, 0, 0, 'UserCallbackDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
