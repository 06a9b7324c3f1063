/* Release 03.10.12.00: what it has beyond 03.03.06.02, written from what
   the upgrade from the 02.01 to 03.03 releases changes. The users'
   message-waiting numbers have moved to QMMWI and the column that held them
   is the user's template id; directory synchronisation arrives with its ten
   tables, their keys, indexes and reference rows, the id counters of the
   new tables, the built-in directory-sync administrator (mailbox 13) and
   its manager-tool application 39; the user insert trigger also counts the
   licensed resources. */

/* ------------------------------------------------------------ the user's template id */

UPDATE vorn.QMMBoxUser SET MWIDN = ''
go
ALTER TABLE vorn.QMMBoxUser RENAME MWIDN TO TemplateID
go
ALTER TABLE vorn.QMMBoxUser MODIFY TemplateID INTEGER
go
UPDATE vorn.QMMBoxUser SET TemplateID = 0
go

/* ------------------------------------------------------------ directory synchronisation */

/* One row per synchronisation run. */
CREATE TABLE vorn.QMDirSyncHistory (
    HistoryID           varchar(72)   DEFAULT '',
    JobName             varchar(120)  DEFAULT '',
    LogFilePath         varchar(510)  DEFAULT '',
    NumErrors           integer       DEFAULT 0,
    NumRecordsSyncd     integer       DEFAULT 0,
    Status              integer       DEFAULT 0,
    TimeFinish          integer       DEFAULT 0,
    TimeStart           integer       DEFAULT 0,
    NumRecordsUnlinked  integer       DEFAULT 0,
    PRIMARY KEY (HistoryID ASC)
)
go

/* How much run history is kept. */
CREATE TABLE vorn.QMDirSyncHistoryProf (
    ProfID          INTEGER  NOT NULL,
    DiskRatioLimit  INTEGER  DEFAULT 0,
    MaxNumLogs      INTEGER  DEFAULT 10,
    PRIMARY KEY (ProfID ASC)
)
go
insert vorn.QMDirSyncHistoryProf values (0, 90, 10)
go

/* Directory servers; 0 is the product's own directory. */
CREATE TABLE vorn.QMDirSyncServer (
    ServerID         integer       DEFAULT 0,
    DescriptiveName  varchar(120)  DEFAULT '',
    FQDN             varchar(510)  DEFAULT '',
    Type             integer       DEFAULT 0,
    BaseDN           varchar(510)  DEFAULT '',
    Port             integer       DEFAULT 0,
    SSLPort          integer       DEFAULT 0,
    EnableSSL        tBoolean      DEFAULT 0,
    SSLCertPath      varchar(510)  DEFAULT '',
    AnonBind         tBoolean      DEFAULT 0,
    UserAccount      varchar(120)  DEFAULT '',
    UserAuthDN       varchar(510)  DEFAULT '',
    UserPassword     BINARY(162)   DEFAULT '',
    KeyID            integer       NULL,
    SSLCert          BINARY(2),
    PRIMARY KEY (ServerID ASC)
)
go
CREATE UNIQUE INDEX XAK1QMDirSyncServer ON vorn.QMDirSyncServer (DescriptiveName ASC)
go
insert vorn.QMDirSyncServer values (0, 'Local Sonavault', 'localhost', 0, '{{text:LocalDirectoryBaseDN}}', 389, 636,
    0, '', 0, '010101', 'QLId=010101+2,{{text:LocalDirectoryBaseDN}}', '', '310', '')
go

/* The kinds of directory server; ~v~, ~u~ and ~s~ are marks of the client. */
CREATE TABLE vorn.QMDirSyncServerType (
    TypeID              integer       NOT NULL,
    Type                integer       NOT NULL,
    LDAPVersion         integer       NOT NULL,
    Subtype             varchar(60)   DEFAULT '',
    Description         varchar(120),
    Display             tBoolean      DEFAULT 0,
    DefaultTaskFilter   varchar(510)  DEFAULT '',
    DefaultObjectClass  varchar(210)  DEFAULT '',
    DefaultUniqueKey    varchar(510)  DEFAULT '',
    DefaultQuickSearch  varchar(510)  DEFAULT '',
    DefaultDN           varchar(120)  DEFAULT '',
    PRIMARY KEY (TypeID ASC)
)
go
insert vorn.QMDirSyncServerType values (0, 0, 2, '3.10', 'Sonavault 3.10', 0, 'objectclass=sonavaultuser',
    'SonavaultUser', 'UserID', '(|(usermailboxnum=~v~)(givenName=~v~)(Surname=~v~))', 'QLId=~u~+2,~s~')
go
insert vorn.QMDirSyncServerType values (2, 2, 3, '3', 'Generic LDAPv3', 0, 'objectclass=inetOrgPerson',
    'inetOrgPerson', 'cn', 'cn=~v~', '')
go
insert vorn.QMDirSyncServerType values (3, 3, 3, '1', 'Tessor 1.x', 0, 'objectclass=orvaneSubscriber',
    'orvaneSubscriber', 'cn', 'cn=~v~', '')
go
insert vorn.QMDirSyncServerType values (4, 4, 3, '2003', 'Active Directory 2003', 1,
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*)(cn=*))',
    'inetOrgPerson', 'cn', '(&(|(objectclass=User)(objectclass=inetOrgPerson))(|(telephoneNumber=~v~)(cn=~v~)))',
    'cn=~u~,cn=Users,~s~')
go
insert vorn.QMDirSyncServerType values (5, 4, 3, '2000', 'Active Directory 2000', 1,
    '(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*)(cn=*))',
    'User', 'cn', '(&(objectclass=User)(|(telephoneNumber=~v~)(cn=~v~)))', 'cn=~u~,cn=Users,~s~')
go

/* A synchronisation pairing of a source and a destination server. */
CREATE TABLE vorn.QMDirSyncSchemaProf (
    SchemaProfID       integer       DEFAULT 0,
    SourceSrvID        integer       DEFAULT 0,
    DestSrvID          integer       DEFAULT 0,
    DescriptiveName    varchar(120)  DEFAULT '',
    SrcUniqueKey       varchar(510)  DEFAULT '',
    SrcSearchBase      varchar(510)  DEFAULT '',
    DestUniqueKey      varchar(510)  DEFAULT '',
    DestSearchBase     varchar(510)  DEFAULT '',
    SourceObjectClass  varchar(120)  DEFAULT '',
    DestObjectClass    varchar(120)  DEFAULT '',
    DestGeneratedKey   tBoolean      DEFAULT 0,
    PRIMARY KEY (SchemaProfID ASC)
)
go
ALTER TABLE vorn.QMDirSyncSchemaProf ADD FOREIGN KEY (SourceSrvID) REFERENCES vorn.QMDirSyncServer (ServerID)
    ON DELETE RESTRICT ON UPDATE RESTRICT
go
ALTER TABLE vorn.QMDirSyncSchemaProf ADD FOREIGN KEY (DestSrvID) REFERENCES vorn.QMDirSyncServer (ServerID)
    ON DELETE RESTRICT ON UPDATE RESTRICT
go
CREATE UNIQUE INDEX XAK1QMDirSyncSchemaProf ON vorn.QMDirSyncSchemaProf (DescriptiveName ASC)
go

/* The attribute maps of a profile, with their transforms. */
CREATE TABLE vorn.QMDirSyncSchemaMap (
    SchemaMapID       integer       DEFAULT 0,
    SchemaProfID      integer       DEFAULT 0,
    SourceAttrib      varchar(120)  DEFAULT '',
    DestAttrib        varchar(120)  DEFAULT '',
    TransformDesc     varchar(120)  DEFAULT '',
    TransformEnum     integer       DEFAULT 0,
    TransformRegEx    varchar(60)   DEFAULT '',
    CheckBeforeLink   tBoolean      DEFAULT 0,
    TransformReplace  varchar(60)   DEFAULT '',
    TransformFlags    integer       DEFAULT 0,
    DestRDN           tBoolean      DEFAULT 0,
    SourceRDN         tBoolean      DEFAULT 0,
    PRIMARY KEY (SchemaMapID ASC)
)
go
ALTER TABLE vorn.QMDirSyncSchemaMap ADD FOREIGN KEY (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go
CREATE INDEX XAK1QMDirSyncSchemaMap ON vorn.QMDirSyncSchemaMap (SchemaProfID ASC)
go

/* The links between a source and a destination entry. */
CREATE TABLE vorn.QMDirSyncEntryMap (
    EntryMapID    varchar(72)   DEFAULT '',
    SchemaProfID  integer,
    SourceValues  varchar(510)  DEFAULT '',
    DestValues    varchar(510)  DEFAULT '',
    PRIMARY KEY (EntryMapID ASC)
)
go
ALTER TABLE vorn.QMDirSyncEntryMap ADD FOREIGN KEY (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go
CREATE INDEX XAK1QMDirSyncEntryMap ON vorn.QMDirSyncEntryMap (SchemaProfID ASC)
go

/* Synchronisation jobs and their filters. */
CREATE TABLE vorn.QMDirSyncJob (
    JobID              integer       DEFAULT 0,
    DescriptiveName    varchar(120)  DEFAULT '',
    SchemaProfID       integer       DEFAULT 0,
    TaskFilter         varchar(510)  DEFAULT '',
    Flags              integer       DEFAULT 0,
    FailAtError        integer       DEFAULT 0,
    DefaultTemplateID  integer       DEFAULT 1,
    PRIMARY KEY (JobID ASC)
)
go
ALTER TABLE vorn.QMDirSyncJob ADD FOREIGN KEY (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID)
    ON DELETE RESTRICT ON UPDATE RESTRICT
go
CREATE UNIQUE INDEX XAK1QMDirSyncJob ON vorn.QMDirSyncJob (DescriptiveName ASC)
go

CREATE TABLE vorn.QMDirSyncJobFilter (
    FilterID         integer,
    JobID            integer,
    TemplateID       integer,
    Filter           varchar(510)  DEFAULT '',
    DescriptiveName  varchar(120)  DEFAULT '',
    PRIMARY KEY (FilterID ASC)
)
go
ALTER TABLE vorn.QMDirSyncJobFilter ADD FOREIGN KEY (JobID) REFERENCES vorn.QMDirSyncJob (JobID)
    ON DELETE CASCADE ON UPDATE RESTRICT
go

/* The default attribute maps for each pair of server types. */
CREATE TABLE vorn.QMDirSyncDefSchemaMap (
    DefSchemaMapID    integer,
    SrcServerTypeID   integer,
    DestServerTypeID  integer,
    CheckBeforeLink   tBoolean      DEFAULT 0,
    DestAttrib        varchar(120)  DEFAULT '',
    SrcAttrib         varchar(120)  DEFAULT '',
    TransformDesc     varchar(120)  DEFAULT '',
    TransformEnum     integer       DEFAULT 0,
    TransformRegEx    varchar(60)   DEFAULT '',
    TransformFlags    integer       DEFAULT 0,
    TransformReplace  varchar(60)   DEFAULT '',
    SrcRDN            tBoolean      DEFAULT 0,
    DestRDN           tBoolean      DEFAULT 0,
    PRIMARY KEY (DefSchemaMapID ASC)
)
go
insert vorn.QMDirSyncDefSchemaMap values (1, 4, 0, 1, 'UserMailboxNum', 'telephoneNumber', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (2, 4, 0, 1, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (3, 4, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (4, 4, 0, 0, 'MiddleName', 'middleName', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (5, 4, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (6, 4, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (7, 4, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (8, 4, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (9, 5, 0, 1, 'UserMailboxNum', 'telephoneNumber', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (10, 5, 0, 1, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (11, 5, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (12, 5, 0, 0, 'MiddleName', 'middleName', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (13, 5, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (14, 5, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (15, 5, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (16, 5, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)
go

/* ------------------------------------------------------------ id counters of the new tables (the next id) */

insert vorn.QMCounter values (54, 1, 'ServerID', 'QMDirSyncServer')
go
insert vorn.QMCounter values (55, 1, 'SchemaProfID', 'QMDirSyncSchemaProf')
go
insert vorn.QMCounter values (56, 1, 'SchemaMapID', 'QMDirSyncSchemaMap')
go
insert vorn.QMCounter values (57, 1, 'JobID', 'QMDirSyncJob')
go
insert vorn.QMCounter values (59, 1, 'FilterID', 'QMDirSyncJobFilter')
go

/* ------------------------------------------------------------ the user insert trigger

   A new user of type 8 counts in its class of service and, above the
   built-in mailboxes (ids up to 20), in the licensed resources. Of ORDER 3,
   it fires after the address trigger (SetAddressForMbxInsert). */

DROP TRIGGER vorn.QMMBoxUser.ValSysLimitAfterUserInsert
go
CREATE OR REPLACE FUNCTION vorn.ValSysLimitAfterUserInsert() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.UserType = 8 THEN
    UPDATE QMCOS SET Counter = Counter + 1 WHERE COSId = NEW.COSID;
    IF NEW.MailBoxID > 20 THEN
      CALL UpdateResourceCounters(NEW.COSID, 1);
      CALL UpdateResourceCounter(401, 1);
    END IF;
  END IF;
  RETURN NULL;
END $$
go
CREATE TRIGGER ValSysLimitAfterUserInsert AFTER INSERT ORDER 3 ON vorn.QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION vorn.ValSysLimitAfterUserInsert()
go

/* ------------------------------------------------------------ the directory-sync administrator

   Mailbox 13, number 010101, all 108 values in the column order; the 28th
   is its initial stored password. */

insert vorn.QMMBoxUser values (0xa7f02a47a16711d5a86300b0d04359a4, 1, 1, 0, '', 'DirSync Admin user',
    'DirSync Admin user', 'DirSyncadmin', 'DirSyncadmin', '', '', '', '', -1, 8, 0, '', 0, 0, 1, 1, 0, 0, 0, 1,
    315526461, 13, {{hex:SyncAdminInitialPassword}}, '', '', '2', '010101', 1, '', 0, 0, 315526461, 0, 0,
    315550800, 0, 0, 315550800, '', '', '', '', '', 1, '', 0, 1, 0, 0, 315526461, 1, 0, 0, '', 0, 0, 0, 0, '',
    '', 0, 1, 1, 1, 1, 1, 0, 0, 0, 32400, 61200, 0, 61200, 32400, 0, 0, '', 1, 16, 0, 1, 1, 0, 1, 0, '', 1, 1,
    '', 0, 0, 0, 0, '', '', '', 0, '', '', '', '', '', 0)
go

insert vorn.QMSVMApplication values (39, 'SyncAgentAdmin')
go
insert vorn.QMSVMSpecialUser values (13, 39)
go
insert vorn.QMSVMAppObjectMap values (39, 23)
go
insert vorn.QMSVMAppObjectMap values (39, 25)
go
insert vorn.QMSVMAppObjectMap values (39, 26)
go
insert vorn.QMSVMAppObjectMap values (39, 30)
go
insert vorn.QMSVMAppObjectMap values (39, 73)
go
insert vorn.QMSVMAppObjectMap values (39, 74)
go
insert vorn.QMSVMAppObjectMap values (39, 87)
go
insert vorn.QMSVMAppObjectMap values (39, 100)
go
insert vorn.QMSVMAppObjectMap values (39, 108)
go
insert vorn.QMSVMAppObjectMap values (39, 110)
go
insert vorn.QMSVMAppObjectMap values (39, 111)
go
insert vorn.QMSVMAppObjectMap values (39, 112)
go
insert vorn.QMSVMAppObjectMap values (39, 113)
go
insert vorn.QMSVMAppObjectMap values (39, 114)
go
insert vorn.QMSVMAppObjectMap values (39, 115)
go
insert vorn.QMSVMAppObjectMap values (39, 117)
go
insert vorn.QMSVMAppObjectMap values (39, 118)
go
insert vorn.QMSVMAppObjectMap values (39, 119)
go
insert vorn.QMSVMAppObjectMap values (39, 120)
go
insert vorn.QMSVMAppObjectMap values (3, 74)
go
insert vorn.QMSVMAppObjectMap values (3, 108)
go
