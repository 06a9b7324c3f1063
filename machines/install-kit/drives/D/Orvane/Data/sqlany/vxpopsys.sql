/* vxpopsys.sql: the built-in mailboxes, counters, limits, applications,
   access lists, class maps, switches and the service record.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* The user creation templates and the default administrator (UserType 2
   is a template, 1024 an administrator). The rest of each row takes the
   columns' defaults. */
INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x06000000000000000000000000000000, 1, 1, 0, '', 'Regular User Template', '', 1, 2, 1, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x07000000000000000000000000000000, 1, 1, 0, '', 'Basic User Template', '', 2, 2, 2, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x04000000000000000000000000000000, 1, 1, 0, '', 'Executive User Template', '', 3, 2, 3, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x05000000000000000000000000000000, 1, 1, 0, '', 'Assistant Template', '', 4, 2, 4, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x08000000000000000000000000000000, 1, 1, 0, '', 'Administrator Template', '', 5, 2, 5, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x02000000000000000000000000000000, 1, 1, 0, '', 'Remote User Template', '', 1, 2, 7, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x03000000000000000000000000000000, 1, 1, 0, '', 'Directory Entry User Template', '', 2, 2, 8, 0, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, FirstName,
    LastName, COSID, UserType, CreateTime, MailBoxID, Userlocation, MailBoxNum, PsswdChangeTime, ModifyTime,
    TemplateID)
  VALUES (0x20e2b463f919cf11abfd0020af3dfd34, 1, 1, 0, '', 'System Administrator', 'System Administrator',
    'System', 'Administrator', 5, 1024, 315526461, 11, 2, '9999', 315526461, 315526461, 0)
go

INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType,
    MailBoxID, Userlocation, TemplateID)
  VALUES (0x6069926e5a7dd511a85700b0d04359a4, 1, 1, 0, '', 'Admin Only Template', '', 5, 2, 12, 0, 0)
go

/* The directory-sync administrator: mailbox 13, number 010101, all 109
   values in the column order; the 28th is its initial stored password. It
   is logged off. */
INSERT INTO QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, FirstName,
    LastName, MiddleName, Initials, Department, EntryComment, COSID, UserType, UserStatus, PhoneticName,
    PrimaryVoiceLang, SecondaryVoiceLang, GreetingType, PlayEnvelope, MsgCount, NewMsgCount, UrgentMsgCount,
    AccountEnabled, CreateTime, MailBoxID, Psswd, PrevPsswd, PsswdHint, Userlocation, MailBoxNum,
    LogonStatus, ExtensionDN, LoginAttempts, PsswdExpired, PsswdChangeTime, StorageUsed, MsgLengthUsed,
    LastLoginTime, FaxCount, DeletedMsgCount, LastAccessTime, CallbackDN, PagerDN, RevertDN, AltExtensionDN,
    NotifyDN, NotifyEnabled, EmailAddress, AutoPlay, PlayNewFirst, VoiceRecognition, FaxDeliveryOpt,
    ModifyTime, GreetingEnabled, ForwardEnabled, DNDEnabled, ForwardDN, RNEnabled, RNAttempts, RNInterval,
    RNStatus, RNPagerNum, RNCallbackNum, TTSEnabled, PlayDate, PlayTime, PlaySender, PlayLength,
    ConfirmDelete, BroadcastAllowed, AMISAllowed, DesktopAllowed, BusinessStart, BusinessEnd, ScheduleType,
    AfterHoursStart, AfterHoursEnd, HolidayGreeting, ExtAbsenceGreeting, AbsenceText, MsgPlaybackOrder,
    PlaybackVolume, PlaybackSpeed, PromptLevel, MenuStyle, PrivateListing, DirectoryListed,
    SpokenNameRecorded, SpokenNameFile, MWIEnabled, MWIType, FaxNumber, FaxPrintCount, PDLCount, SDLMember,
    EmailAccountCount, MbxPfxMailAddress, CDPMailAddress, ESNMailAddress, ExternalAuth, SMTPMailAddress,
    WebLanguage, WebTheme, Notes, UserAlias, TemplateID, ExternalLinkStatus)
  VALUES (0xa7f02a47a16711d5a86300b0d04359a4, 1, 1, 0, '', 'DirSync Admin user', 'DirSync Admin user',
    'DirSyncadmin', 'DirSyncadmin', '', '', '', '', -1, 8, 0, '', 0, 0, 1, 1, 0, 0, 0, 1, 315526461, 13,
    {{hex:SyncAdminInitialPassword}}, '', '', '2', '010101', 0, '', 0, 0, 315526461, 0, 0, 315550800, 0, 0,
    315550800, '', '', '', '', '', 1, '', 0, 1, 0, 0, 315526461, 1, 0, 0, '', 0, 0, 0, 0, '', '', 0, 1, 1, 1,
    1, 1, 0, 0, 0, 32400, 61200, 0, 61200, 32400, 0, 0, '', 1, 16, 0, 1, 1, 0, 1, 0, '', 1, 1, '', 0, 0, 0,
    0, '', '', '', 0, '', '', '', '', '', 0, 0)
go

INSERT INTO QMMsgRule (MailboxID, RuleID, RuleFilter, RuleEnabled, RecipientType, RecipientAddress, VbkToWav,
    MarkAsRead, RuleNDisabledReason)
  VALUES (11, 0, '', 0, 0, '', 0, 0, 1)
go

/* The counters: the id last used for mailboxes (3) and holidays (48), the
   next one for the directory-sync tables and the rules (54 to 59). */
INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (1, 5, 'COSId', 'QMCOS')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (2, 0, 'EmailID', 'QMEmailAccount')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (3, 13, 'MailBoxID', 'QMMBoxUser')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (4, 0, 'PDLID', 'QMPDL')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (5, 0, 'ServerID', 'QMEmailServer')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (6, 2, 'AccessDNID', 'VXASDN')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (7, 4, 'ACLID', 'VXACL')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (8, 2, 'Location', 'QMMsgLocation')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (48, 0, 'HolidayID', 'QMHolidays')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (54, 1, 'ServerID', 'QMDirSyncServer')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (55, 1, 'SchemaProfID', 'QMDirSyncSchemaProf')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (56, 1, 'SchemaMapID', 'QMDirSyncSchemaMap')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (57, 1, 'JobID', 'QMDirSyncJob')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (58, 9, 'RuleID', 'QMMsgRule')
go

INSERT INTO QMCounter (CounterID, Counter, CounterName, TableName)
  VALUES (59, 1, 'FilterID', 'QMDirSyncJobFilter')
go

INSERT INTO VXSystemLimit (LimitID, LimitName, LimitMax, LimitUsed)
  VALUES (401, 'Mailboxes', 100000, 0)
go

INSERT INTO VXSystemLimit (LimitID, LimitName, LimitMax, LimitUsed)
  VALUES (402, 'Fax mailboxes', 100000, 0)
go

INSERT INTO VXSystemLimit (LimitID, LimitName, LimitMax, LimitUsed)
  VALUES (403, 'Desktop clients', 100000, 0)
go

INSERT INTO VXSystemLimit (LimitID, LimitName, LimitMax, LimitUsed)
  VALUES (404, 'Speech recognition', 100000, 0)
go

INSERT INTO VXSystemLimit (LimitID, LimitName, LimitMax, LimitUsed)
  VALUES (405, 'Text to speech', 100000, 0)
go

INSERT INTO VXSystemLimit (LimitID, LimitName, LimitMax, LimitUsed)
  VALUES (406, 'Web access', 100000, 0)
go

INSERT INTO QMSMTPDelivery (DeliveryID, RetryInterval, RetryLimit, MaxMsgSize, SmartHost, ModNumber,
    SSLRequired)
  VALUES (1, 3600, 5, 10240, '', 0, 0)
go

INSERT INTO VXMMApp (AppID, AppName, MediaType, Description)
  VALUES (1, 'Voice Messaging', 1, 'Voice and fax messaging')
go

INSERT INTO VXMMApp (AppID, AppName, MediaType, Description)
  VALUES (2, 'Fax Messaging', 2, 'Fax on demand')
go

INSERT INTO VXMMApp (AppID, AppName, MediaType, Description)
  VALUES (3, 'Automated Attendant', 1, 'The automated attendant')
go

INSERT INTO VXASDN (AccessDNID, AccessDN, AppID, TriggerByPass, custom, DefaultLang, Description)
  VALUES (1, '2000', 1, 0, 0, 1, 'Voice messaging')
go

INSERT INTO VXASDN (AccessDNID, AccessDN, AppID, TriggerByPass, custom, DefaultLang, Description)
  VALUES (2, '2001', 3, 0, 0, 1, 'Automated attendant')
go

/* The manager tool's applications (3 is the system administrator's, 39 the
   directory-sync administrator's) and what each may reach. */
INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (1, 'SonavaultManager')
go

INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (2, 'WebAdministrator')
go

INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (3, 'SystemAdministrator')
go

INSERT INTO QMSVMApplication (SVMAppId, AppName)
  VALUES (39, 'SyncAgentAdmin')
go

DO $install$ BEGIN
  INSERT INTO QMSVMAppObjectMap (SVMAppId, ObjectClassId) VALUES
    (1, 23),
    (1, 25),
    (2, 23),
    (3, 23),
    (3, 25),
    (3, 26),
    (3, 30),
    (3, 73),
    (3, 74),
    (3, 108),
    (39, 23),
    (39, 25),
    (39, 26),
    (39, 30),
    (39, 73),
    (39, 74),
    (39, 87),
    (39, 100),
    (39, 108),
    (39, 110),
    (39, 111),
    (39, 112),
    (39, 113),
    (39, 114),
    (39, 115),
    (39, 117),
    (39, 118),
    (39, 119),
    (39, 120),
    (39, 121)
  ON CONFLICT DO NOTHING;
END $install$
go

INSERT INTO QMSVMSpecialUser (MailboxID, SVMAppId)
  VALUES (11, 3)
go

INSERT INTO QMSVMSpecialUser (MailboxID, SVMAppId)
  VALUES (13, 39)
go

INSERT INTO VXACL (ACLID, CustID, TenantID, SVMAppId, ObjectClassId, AccessRights)
  VALUES (1, 1, 1, 1, 23, 15)
go

INSERT INTO VXACL (ACLID, CustID, TenantID, SVMAppId, ObjectClassId, AccessRights)
  VALUES (2, 1, 1, 1, 25, 15)
go

INSERT INTO VXACL (ACLID, CustID, TenantID, SVMAppId, ObjectClassId, AccessRights)
  VALUES (3, 1, 1, 2, 23, 1)
go

INSERT INTO VXACL (ACLID, CustID, TenantID, SVMAppId, ObjectClassId, AccessRights)
  VALUES (4, 1, 1, 3, 23, 15)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMMBoxUser', 23, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMCOS', 25, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMCustProf', 26, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMMsgLocation', 30, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('VXASDN', 73, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMEmailAccount', 74, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMHolidays', 87, 0, 0, 0, 1)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('VXSwitch', 100, 0, 0, 0, 2)
go

INSERT INTO VXClassTableMap (TableName, ObjectID0, ObjectID1, ObjectID2, ObjectID3, NameType)
  VALUES ('QMEmailServer', 108, 0, 0, 0, 1)
go

INSERT INTO VXSwitchType (SwitchTypeID, SwitchType, SwitchSubType, Description)
  VALUES (1, 1, 0, 'Kestrune 1')
go

INSERT INTO VXSwitchType (SwitchTypeID, SwitchType, SwitchSubType, Description)
  VALUES (2, 2, 0, 'Brevilo')
go

INSERT INTO VXSwitchType (SwitchTypeID, SwitchType, SwitchSubType, Description)
  VALUES (3, 3, 1, 'Generic SIP')
go

INSERT INTO VXSwitch (SwitchID, SwitchName, SwitchTypeID, ModifyNum, SwitchSerialNum, SwitchRelease,
    SwitchDescription, ConfigState)
  VALUES (1, 'PBX1', 1, 0, '', '', 'The site switch', 15)
go

INSERT INTO VXSwitchCustomer (SwitchID, SwitchCustomerID, SwitchCustomerNumber, CustID, ModifyNum)
  VALUES (1, 1, 0, 1, 0)
go

INSERT INTO VXServiceRecord (ServiceID, ServiceName, Data, VersionID, OldestClientVersion)
  VALUES (1, 'Sonavault', NULL, '04.04.04.02', '04.04.04.02')
go

INSERT INTO VXSystemScheduleJob (JobID, JobName, Command, Schedule, Enabled, LastRun)
  VALUES (1, 'System backup', 'QRASystemBackup /full', 'daily 02:00', 1, 0)
go

INSERT INTO VXSystemScheduleJob (JobID, JobName, Command, Schedule, Enabled, LastRun)
  VALUES (2, 'Message cleanup', 'QMCleanup /expired', 'daily 03:00', 1, 0)
go
