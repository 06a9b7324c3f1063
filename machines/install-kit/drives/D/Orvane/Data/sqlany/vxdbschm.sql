/* vxdbschm.sql: the product schema of release 04.04.04.02, owned by the
   schema owner: its domains, tables and indexes.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* The product database of release 04.04.04.02, the release the upgrade
   brings every server to, as its install leaves it: written whole, not from
   the chain of the older releases, so that it is the oracle that the chain
   and the upgrade are checked against.

   Run by "svmachine database" through the engine's driver as the schema
   owner vorn; "SETUSER vxss" runs what follows as the security login until
   "SETUSER" alone returns to vorn. The placeholders in double braces are
   filled from the machine's settings (see README.md): no secret is written
   here. Statements end with a line that holds only "go". Trigger and
   procedure bodies are written in the engine's own language. */

/* ------------------------------------------------------------ domains */
CREATE DATATYPE tBoolean smallint CHECK (@value IN (0, 1))
go

CREATE DATATYPE tUserID binary(16)
go

CREATE DATATYPE tWDN varchar(30)
go

/* ------------------------------------------------------------ classes of service

   The first six columns, the 56 property columns that follow them and the
   11 after Counter and ModNumber are the 70 properties of a class, which no
   two classes share all of (the index COSProperty); Counter counts the
   mailbox users of type 8 in the class (the user insert trigger keeps it). */
CREATE TABLE QMCOS (
    COSId                        integer      NOT NULL,
    TenantID                     integer      NOT NULL DEFAULT 1,
    CustID                       integer      NOT NULL DEFAULT 1,
    COSName                      varchar(64)  NOT NULL DEFAULT '',
    COSDescription               varchar(255) NOT NULL DEFAULT '',
    StorageLimit                 integer      NOT NULL DEFAULT 1445648,
    DeleteReadVoiceMsgRetEnabled tBoolean     NOT NULL DEFAULT 0,
    DeleteReadVoiceMsgRetention  integer      NOT NULL DEFAULT 30,
    DeleteReadFaxMsgRetEnabled   tBoolean     NOT NULL DEFAULT 0,
    DeleteReadFaxMsgRetention    integer      NOT NULL DEFAULT 30,
    PersonalVerification         tBoolean     NOT NULL DEFAULT 0,
    BroadcastCap                 tBoolean     NOT NULL DEFAULT 0,
    LangForCA                    integer      NOT NULL DEFAULT 0,
    MaxOutMsgLength              integer      NOT NULL DEFAULT 120,
    AMISComposeEnabled           tBoolean     NOT NULL DEFAULT 0,
    SDLAddressEnabled            tBoolean     NOT NULL DEFAULT 0,
    DNUCap                       tBoolean     NOT NULL DEFAULT 0,
    SendMsgViaDNU                tBoolean     NOT NULL DEFAULT 0,
    MaxInMsgLen                  integer      NOT NULL DEFAULT 120,
    AMISRcvEnabled               tBoolean     NOT NULL DEFAULT 0,
    RNBusyRetryLimit             integer      NOT NULL DEFAULT 3,
    RNBusyRetryInterval          integer      NOT NULL DEFAULT 5,
    RNNoAnswerLimit              integer      NOT NULL DEFAULT 3,
    RNNoAnswerInterval           integer      NOT NULL DEFAULT 10,
    RNAnsweredLimit              integer      NOT NULL DEFAULT 3,
    RNAnsweredInterval           integer      NOT NULL DEFAULT 15,
    ExtCallSenderRPL             integer      NOT NULL DEFAULT 0,
    DNURPL                       integer      NOT NULL DEFAULT 0,
    ExtDialingRPL                integer      NOT NULL DEFAULT 0,
    RNRPL                        integer      NOT NULL DEFAULT 0,
    AMISRPL                      integer      NOT NULL DEFAULT 0,
    CustRevertRPL                integer      NOT NULL DEFAULT 0,
    FaxPrintingRPL               integer      NOT NULL DEFAULT 0,
    DesktopCap                   tBoolean     NOT NULL DEFAULT 0,
    FaxCap                       tBoolean     NOT NULL DEFAULT 0,
    BlockCAWhileMailboxIsFull    tBoolean     NOT NULL DEFAULT 0,
    SpeechRcgPersonalDir         tBoolean     NOT NULL DEFAULT 0,
    SpeechRcgAllowed             tBoolean     NOT NULL DEFAULT 0,
    RetainCopySndMsg             tBoolean     NOT NULL DEFAULT 0,
    DfltMsgDeliveryPriority      integer      NOT NULL DEFAULT 0,
    RecordOrgCAGreetings         tBoolean     NOT NULL DEFAULT 0,
    FaxResolution                integer      NOT NULL DEFAULT 0,
    RNSuccessCrit                integer      NOT NULL DEFAULT 0,
    NewMsgNotifOnly              tBoolean     NOT NULL DEFAULT 0,
    RNPINTerminator              varchar(2)   NOT NULL DEFAULT '#',
    RNTransmit                   integer      NOT NULL DEFAULT 0,
    MaxRNMsgLength               integer      NOT NULL DEFAULT 60,
    RNVoicePager                 tBoolean     NOT NULL DEFAULT 0,
    RNDefCallback                varchar(30)  NOT NULL DEFAULT '',
    RNCapability                 tBoolean     NOT NULL DEFAULT 0,
    RNTelsetUI                   tBoolean     NOT NULL DEFAULT 0,
    RNRetryLimitBeforeStop       integer      NOT NULL DEFAULT 5,
    SetRevertDNFromTelset        tBoolean     NOT NULL DEFAULT 0,
    DesktopRPL                   integer      NOT NULL DEFAULT 0,
    TTSCapability                integer      NOT NULL DEFAULT 0,
    SSLCapability                integer      NOT NULL DEFAULT 0,
    DesktopPlayback              tBoolean     NOT NULL DEFAULT 0,
    WebPMACap                    tBoolean     NOT NULL DEFAULT 0,
    MsgArchival                  tBoolean     NOT NULL DEFAULT 0,
    CallAnswerStyle              integer      NOT NULL DEFAULT 0,
    VMStyleID                    integer      NOT NULL DEFAULT 1,
    WirelessEmailMWICap          tBoolean     NOT NULL DEFAULT 0,
    Counter                      integer      NOT NULL DEFAULT 0,
    ModNumber                    integer      NOT NULL DEFAULT 0,
    LotusNotesAgent              tBoolean     NOT NULL DEFAULT 0,
    RememberPswd                 tBoolean     NOT NULL DEFAULT 1,
    CustCoverSheet               varchar(510) NOT NULL DEFAULT '',
    BlockVoiceForward            tBoolean     NOT NULL DEFAULT 0,
    MsgForwardCap                tBoolean     NOT NULL DEFAULT 0,
    ConvertToWav                 integer      DEFAULT 0,
    IncludeMsgHeader             integer      DEFAULT 0,
    IncludeCoverPage             integer      DEFAULT 0,
    UseAddressBook               integer      DEFAULT 0,
    AddressBookPath              varchar(256) DEFAULT '',
    GWSentFolder                 tBoolean     DEFAULT 1,
    TelsetUIOptions              integer      DEFAULT 0,
    PRIMARY KEY (COSId ASC)
)
go

CREATE UNIQUE INDEX COSProperty ON QMCOS (TenantID ASC, CustID ASC, StorageLimit ASC,
    DeleteReadVoiceMsgRetEnabled ASC, DeleteReadVoiceMsgRetention ASC, DeleteReadFaxMsgRetEnabled ASC,
    DeleteReadFaxMsgRetention ASC, PersonalVerification ASC, BroadcastCap ASC, LangForCA ASC, MaxOutMsgLength ASC,
    AMISComposeEnabled ASC, SDLAddressEnabled ASC, DNUCap ASC, SendMsgViaDNU ASC, MaxInMsgLen ASC,
    AMISRcvEnabled ASC, RNBusyRetryLimit ASC, RNBusyRetryInterval ASC, RNNoAnswerLimit ASC,
    RNNoAnswerInterval ASC, RNAnsweredLimit ASC, RNAnsweredInterval ASC, ExtCallSenderRPL ASC, DNURPL ASC,
    ExtDialingRPL ASC, RNRPL ASC, AMISRPL ASC, CustRevertRPL ASC, FaxPrintingRPL ASC, DesktopCap ASC,
    FaxCap ASC, BlockCAWhileMailboxIsFull ASC, SpeechRcgPersonalDir ASC, SpeechRcgAllowed ASC,
    RetainCopySndMsg ASC, DfltMsgDeliveryPriority ASC, RecordOrgCAGreetings ASC, FaxResolution ASC,
    RNSuccessCrit ASC, NewMsgNotifOnly ASC, RNPINTerminator ASC, RNTransmit ASC, MaxRNMsgLength ASC,
    RNVoicePager ASC, RNDefCallback ASC, RNCapability ASC, RNTelsetUI ASC, RNRetryLimitBeforeStop ASC,
    SetRevertDNFromTelset ASC, DesktopRPL ASC, TTSCapability ASC, SSLCapability ASC, DesktopPlayback ASC,
    WebPMACap ASC, MsgArchival ASC, CallAnswerStyle ASC, VMStyleID ASC, WirelessEmailMWICap ASC,
    LotusNotesAgent ASC, RememberPswd ASC, CustCoverSheet ASC, BlockVoiceForward ASC, MsgForwardCap ASC,
    ConvertToWav ASC, IncludeMsgHeader ASC, IncludeCoverPage ASC, UseAddressBook ASC, AddressBookPath ASC,
    GWSentFolder ASC)
go

/* ------------------------------------------------------------ mailbox users

   The 109 columns in the order that positional inserts rely on (the ledger
   numbers them); the user's message-waiting numbers are in QMMWI. */
CREATE TABLE QMMBoxUser (
    UserID              tUserID      NOT NULL,
    TenantID            integer      NOT NULL DEFAULT 1,
    CustID              integer      NOT NULL DEFAULT 1,
    ModNumber           integer      NOT NULL DEFAULT 0,
    Title               varchar(64)  NOT NULL DEFAULT '',
    DisplayName         varchar(128) NOT NULL DEFAULT '',
    FullName            varchar(128) NOT NULL DEFAULT '',
    FirstName           varchar(64)  NOT NULL DEFAULT '',
    LastName            varchar(64)  NOT NULL DEFAULT '',
    MiddleName          varchar(64)  NOT NULL DEFAULT '',
    Initials            varchar(10)  NOT NULL DEFAULT '',
    Department          varchar(64)  NOT NULL DEFAULT '',
    EntryComment        varchar(255) NOT NULL DEFAULT '',
    COSID               integer      NOT NULL DEFAULT 1,
    UserType            integer      NOT NULL DEFAULT 8,
    UserStatus          integer      NOT NULL DEFAULT 0,
    PhoneticName        varchar(128) NOT NULL DEFAULT '',
    PrimaryVoiceLang    integer      NOT NULL DEFAULT 0,
    SecondaryVoiceLang  integer      NOT NULL DEFAULT 0,
    GreetingType        integer      NOT NULL DEFAULT 1,
    PlayEnvelope        tBoolean     NOT NULL DEFAULT 1,
    MsgCount            integer      NOT NULL DEFAULT 0,
    NewMsgCount         integer      NOT NULL DEFAULT 0,
    UrgentMsgCount      integer      NOT NULL DEFAULT 0,
    AccountEnabled      tBoolean     NOT NULL DEFAULT 1,
    CreateTime          integer      NOT NULL DEFAULT 0,
    MailBoxID           integer      NOT NULL,
    Psswd               binary(32)   NOT NULL DEFAULT '',
    PrevPsswd           binary(32)   NOT NULL DEFAULT '',
    PsswdHint           varchar(64)  NOT NULL DEFAULT '',
    Userlocation        integer      NOT NULL DEFAULT 0,
    MailBoxNum          varchar(30)  NOT NULL DEFAULT '',
    LogonStatus         integer      NOT NULL DEFAULT 1,
    ExtensionDN         tWDN         NOT NULL DEFAULT '',
    LoginAttempts       integer      NOT NULL DEFAULT 0,
    PsswdExpired        tBoolean     NOT NULL DEFAULT 0,
    PsswdChangeTime     integer      NOT NULL DEFAULT 0,
    StorageUsed         integer      NOT NULL DEFAULT 0,
    MsgLengthUsed       integer      NOT NULL DEFAULT 0,
    LastLoginTime       integer      NOT NULL DEFAULT 0,
    FaxCount            integer      NOT NULL DEFAULT 0,
    DeletedMsgCount     integer      NOT NULL DEFAULT 0,
    LastAccessTime      integer      NOT NULL DEFAULT 0,
    CallbackDN          tWDN         NOT NULL DEFAULT '',
    PagerDN             tWDN         NOT NULL DEFAULT '',
    RevertDN            tWDN         NOT NULL DEFAULT '',
    AltExtensionDN      tWDN         NOT NULL DEFAULT '',
    NotifyDN            tWDN         NOT NULL DEFAULT '',
    NotifyEnabled       tBoolean     NOT NULL DEFAULT 1,
    EmailAddress        varchar(255) NOT NULL DEFAULT '',
    AutoPlay            tBoolean     NOT NULL DEFAULT 0,
    PlayNewFirst        tBoolean     NOT NULL DEFAULT 1,
    VoiceRecognition    tBoolean     NOT NULL DEFAULT 0,
    FaxDeliveryOpt      integer      NOT NULL DEFAULT 0,
    ModifyTime          integer      NOT NULL DEFAULT 0,
    GreetingEnabled     tBoolean     NOT NULL DEFAULT 1,
    ForwardEnabled      tBoolean     NOT NULL DEFAULT 0,
    DNDEnabled          tBoolean     NOT NULL DEFAULT 0,
    ForwardDN           tWDN         NOT NULL DEFAULT '',
    RNEnabled           tBoolean     NOT NULL DEFAULT 0,
    RNAttempts          integer      NOT NULL DEFAULT 0,
    RNInterval          integer      NOT NULL DEFAULT 0,
    RNStatus            integer      NOT NULL DEFAULT 0,
    RNPagerNum          varchar(30)  NOT NULL DEFAULT '',
    RNCallbackNum       varchar(30)  NOT NULL DEFAULT '',
    TTSEnabled          tBoolean     NOT NULL DEFAULT 0,
    PlayDate            tBoolean     NOT NULL DEFAULT 1,
    PlayTime            tBoolean     NOT NULL DEFAULT 1,
    PlaySender          tBoolean     NOT NULL DEFAULT 1,
    PlayLength          tBoolean     NOT NULL DEFAULT 1,
    ConfirmDelete       tBoolean     NOT NULL DEFAULT 1,
    BroadcastAllowed    tBoolean     NOT NULL DEFAULT 0,
    AMISAllowed         tBoolean     NOT NULL DEFAULT 0,
    DesktopAllowed      tBoolean     NOT NULL DEFAULT 0,
    BusinessStart       integer      NOT NULL DEFAULT 32400,
    BusinessEnd         integer      NOT NULL DEFAULT 61200,
    ScheduleType        integer      NOT NULL DEFAULT 0,
    AfterHoursStart     integer      NOT NULL DEFAULT 61200,
    AfterHoursEnd       integer      NOT NULL DEFAULT 32400,
    HolidayGreeting     tBoolean     NOT NULL DEFAULT 0,
    ExtAbsenceGreeting  tBoolean     NOT NULL DEFAULT 0,
    AbsenceText         varchar(255) NOT NULL DEFAULT '',
    MsgPlaybackOrder    integer      NOT NULL DEFAULT 1,
    PlaybackVolume      integer      NOT NULL DEFAULT 16,
    PlaybackSpeed       integer      NOT NULL DEFAULT 0,
    PromptLevel         integer      NOT NULL DEFAULT 1,
    MenuStyle           integer      NOT NULL DEFAULT 1,
    PrivateListing      tBoolean     NOT NULL DEFAULT 0,
    DirectoryListed     tBoolean     NOT NULL DEFAULT 1,
    SpokenNameRecorded  tBoolean     NOT NULL DEFAULT 0,
    SpokenNameFile      varchar(255) NOT NULL DEFAULT '',
    MWIEnabled          tBoolean     NOT NULL DEFAULT 1,
    MWIType             integer      NOT NULL DEFAULT 1,
    FaxNumber           tWDN         NOT NULL DEFAULT '',
    FaxPrintCount       integer      NOT NULL DEFAULT 0,
    PDLCount            integer      NOT NULL DEFAULT 0,
    SDLMember           tBoolean     NOT NULL DEFAULT 0,
    EmailAccountCount   integer      NOT NULL DEFAULT 0,
    MbxPfxMailAddress   varchar(60)  NOT NULL DEFAULT '',
    CDPMailAddress      varchar(60)  NOT NULL DEFAULT '',
    ESNMailAddress      varchar(60)  NOT NULL DEFAULT '',
    ExternalAuth        tBoolean     NOT NULL DEFAULT 0,
    SMTPMailAddress     varchar(60)  NOT NULL DEFAULT '',
    WebLanguage         varchar(10)  NOT NULL DEFAULT '',
    WebTheme            varchar(30)  NOT NULL DEFAULT '',
    Notes               varchar(255) NOT NULL DEFAULT '',
    UserAlias           varchar(30)  NOT NULL DEFAULT '',
    TemplateID          INTEGER,
    ExternalLinkStatus  integer      DEFAULT 0,
    PRIMARY KEY (MailBoxID ASC),
    FOREIGN KEY QMCOS (COSID) REFERENCES QMCOS (COSId) ON DELETE RESTRICT ON UPDATE RESTRICT
)
go

CREATE UNIQUE INDEX XAK1QMMBoxUser ON QMMBoxUser (UserID ASC)
go

/* The insert trigger finds the new user again by number and location. */
CREATE INDEX XIE1QMMBoxUser ON QMMBoxUser (MailBoxNum ASC, Userlocation ASC)
go

/* ------------------------------------------------------------ tables that follow a mailbox user

   Every key to QMMBoxUser is on one column, deletes with the user and
   refuses a changed id (the fix-ups re-make them to move a user). */
CREATE TABLE VXStation (
    MailboxID     integer  NOT NULL,
    PhoneNumber   tWDN     NOT NULL DEFAULT '',
    UserID        tUserID  NOT NULL DEFAULT '',
    StationType   integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (MailboxID ASC, PhoneNumber ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

CREATE INDEX XIE1VXStation ON VXStation (PhoneNumber ASC)
go

/* Personal distribution lists. */
CREATE TABLE QMPDL (
    PDLID         integer      NOT NULL,
    MailBoxID     integer      NOT NULL,
    UserID        tUserID      NOT NULL DEFAULT '',
    PDLNum        integer      NOT NULL DEFAULT 0,
    PDLName       varchar(64)  NOT NULL DEFAULT '',
    PRIMARY KEY (PDLID ASC),
    FOREIGN KEY QMMBoxUser (MailBoxID) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* System distribution lists: SDLid is the list's mailbox, SDLEntry a member. */
CREATE TABLE QMSDL (
    SDLid         integer  NOT NULL,
    SDLEntry      integer  NOT NULL,
    EntryOrder    integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (SDLid ASC, SDLEntry ASC),
    FOREIGN KEY QMMBoxUser (SDLEntry) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT,
    FOREIGN KEY QMMBoxUser001 (SDLid) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* The web client's preferences of a mailbox. */
CREATE TABLE QMWebUserPref (
    MailboxID     integer      NOT NULL,
    WmSignature   varchar(510) NOT NULL DEFAULT '',
    WmLanguage    varchar(10)  NOT NULL DEFAULT '',
    WmPageSize    integer      NOT NULL DEFAULT 20,
    WmSortOrder   integer      NOT NULL DEFAULT 0,
    WmRefresh     integer      NOT NULL DEFAULT 300,
    PRIMARY KEY (MailboxID ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* One message rule a mailbox; the administrator's mailbox has its empty
   rule. RuleNDisabledReason: 0 for an enabled rule, 1 for a disabled one. */
CREATE TABLE QMMsgRule (
    MailboxID            INTEGER       NOT NULL DEFAULT 0,
    RuleID               INTEGER       DEFAULT 0,
    RuleFilter           VARCHAR(510)  DEFAULT '',
    RuleEnabled          tBoolean      DEFAULT 0,
    RecipientType        INTEGER       DEFAULT 0,
    RecipientAddress     VARCHAR(510)  DEFAULT '',
    VbkToWav             tBoolean      DEFAULT 0,
    MarkAsRead           INTEGER       DEFAULT 0,
    RuleNDisabledReason  INTEGER       DEFAULT 0,
    PRIMARY KEY (MailboxID ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* The message-waiting numbers of each user. */
CREATE TABLE QMMWI (
    MWIDN          tWDN      DEFAULT '',
    MWIDNEnabled   tBoolean  DEFAULT 0,
    UserID         tUserID   DEFAULT '',
    PRIMARY KEY (MWIDN ASC, UserID ASC)
)
go

/* ------------------------------------------------------------ e-mail */

/* The e-mail servers, with the directory (LDAP) server of each. */
CREATE TABLE QMEmailServer (
    ServerID        integer      NOT NULL,
    Description     varchar(510) NOT NULL DEFAULT '',
    FQDN            varchar(510) NOT NULL DEFAULT '',
    IPAddress       varchar(46)  NOT NULL DEFAULT '',
    SMTPFQDN        varchar(510) NOT NULL DEFAULT '',
    SMTPIPAddress   varchar(46)  NOT NULL DEFAULT '',
    Port            integer      NOT NULL DEFAULT 143,
    ServerType      integer      NOT NULL DEFAULT 0,
    ModNumber       integer      NOT NULL DEFAULT 0,
    SMTPSSLPort     integer      DEFAULT 25,
    LdapFQDN        varchar(510),
    LdapIP          varchar(46),
    LdapSearchBase  varchar(510),
    LdapPort        integer      DEFAULT 389,
    LdapSSLPort     integer      DEFAULT 636,
    LdapSSL         tBoolean     DEFAULT 0,
    PRIMARY KEY (ServerID ASC)
)
go

/* A mailbox's accounts on the e-mail servers, with its LDAP and SMTP
   logons. AccountName and Password are stored encrypted under the master
   key KeyID. */
CREATE TABLE QMEmailAccount (
    EmailID         integer      NOT NULL,
    MailboxID       integer      NOT NULL,
    EmailServerID   integer      NOT NULL DEFAULT 0,
    AccountName     binary(162)  NOT NULL DEFAULT '',
    Password        binary(324)  NOT NULL DEFAULT '',
    KeyID           integer      NOT NULL DEFAULT 0,
    EmailAddress    varchar(510) NOT NULL DEFAULT '',
    Enabled         tBoolean     NOT NULL DEFAULT 1,
    ModNumber       integer      NOT NULL DEFAULT 0,
    LDAPSrvLogon    tBoolean     DEFAULT 1,
    LDAPSrvAccName  binary(162)  DEFAULT '',
    LDAPSrvPassword binary(162)  DEFAULT '',
    LDAPSrvSSL      tBoolean     DEFAULT 0,
    SMTPLogon       tBoolean     DEFAULT 0,
    SMTPAccName     binary(162)  DEFAULT '',
    SMTPPsswd       binary(162)  DEFAULT '',
    SMTPSSL         tBoolean     DEFAULT 0,
    PRIMARY KEY (EmailID ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* The outgoing mail delivery settings: one row. */
CREATE TABLE QMSMTPDelivery (
    DeliveryID      integer      NOT NULL,
    RetryInterval   integer      NOT NULL DEFAULT 900,
    RetryLimit      integer      NOT NULL DEFAULT 5,
    MaxMsgSize      integer      NOT NULL DEFAULT 10240,
    SmartHost       varchar(255) NOT NULL DEFAULT '',
    ModNumber       integer      NOT NULL DEFAULT 0,
    SSLRequired     tBoolean     DEFAULT 0,
    PRIMARY KEY (DeliveryID ASC)
)
go

/* ------------------------------------------------------------ customer, tenants, access */
CREATE TABLE QMCustProf (
    CustID                 integer     NOT NULL,
    AttendantDN            tWDN        NOT NULL DEFAULT '',
    AUIMbxLength           integer     NOT NULL DEFAULT 4,
    BdcstMbxId             tUserID     NOT NULL DEFAULT '',
    BillingDN              tWDN        NOT NULL DEFAULT '',
    CAEM_RPL               integer     NOT NULL DEFAULT 0,
    CallAnswerTimeout      integer     NOT NULL DEFAULT 30,
    CallConnectTimeout     integer     NOT NULL DEFAULT 20,
    CallSenderTimeout      integer     NOT NULL DEFAULT 30,
    CLIDToTokenize         varchar(31) NOT NULL DEFAULT '',
    CommandTimeout         integer     NOT NULL DEFAULT 5,
    DfltPsswdPfx           varchar(5)  NOT NULL DEFAULT '',
    DigitTimeout           integer     NOT NULL DEFAULT 3,
    ExtLogin               integer     NOT NULL DEFAULT 1,
    ExtLoginUntouchable    integer     NOT NULL DEFAULT 0,
    GeneralDeliveryMbxNum  varchar(31) NOT NULL DEFAULT '',
    IconPromptTone         integer     NOT NULL DEFAULT 0,
    Lang1Grt               varchar(31) NOT NULL DEFAULT '',
    Lang1GrtRecorded       integer     NOT NULL DEFAULT 0,
    Lang2Grt               varchar(31) NOT NULL DEFAULT '',
    Lang2GrtRecorded       integer     NOT NULL DEFAULT 0,
    LoginTimeout           integer     NOT NULL DEFAULT 60,
    MaxDeliveryDelay       integer     NOT NULL DEFAULT 60,
    MaxFaxPages            integer     NOT NULL DEFAULT 50,
    MaxPromptSize          integer     NOT NULL DEFAULT 120,
    MbxFullWarning         integer     NOT NULL DEFAULT 1,
    MbxLoginAttempts       integer     NOT NULL DEFAULT 3,
    MbxPercentFull         integer     NOT NULL DEFAULT 90,
    MinPsswdLen            integer     NOT NULL DEFAULT 4,
    MntActivities          integer     NOT NULL DEFAULT 0,
    MntADNEndTime          integer     NOT NULL DEFAULT 0,
    MntADNStartTime        integer     NOT NULL DEFAULT 0,
    MntADNThruDial         integer     NOT NULL DEFAULT 0,
    MntAllADNs             integer     NOT NULL DEFAULT 0,
    MntAllMbxs             integer     NOT NULL DEFAULT 0,
    MntCLIDEndTime         integer     NOT NULL DEFAULT 0,
    MntCLIDs               integer     NOT NULL DEFAULT 0,
    MntCLIDStartTime       integer     NOT NULL DEFAULT 0,
    MntMbxEndTime          integer     NOT NULL DEFAULT 0,
    MntMbxLogin            integer     NOT NULL DEFAULT 0,
    MntMbxStartTime        integer     NOT NULL DEFAULT 0,
    MntMbxThruDial         integer     NOT NULL DEFAULT 0,
    ModNumber              integer     NOT NULL DEFAULT 0,
    NameSearch             integer     NOT NULL DEFAULT 1,
    PrimaryVoiceLang       integer     NOT NULL DEFAULT 1,
    PromptExtAsUnknown     integer     NOT NULL DEFAULT 0,
    PsswdEcho              integer     NOT NULL DEFAULT 0,
    PsswdExpiry            integer     NOT NULL DEFAULT 0,
    PsswdExpiryAlarm       integer     NOT NULL DEFAULT 0,
    PsswdExpiryAlarmCount  integer     NOT NULL DEFAULT 0,
    PsswdExpiryCount       integer     NOT NULL DEFAULT 0,
    PsswdRecycle           integer     NOT NULL DEFAULT 0,
    PsswdRecycleCount      integer     NOT NULL DEFAULT 0,
    RecordSilenceTimeout   integer     NOT NULL DEFAULT 5,
    ScreenCall             integer     NOT NULL DEFAULT 0,
    SecondaryVoiceLang     integer     NOT NULL DEFAULT 0,
    SessionLoginAttempts   integer     NOT NULL DEFAULT 3,
    ShortTimeout           integer     NOT NULL DEFAULT 2,
    TTSDownloadBatchSize   integer     NOT NULL DEFAULT 10,
    TTSMaxNumEmailMsgs     integer     NOT NULL DEFAULT 50,
    TTSMaxTextBodySize     integer     NOT NULL DEFAULT 4096,
    AlarmFilter            integer     NOT NULL DEFAULT 0,
    AlarmMbxNum            varchar(31) NOT NULL DEFAULT '',
    LoopbackMbxDefined     integer     NOT NULL DEFAULT 0,
    LoopbackMbxID          tUserID     NOT NULL DEFAULT '',
    NameSearchPfx          varchar(3)  NOT NULL DEFAULT '',
    NtwrkBdcstNum          varchar(31) NOT NULL DEFAULT '',
    ShortMsgLength         integer     NOT NULL DEFAULT 30,
    Tokenize               integer     NOT NULL DEFAULT 0,
    TokenizeEveryNthCall   integer     NOT NULL DEFAULT 0,
    MWIBdcstEnable         integer     DEFAULT 1,
    DualLang               tBoolean    DEFAULT 0,
    ThruDialPermit         tBoolean    DEFAULT 1,
    PRIMARY KEY (CustID ASC)
)
go

CREATE TABLE VXTenant (
    TenantID      integer     NOT NULL,
    CustID        integer     NOT NULL DEFAULT 1,
    TenantName    varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (TenantID ASC)
)
go

/* Access lists of the manager tool, per tenant. */
CREATE TABLE VXACL (
    ACLID          integer  NOT NULL,
    CustID         integer  NOT NULL DEFAULT 0,
    TenantID       integer  NOT NULL DEFAULT 0,
    SVMAppId       integer  NOT NULL DEFAULT 0,
    ObjectClassId  integer  NOT NULL DEFAULT 0,
    AccessRights   integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (ACLID ASC)
)
go

/* Applications of the multimedia platform. */
CREATE TABLE VXMMApp (
    AppID          integer      NOT NULL,
    AppName        varchar(64)  NOT NULL DEFAULT '',
    MediaType      integer      NOT NULL DEFAULT 1,
    Description    varchar(255) NOT NULL DEFAULT '',
    PRIMARY KEY (AppID ASC)
)
go

/* Access directory numbers: the numbers callers dial to reach an application. */
CREATE TABLE VXASDN (
    AccessDNID     integer      NOT NULL,
    AccessDN       tWDN         NOT NULL,
    AppID          integer      NOT NULL DEFAULT 1,
    TriggerByPass  tBoolean     NOT NULL DEFAULT 0,
    custom         tBoolean     NOT NULL DEFAULT 0,
    DefaultLang    integer      DEFAULT 1,
    Description    varchar(64)  NOT NULL DEFAULT '',
    PRIMARY KEY (AccessDNID ASC)
)
go

/* ------------------------------------------------------------ locations, codes, servers */

/* DialPlan: 0 none, 1 ESN, 2 CDP, 3 both. */
CREATE TABLE QMMsgLocation (
    Location             integer      NOT NULL,
    LocationName         varchar(64)  NOT NULL DEFAULT '',
    LocationDescription  varchar(510) NOT NULL DEFAULT '',
    DialPlan             integer      NOT NULL DEFAULT 0,
    ESN_AccessCode1      varchar(10)  NOT NULL DEFAULT '',
    ESN_AccessCode2      varchar(10)  NOT NULL DEFAULT '',
    ServerID             integer      NOT NULL DEFAULT 1,
    LegacyLocationID     integer      NOT NULL DEFAULT 0,
    MailboxesMatchDNS    tBoolean     NOT NULL DEFAULT 1,
    ModNumber            integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (Location ASC)
)
go

/* Type: 1 CDP codes, 2 ESN codes, 4 the mailbox prefix, 8 the SMTP domain. */
CREATE TABLE QMCodes (
    Location      integer      NOT NULL,
    Code          varchar(40)  NOT NULL,
    Type          integer      NOT NULL,
    Description   varchar(64)  NOT NULL DEFAULT '',
    PRIMARY KEY (Location ASC, Code ASC, Type ASC)
)
go

CREATE TABLE QMMsgServer (
    ServerID           integer      NOT NULL,
    ServerName         varchar(64)  NOT NULL DEFAULT '',
    ServerDescription  varchar(510) NOT NULL DEFAULT '',
    FQDN               varchar(510) NOT NULL DEFAULT '',
    IPAddress          varchar(46)  NOT NULL DEFAULT '',
    ModNumber          integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (ServerID ASC)
)
go

/* ------------------------------------------------------------ counters, limits, holidays, monitors

   QMCounter: CounterID, the id last used (or, for the directory-sync and
   rule counters 54 to 59, the next one), the key column and the table. */
CREATE TABLE QMCounter (
    CounterID     integer     NOT NULL,
    Counter       integer     NOT NULL DEFAULT 0,
    CounterName   varchar(64) NOT NULL DEFAULT '',
    TableName     varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (CounterID ASC)
)
go

/* The licensed limits of the system and how much of each is in use. */
CREATE TABLE VXSystemLimit (
    LimitID       integer     NOT NULL,
    LimitName     varchar(64) NOT NULL DEFAULT '',
    LimitMax      integer     NOT NULL DEFAULT 0,
    LimitUsed     integer     NOT NULL DEFAULT 0,
    PRIMARY KEY (LimitID ASC)
)
go

CREATE TABLE QMHolidays (
    CustID        integer     NOT NULL,
    HolidayID     integer     NOT NULL,
    HolidayEnd    integer     NOT NULL DEFAULT 0,
    HolidayName   varchar(31) NOT NULL DEFAULT '',
    ModNumber     integer     NOT NULL DEFAULT 0,
    HolidayStart  integer     NOT NULL DEFAULT 0,
    PRIMARY KEY (CustID ASC, HolidayID ASC)
)
go

CREATE TABLE QMMonitor (
    CustID        integer  NOT NULL,
    MonitorDN     tWDN     NOT NULL,
    MonitorType   integer  NOT NULL,
    PRIMARY KEY (CustID ASC, MonitorDN ASC, MonitorType ASC)
)
go

/* ------------------------------------------------------------ the manager tool */
CREATE TABLE QMSVMApplication (
    SVMAppId      integer     NOT NULL,
    AppName       varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (SVMAppId ASC)
)
go

CREATE TABLE QMSVMAppObjectMap (
    SVMAppId       integer  NOT NULL,
    ObjectClassId  integer  NOT NULL,
    PRIMARY KEY (SVMAppId ASC, ObjectClassId ASC),
    FOREIGN KEY QMSVMApplication (SVMAppId) REFERENCES QMSVMApplication (SVMAppId) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* Mailboxes that the manager tool gives an application of their own. */
CREATE TABLE QMSVMSpecialUser (
    MailboxID     integer  NOT NULL,
    SVMAppId      integer  NOT NULL,
    PRIMARY KEY (MailboxID ASC, SVMAppId ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT,
    FOREIGN KEY QMSVMApplication (SVMAppId) REFERENCES QMSVMApplication (SVMAppId) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* Object class ids and the tables that hold them. */
CREATE TABLE VXClassTableMap (
    TableName     varchar(49)  NOT NULL,
    ObjectID0     integer      NOT NULL DEFAULT 0,
    ObjectID1     integer      NOT NULL DEFAULT 0,
    ObjectID2     integer      NOT NULL DEFAULT 0,
    ObjectID3     integer      NOT NULL DEFAULT 0,
    NameType      integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (TableName ASC, ObjectID0 ASC, ObjectID1 ASC, ObjectID2 ASC, ObjectID3 ASC)
)
go

/* ------------------------------------------------------------ telephone switches */
CREATE TABLE VXSwitchType (
    SwitchTypeID   integer     NOT NULL,
    SwitchType     integer     NOT NULL,
    SwitchSubType  integer     NOT NULL DEFAULT 0,
    Description    varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (SwitchTypeID ASC)
)
go

CREATE UNIQUE INDEX XAK1VXSwitchType ON VXSwitchType (SwitchType ASC, SwitchSubType ASC)
go

/* ConfigState 3 marks the switch whose configuration was written last. */
CREATE TABLE VXSwitch (
    SwitchID           integer      NOT NULL,
    SwitchName         varchar(31)  NOT NULL DEFAULT '',
    SwitchTypeID       integer      NOT NULL,
    ModifyNum          integer      NOT NULL DEFAULT 0,
    SwitchSerialNum    varchar(12)  NOT NULL DEFAULT '',
    SwitchRelease      varchar(22)  NOT NULL DEFAULT '',
    SwitchDescription  varchar(255) NOT NULL DEFAULT '',
    ConfigState        integer      NOT NULL DEFAULT 15,
    PRIMARY KEY (SwitchID ASC),
    FOREIGN KEY VXSwitchType (SwitchTypeID) REFERENCES VXSwitchType (SwitchTypeID) ON DELETE RESTRICT ON UPDATE RESTRICT
)
go

CREATE TABLE VXSwitchCustomer (
    SwitchID              integer  NOT NULL,
    SwitchCustomerID      integer  NOT NULL,
    SwitchCustomerNumber  integer  NOT NULL DEFAULT 0,
    CustID                integer  NOT NULL DEFAULT 1,
    ModifyNum             integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (SwitchID ASC, SwitchCustomerID ASC),
    FOREIGN KEY VXSwitch (SwitchID) REFERENCES VXSwitch (SwitchID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* ------------------------------------------------------------ what the install records about the server

   VXServiceRecord 1 holds the drive and memory figures and the release;
   VXSystemRecord the system record stream in pieces of 255 bytes;
   VXHWResource the serial ports; VXSystemScheduleJob the scheduled jobs. */
CREATE TABLE VXServiceRecord (
    ServiceID            integer      NOT NULL,
    ServiceName          varchar(64)  NOT NULL DEFAULT '',
    Data                 binary(16)   NULL,
    VersionID            varchar(12)  NOT NULL DEFAULT '',
    OldestClientVersion  varchar(12)  NOT NULL DEFAULT '',
    PRIMARY KEY (ServiceID ASC)
)
go

CREATE TABLE VXSystemRecord (
    RecordID      integer      NOT NULL,
    ServiceID     integer      NOT NULL,
    SysRecID      integer      NOT NULL DEFAULT 1,
    DataLen       integer      NOT NULL DEFAULT 0,
    Data          binary(255)  NULL,
    PRIMARY KEY (RecordID ASC)
)
go

CREATE TABLE VXHWResource (
    ResourceID         integer      NOT NULL,
    CustID             integer      NOT NULL DEFAULT 1,
    HardwareType       integer      NOT NULL DEFAULT 0,
    VersionID          varchar(12)  NOT NULL DEFAULT '',
    BootupState        integer      NOT NULL DEFAULT 0,
    NetworkNodeNumber  integer      NOT NULL DEFAULT 1,
    SystemNodeNumber   integer      NOT NULL DEFAULT 1,
    CardNumber         integer      NOT NULL DEFAULT 0,
    PortNumber         integer      NOT NULL DEFAULT 0,
    Loc5               integer      NOT NULL DEFAULT 0,
    Loc6               integer      NOT NULL DEFAULT 0,
    ParentResource     integer      NOT NULL DEFAULT 0,
    Data               binary(255)  NULL,
    PRIMARY KEY (ResourceID ASC)
)
go

CREATE TABLE VXSystemScheduleJob (
    JobID         integer      NOT NULL,
    JobName       varchar(64)  NOT NULL DEFAULT '',
    Command       varchar(255) NOT NULL DEFAULT '',
    Schedule      varchar(64)  NOT NULL DEFAULT '',
    Enabled       tBoolean     NOT NULL DEFAULT 1,
    LastRun       integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (JobID ASC)
)
go

/* The system's event log. */
CREATE TABLE VXEventLog (
    EventID       integer      NOT NULL,
    EventTime     integer      NOT NULL DEFAULT 0,
    Severity      integer      NOT NULL DEFAULT 2,
    Source        varchar(64)  NOT NULL DEFAULT '',
    EventText     varchar(255) NOT NULL DEFAULT '',
    MailboxID     integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (EventID ASC)
)
go

/* ------------------------------------------------------------ the telephony service provider

   The copies of the provider's own tables, which the install fills from an
   older server's data source "vorn_tsp". */
CREATE TABLE VXATSPAgentStyle (
    AgentStyleID                  integer  NOT NULL,
    LogStyleID                    integer  NOT NULL DEFAULT 0,
    dwTotalSize                   integer  NOT NULL DEFAULT 0,
    dwNeededSize                  integer  NOT NULL DEFAULT 0,
    dwUsedSize                    integer  NOT NULL DEFAULT 0,
    dwAgentHandlerInfoSize        integer  NOT NULL DEFAULT 0,
    dwAgentHandlerInfoOffset      integer  NOT NULL DEFAULT 0,
    dwCapsVersion                 integer  NOT NULL DEFAULT 0,
    dwFeatures                    integer  NOT NULL DEFAULT 0,
    dwStates                      integer  NOT NULL DEFAULT 0,
    dwNextStates                  integer  NOT NULL DEFAULT 0,
    dwMaxNumGroupEntries          integer  NOT NULL DEFAULT 0,
    dwAgentStatusMessages         integer  NOT NULL DEFAULT 0,
    dwNumAgentExtensionIDs        integer  NOT NULL DEFAULT 0,
    dwAgentExtensionIDListSize    integer  NOT NULL DEFAULT 0,
    dwAgentExtensionIDListOffset  integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (AgentStyleID ASC)
)
go

CREATE TABLE VXATSPTN (
    TNID          integer      NOT NULL,
    SwitchID      integer      NOT NULL DEFAULT 0,
    PortAddress   varchar(255) NOT NULL DEFAULT '',
    TNName        varchar(255) NOT NULL DEFAULT '',
    PositionID    varchar(255) NOT NULL DEFAULT '',
    Type          integer      NOT NULL DEFAULT 0,
    Acquire       tBoolean     NOT NULL DEFAULT 0,
    Status        integer      NOT NULL DEFAULT 0,
    ErrorCode     integer      NOT NULL DEFAULT 0,
    CreateDate    varchar(255) NOT NULL DEFAULT '',
    DeleteDate    varchar(255) NOT NULL DEFAULT '',
    LogStyleID    integer      NOT NULL DEFAULT 0,
    PhoneStyleID  integer      NOT NULL DEFAULT 0,
    IVR           tBoolean     NOT NULL DEFAULT 0,
    WRLS          tBoolean     NOT NULL DEFAULT 0,
    PRIMARY KEY (TNID ASC)
)
go

CREATE TABLE VXATSPDN (
    DNID                  integer      NOT NULL,
    SwitchID              integer      NOT NULL DEFAULT 0,
    SwitchCustomerNumber  integer      NOT NULL DEFAULT 0,
    FirstName             varchar(255) NOT NULL DEFAULT '',
    LastName              varchar(255) NOT NULL DEFAULT '',
    DNNumber              varchar(255) NOT NULL DEFAULT '',
    DNType                integer      NOT NULL DEFAULT 0,
    Acquire               tBoolean     NOT NULL DEFAULT 0,
    ErrorCode             integer      NOT NULL DEFAULT 0,
    Type                  tinyint      NOT NULL DEFAULT 0,
    Status                integer      NOT NULL DEFAULT 0,
    CreateDate            varchar(255) NOT NULL DEFAULT '',
    DeleteDate            varchar(255) NOT NULL DEFAULT '',
    LogStyleID            integer      NOT NULL DEFAULT 0,
    PhoneStyleID          integer      NOT NULL DEFAULT 0,
    TNID                  integer      NOT NULL DEFAULT 0,
    AgentStyleID          integer      NOT NULL DEFAULT 0,
    KeyNumber             integer      NOT NULL DEFAULT 0,
    Controlled            tBoolean     NOT NULL DEFAULT 0,
    CEIL                  integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (DNID ASC)
)
go

CREATE TABLE VXATSPHost (
    HostName         varchar(255) NOT NULL,
    LogStyleID       integer      NOT NULL DEFAULT 0,
    HostAddress      varchar(255) NOT NULL DEFAULT '',
    HostComment      varchar(255) NOT NULL DEFAULT '',
    HostAddressType  integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (HostName ASC)
)
go

CREATE TABLE VXATSPLogStyle (
    LogStyleID     integer  NOT NULL,
    LogStyleDefs1  integer  NOT NULL DEFAULT 0,
    LogStyleDefs2  integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (LogStyleID ASC)
)
go

CREATE TABLE VXATSPPhoneStyle (
    PhoneStyleID       integer  NOT NULL,
    LineLogStyleID     integer  NOT NULL DEFAULT 0,
    AddressLogStyleID  integer  NOT NULL DEFAULT 0,
    PhoneType          integer  NOT NULL DEFAULT 0,
    TerminalType       integer  NOT NULL DEFAULT 0,
    KeyType1           integer  NOT NULL DEFAULT 0,
    KeyType2           integer  NOT NULL DEFAULT 0,
    KeyType3           integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (PhoneStyleID ASC)
)
go

CREATE TABLE VXATSPProvider (
    ProviderName     varchar(255) NOT NULL,
    LogStyleID       integer      NOT NULL DEFAULT 0,
    ApplicationName  varchar(255) NOT NULL DEFAULT '',
    InitTimeout      integer      NOT NULL DEFAULT 0,
    InitBestEffort   tBoolean     NOT NULL DEFAULT 0,
    ShutdownTimeout  integer      NOT NULL DEFAULT 0,
    CommandTimeout   integer      NOT NULL DEFAULT 0,
    ACDProxyStartUp  tBoolean     NOT NULL DEFAULT 0,
    TTL              integer      NOT NULL DEFAULT 0,
    Protocol         integer      NOT NULL DEFAULT 0,
    Transport        integer      NOT NULL DEFAULT 0,
    IVRMustInit      tBoolean     NOT NULL DEFAULT 0,
    PRIMARY KEY (ProviderName ASC)
)
go

CREATE TABLE VXATSPSwitch (
    SwitchID         integer      NOT NULL,
    SwitchAddress    varchar(255) NOT NULL DEFAULT '',
    SwitchType       integer      NOT NULL DEFAULT 0,
    SwitchSubType    integer      NOT NULL DEFAULT 0,
    SwitchSerialNum  varchar(255) NOT NULL DEFAULT '',
    SwitchRelease    varchar(255) NOT NULL DEFAULT '',
    HostPort         integer      NOT NULL DEFAULT 0,
    Package          integer      NOT NULL DEFAULT 0,
    LogStyleID       integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (SwitchID ASC)
)
go

CREATE TABLE VXATSPSwitchCustomer (
    SwitchID              integer   NOT NULL,
    SwitchCustomerNumber  integer   NOT NULL,
    CustID                integer   NOT NULL DEFAULT 0,
    ModifyNum             integer   NOT NULL DEFAULT 0,
    LogStyleID            integer   NOT NULL DEFAULT 0,
    InboundCall           tBoolean  NOT NULL DEFAULT 0,
    OutboundCall          tBoolean  NOT NULL DEFAULT 0,
    EnhancedRoute         tBoolean  NOT NULL DEFAULT 0,
    VoiceProc             tBoolean  NOT NULL DEFAULT 0,
    PRIMARY KEY (SwitchID ASC, SwitchCustomerNumber ASC)
)
go

CREATE TABLE VXATSPTreatment (
    TreatmentID           integer      NOT NULL,
    LogStyleID            integer      NOT NULL DEFAULT 0,
    SwitchID              integer      NOT NULL DEFAULT 0,
    SwitchCustomerNumber  integer      NOT NULL DEFAULT 0,
    TreatmentType         integer      NOT NULL DEFAULT 0,
    RouteNumber           integer      NOT NULL DEFAULT 0,
    TreatmentName         varchar(255) NOT NULL DEFAULT '',
    PRIMARY KEY (TreatmentID ASC)
)
go

/* ------------------------------------------------------------ directory synchronisation

   Directory servers and their kinds, profiles that pair a source and a
   destination, attribute maps with their transforms, links between
   entries, jobs with their filters, and the history of runs. */
CREATE TABLE QMDirSyncHistory (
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

CREATE TABLE QMDirSyncHistoryProf (
    ProfID          INTEGER  NOT NULL,
    DiskRatioLimit  INTEGER  DEFAULT 0,
    MaxNumLogs      INTEGER  DEFAULT 10,
    PRIMARY KEY (ProfID ASC)
)
go

/* 0 is the product's own directory. */
CREATE TABLE QMDirSyncServer (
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

CREATE UNIQUE INDEX XAK1QMDirSyncServer ON QMDirSyncServer (DescriptiveName ASC)
go

/* ~v~, ~u~ and ~s~ are marks of the client. */
CREATE TABLE QMDirSyncServerType (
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

CREATE TABLE QMDirSyncSchemaProf (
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
    PRIMARY KEY (SchemaProfID ASC),
    FOREIGN KEY QMDirSyncServer (SourceSrvID) REFERENCES QMDirSyncServer (ServerID)
        ON DELETE RESTRICT ON UPDATE RESTRICT,
    FOREIGN KEY QMDirSyncServer001 (DestSrvID) REFERENCES QMDirSyncServer (ServerID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go

CREATE UNIQUE INDEX XAK1QMDirSyncSchemaProf ON QMDirSyncSchemaProf (DescriptiveName ASC)
go

CREATE TABLE QMDirSyncSchemaMap (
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
    TransformPrefix   varchar(60)   DEFAULT '',
    TransformSuffix   varchar(60)   DEFAULT '',
    PRIMARY KEY (SchemaMapID ASC),
    FOREIGN KEY QMDirSyncSchemaProf (SchemaProfID) REFERENCES QMDirSyncSchemaProf (SchemaProfID)
        ON DELETE CASCADE ON UPDATE RESTRICT
)
go

CREATE INDEX XAK1QMDirSyncSchemaMap ON QMDirSyncSchemaMap (SchemaProfID ASC)
go

/* A link is unique by its source values. */
CREATE TABLE QMDirSyncEntryMap (
    EntryMapID    varchar(72)   DEFAULT '',
    SchemaProfID  integer,
    SourceValues  varchar(510)  DEFAULT '',
    DestValues    varchar(510)  DEFAULT '',
    PRIMARY KEY (EntryMapID ASC),
    FOREIGN KEY QMDirSyncSchemaProf (SchemaProfID) REFERENCES QMDirSyncSchemaProf (SchemaProfID)
        ON DELETE CASCADE ON UPDATE RESTRICT
)
go

CREATE INDEX XAK1QMDirSyncEntryMap ON QMDirSyncEntryMap (SchemaProfID ASC)
go

CREATE UNIQUE INDEX XAK2QMDirSyncEntryMap ON QMDirSyncEntryMap (SourceValues ASC)
go

CREATE TABLE QMDirSyncJob (
    JobID              integer       DEFAULT 0,
    DescriptiveName    varchar(120)  DEFAULT '',
    SchemaProfID       integer       DEFAULT 0,
    TaskFilter         varchar(510)  DEFAULT '',
    Flags              integer       DEFAULT 0,
    FailAtError        integer       DEFAULT 0,
    DefaultTemplateID  integer       DEFAULT 1,
    LinkingOptions     integer       DEFAULT 1,
    PRIMARY KEY (JobID ASC),
    FOREIGN KEY QMDirSyncSchemaProf (SchemaProfID) REFERENCES QMDirSyncSchemaProf (SchemaProfID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go

CREATE UNIQUE INDEX XAK1QMDirSyncJob ON QMDirSyncJob (DescriptiveName ASC)
go

CREATE TABLE QMDirSyncJobFilter (
    FilterID         integer,
    JobID            integer,
    TemplateID       integer,
    Filter           varchar(510)  DEFAULT '',
    DescriptiveName  varchar(120)  DEFAULT '',
    PRIMARY KEY (FilterID ASC),
    FOREIGN KEY QMDirSyncJob (JobID) REFERENCES QMDirSyncJob (JobID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

CREATE TABLE QMDirSyncDefSchemaMap (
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

/* ------------------------------------------------------------ client applications

   The product's client applications, and the versions of each that may
   not connect. */
CREATE TABLE QMClientApps (
    ClientAppID    INTEGER      NOT NULL,
    ClientAppName  VARCHAR(60)  NOT NULL,
    PRIMARY KEY (ClientAppID ASC)
)
go

CREATE TABLE QMRestrictClientApps (
    ClientAppID  INTEGER      NOT NULL,
    MinVersion   VARCHAR(40),
    MaxVersion   VARCHAR(40),
    PRIMARY KEY (ClientAppID ASC, MinVersion ASC, MaxVersion ASC),
    FOREIGN KEY QMClientApps (ClientAppID) REFERENCES QMClientApps (ClientAppID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go
