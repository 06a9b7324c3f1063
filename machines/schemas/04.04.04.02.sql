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

CREATE TABLE vorn.QMCOS (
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
CREATE UNIQUE INDEX COSProperty ON vorn.QMCOS (TenantID ASC, CustID ASC, StorageLimit ASC,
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

CREATE TABLE vorn.QMMBoxUser (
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
    FOREIGN KEY QMCOS (COSID) REFERENCES vorn.QMCOS (COSId) ON DELETE RESTRICT ON UPDATE RESTRICT
)
go
CREATE UNIQUE INDEX XAK1QMMBoxUser ON vorn.QMMBoxUser (UserID ASC)
go
/* The insert trigger finds the new user again by number and location. */
CREATE INDEX XIE1QMMBoxUser ON vorn.QMMBoxUser (MailBoxNum ASC, Userlocation ASC)
go

/* ------------------------------------------------------------ tables that follow a mailbox user

   Every key to QMMBoxUser is on one column, deletes with the user and
   refuses a changed id (the fix-ups re-make them to move a user). */

CREATE TABLE vorn.VXStation (
    MailboxID     integer  NOT NULL,
    PhoneNumber   tWDN     NOT NULL DEFAULT '',
    UserID        tUserID  NOT NULL DEFAULT '',
    StationType   integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (MailboxID ASC, PhoneNumber ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go
CREATE INDEX XIE1VXStation ON vorn.VXStation (PhoneNumber ASC)
go

/* Personal distribution lists. */
CREATE TABLE vorn.QMPDL (
    PDLID         integer      NOT NULL,
    MailBoxID     integer      NOT NULL,
    UserID        tUserID      NOT NULL DEFAULT '',
    PDLNum        integer      NOT NULL DEFAULT 0,
    PDLName       varchar(64)  NOT NULL DEFAULT '',
    PRIMARY KEY (PDLID ASC),
    FOREIGN KEY QMMBoxUser (MailBoxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* System distribution lists: SDLid is the list's mailbox, SDLEntry a member. */
CREATE TABLE vorn.QMSDL (
    SDLid         integer  NOT NULL,
    SDLEntry      integer  NOT NULL,
    EntryOrder    integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (SDLid ASC, SDLEntry ASC),
    FOREIGN KEY QMMBoxUser (SDLEntry) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT,
    FOREIGN KEY QMMBoxUser001 (SDLid) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* The web client's preferences of a mailbox. */
CREATE TABLE vorn.QMWebUserPref (
    MailboxID     integer      NOT NULL,
    WmSignature   varchar(510) NOT NULL DEFAULT '',
    WmLanguage    varchar(10)  NOT NULL DEFAULT '',
    WmPageSize    integer      NOT NULL DEFAULT 20,
    WmSortOrder   integer      NOT NULL DEFAULT 0,
    WmRefresh     integer      NOT NULL DEFAULT 300,
    PRIMARY KEY (MailboxID ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* One message rule a mailbox; the administrator's mailbox has its empty
   rule. RuleNDisabledReason: 0 for an enabled rule, 1 for a disabled one. */
CREATE TABLE vorn.QMMsgRule (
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
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* The message-waiting numbers of each user. */
CREATE TABLE vorn.QMMWI (
    MWIDN          tWDN      DEFAULT '',
    MWIDNEnabled   tBoolean  DEFAULT 0,
    UserID         tUserID   DEFAULT '',
    PRIMARY KEY (MWIDN ASC, UserID ASC)
)
go

/* ------------------------------------------------------------ e-mail */

/* The e-mail servers, with the directory (LDAP) server of each. */
CREATE TABLE vorn.QMEmailServer (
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
CREATE TABLE vorn.QMEmailAccount (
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
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* The outgoing mail delivery settings: one row. */
CREATE TABLE vorn.QMSMTPDelivery (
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

CREATE TABLE vorn.QMCustProf (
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

CREATE TABLE vorn.VXTenant (
    TenantID      integer     NOT NULL,
    CustID        integer     NOT NULL DEFAULT 1,
    TenantName    varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (TenantID ASC)
)
go

/* Access lists of the manager tool, per tenant. */
CREATE TABLE vorn.VXACL (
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
CREATE TABLE vorn.VXMMApp (
    AppID          integer      NOT NULL,
    AppName        varchar(64)  NOT NULL DEFAULT '',
    MediaType      integer      NOT NULL DEFAULT 1,
    Description    varchar(255) NOT NULL DEFAULT '',
    PRIMARY KEY (AppID ASC)
)
go

/* Access directory numbers: the numbers callers dial to reach an application. */
CREATE TABLE vorn.VXASDN (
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
CREATE TABLE vorn.QMMsgLocation (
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
CREATE TABLE vorn.QMCodes (
    Location      integer      NOT NULL,
    Code          varchar(40)  NOT NULL,
    Type          integer      NOT NULL,
    Description   varchar(64)  NOT NULL DEFAULT '',
    PRIMARY KEY (Location ASC, Code ASC, Type ASC)
)
go

CREATE TABLE vorn.QMMsgServer (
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

CREATE TABLE vorn.QMCounter (
    CounterID     integer     NOT NULL,
    Counter       integer     NOT NULL DEFAULT 0,
    CounterName   varchar(64) NOT NULL DEFAULT '',
    TableName     varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (CounterID ASC)
)
go

/* The licensed limits of the system and how much of each is in use. */
CREATE TABLE vorn.VXSystemLimit (
    LimitID       integer     NOT NULL,
    LimitName     varchar(64) NOT NULL DEFAULT '',
    LimitMax      integer     NOT NULL DEFAULT 0,
    LimitUsed     integer     NOT NULL DEFAULT 0,
    PRIMARY KEY (LimitID ASC)
)
go

CREATE TABLE vorn.QMHolidays (
    CustID        integer     NOT NULL,
    HolidayID     integer     NOT NULL,
    HolidayEnd    integer     NOT NULL DEFAULT 0,
    HolidayName   varchar(31) NOT NULL DEFAULT '',
    ModNumber     integer     NOT NULL DEFAULT 0,
    HolidayStart  integer     NOT NULL DEFAULT 0,
    PRIMARY KEY (CustID ASC, HolidayID ASC)
)
go

CREATE TABLE vorn.QMMonitor (
    CustID        integer  NOT NULL,
    MonitorDN     tWDN     NOT NULL,
    MonitorType   integer  NOT NULL,
    PRIMARY KEY (CustID ASC, MonitorDN ASC, MonitorType ASC)
)
go

/* ------------------------------------------------------------ the manager tool */

CREATE TABLE vorn.QMSVMApplication (
    SVMAppId      integer     NOT NULL,
    AppName       varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (SVMAppId ASC)
)
go

CREATE TABLE vorn.QMSVMAppObjectMap (
    SVMAppId       integer  NOT NULL,
    ObjectClassId  integer  NOT NULL,
    PRIMARY KEY (SVMAppId ASC, ObjectClassId ASC),
    FOREIGN KEY QMSVMApplication (SVMAppId) REFERENCES vorn.QMSVMApplication (SVMAppId) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* Mailboxes that the manager tool gives an application of their own. */
CREATE TABLE vorn.QMSVMSpecialUser (
    MailboxID     integer  NOT NULL,
    SVMAppId      integer  NOT NULL,
    PRIMARY KEY (MailboxID ASC, SVMAppId ASC),
    FOREIGN KEY QMMBoxUser (MailboxID) REFERENCES vorn.QMMBoxUser (MailBoxID) ON DELETE CASCADE ON UPDATE RESTRICT,
    FOREIGN KEY QMSVMApplication (SVMAppId) REFERENCES vorn.QMSVMApplication (SVMAppId) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* Object class ids and the tables that hold them. */
CREATE TABLE vorn.VXClassTableMap (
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

CREATE TABLE vorn.VXSwitchType (
    SwitchTypeID   integer     NOT NULL,
    SwitchType     integer     NOT NULL,
    SwitchSubType  integer     NOT NULL DEFAULT 0,
    Description    varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (SwitchTypeID ASC)
)
go
CREATE UNIQUE INDEX XAK1VXSwitchType ON vorn.VXSwitchType (SwitchType ASC, SwitchSubType ASC)
go

/* ConfigState 3 marks the switch whose configuration was written last. */
CREATE TABLE vorn.VXSwitch (
    SwitchID           integer      NOT NULL,
    SwitchName         varchar(31)  NOT NULL DEFAULT '',
    SwitchTypeID       integer      NOT NULL,
    ModifyNum          integer      NOT NULL DEFAULT 0,
    SwitchSerialNum    varchar(12)  NOT NULL DEFAULT '',
    SwitchRelease      varchar(22)  NOT NULL DEFAULT '',
    SwitchDescription  varchar(255) NOT NULL DEFAULT '',
    ConfigState        integer      NOT NULL DEFAULT 15,
    PRIMARY KEY (SwitchID ASC),
    FOREIGN KEY VXSwitchType (SwitchTypeID) REFERENCES vorn.VXSwitchType (SwitchTypeID) ON DELETE RESTRICT ON UPDATE RESTRICT
)
go

CREATE TABLE vorn.VXSwitchCustomer (
    SwitchID              integer  NOT NULL,
    SwitchCustomerID      integer  NOT NULL,
    SwitchCustomerNumber  integer  NOT NULL DEFAULT 0,
    CustID                integer  NOT NULL DEFAULT 1,
    ModifyNum             integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (SwitchID ASC, SwitchCustomerID ASC),
    FOREIGN KEY VXSwitch (SwitchID) REFERENCES vorn.VXSwitch (SwitchID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

/* ------------------------------------------------------------ what the install records about the server

   VXServiceRecord 1 holds the drive and memory figures and the release;
   VXSystemRecord the system record stream in pieces of 255 bytes;
   VXHWResource the serial ports; VXSystemScheduleJob the scheduled jobs. */

CREATE TABLE vorn.VXServiceRecord (
    ServiceID            integer      NOT NULL,
    ServiceName          varchar(64)  NOT NULL DEFAULT '',
    Data                 binary(16)   NULL,
    VersionID            varchar(12)  NOT NULL DEFAULT '',
    OldestClientVersion  varchar(12)  NOT NULL DEFAULT '',
    PRIMARY KEY (ServiceID ASC)
)
go

CREATE TABLE vorn.VXSystemRecord (
    RecordID      integer      NOT NULL,
    ServiceID     integer      NOT NULL,
    SysRecID      integer      NOT NULL DEFAULT 1,
    DataLen       integer      NOT NULL DEFAULT 0,
    Data          binary(255)  NULL,
    PRIMARY KEY (RecordID ASC)
)
go

CREATE TABLE vorn.VXHWResource (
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

CREATE TABLE vorn.VXSystemScheduleJob (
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
CREATE TABLE vorn.VXEventLog (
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

CREATE TABLE vorn.VXATSPAgentStyle (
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

CREATE TABLE vorn.VXATSPTN (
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

CREATE TABLE vorn.VXATSPDN (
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

CREATE TABLE vorn.VXATSPHost (
    HostName         varchar(255) NOT NULL,
    LogStyleID       integer      NOT NULL DEFAULT 0,
    HostAddress      varchar(255) NOT NULL DEFAULT '',
    HostComment      varchar(255) NOT NULL DEFAULT '',
    HostAddressType  integer      NOT NULL DEFAULT 0,
    PRIMARY KEY (HostName ASC)
)
go

CREATE TABLE vorn.VXATSPLogStyle (
    LogStyleID     integer  NOT NULL,
    LogStyleDefs1  integer  NOT NULL DEFAULT 0,
    LogStyleDefs2  integer  NOT NULL DEFAULT 0,
    PRIMARY KEY (LogStyleID ASC)
)
go

CREATE TABLE vorn.VXATSPPhoneStyle (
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

CREATE TABLE vorn.VXATSPProvider (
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

CREATE TABLE vorn.VXATSPSwitch (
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

CREATE TABLE vorn.VXATSPSwitchCustomer (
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

CREATE TABLE vorn.VXATSPTreatment (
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

CREATE TABLE vorn.QMDirSyncHistoryProf (
    ProfID          INTEGER  NOT NULL,
    DiskRatioLimit  INTEGER  DEFAULT 0,
    MaxNumLogs      INTEGER  DEFAULT 10,
    PRIMARY KEY (ProfID ASC)
)
go

/* 0 is the product's own directory. */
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

/* ~v~, ~u~ and ~s~ are marks of the client. */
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
    PRIMARY KEY (SchemaProfID ASC),
    FOREIGN KEY QMDirSyncServer (SourceSrvID) REFERENCES vorn.QMDirSyncServer (ServerID)
        ON DELETE RESTRICT ON UPDATE RESTRICT,
    FOREIGN KEY QMDirSyncServer001 (DestSrvID) REFERENCES vorn.QMDirSyncServer (ServerID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go
CREATE UNIQUE INDEX XAK1QMDirSyncSchemaProf ON vorn.QMDirSyncSchemaProf (DescriptiveName ASC)
go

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
    TransformPrefix   varchar(60)   DEFAULT '',
    TransformSuffix   varchar(60)   DEFAULT '',
    PRIMARY KEY (SchemaMapID ASC),
    FOREIGN KEY QMDirSyncSchemaProf (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID)
        ON DELETE CASCADE ON UPDATE RESTRICT
)
go
CREATE INDEX XAK1QMDirSyncSchemaMap ON vorn.QMDirSyncSchemaMap (SchemaProfID ASC)
go

/* A link is unique by its source values. */
CREATE TABLE vorn.QMDirSyncEntryMap (
    EntryMapID    varchar(72)   DEFAULT '',
    SchemaProfID  integer,
    SourceValues  varchar(510)  DEFAULT '',
    DestValues    varchar(510)  DEFAULT '',
    PRIMARY KEY (EntryMapID ASC),
    FOREIGN KEY QMDirSyncSchemaProf (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID)
        ON DELETE CASCADE ON UPDATE RESTRICT
)
go
CREATE INDEX XAK1QMDirSyncEntryMap ON vorn.QMDirSyncEntryMap (SchemaProfID ASC)
go
CREATE UNIQUE INDEX XAK2QMDirSyncEntryMap ON vorn.QMDirSyncEntryMap (SourceValues ASC)
go

CREATE TABLE vorn.QMDirSyncJob (
    JobID              integer       DEFAULT 0,
    DescriptiveName    varchar(120)  DEFAULT '',
    SchemaProfID       integer       DEFAULT 0,
    TaskFilter         varchar(510)  DEFAULT '',
    Flags              integer       DEFAULT 0,
    FailAtError        integer       DEFAULT 0,
    DefaultTemplateID  integer       DEFAULT 1,
    LinkingOptions     integer       DEFAULT 1,
    PRIMARY KEY (JobID ASC),
    FOREIGN KEY QMDirSyncSchemaProf (SchemaProfID) REFERENCES vorn.QMDirSyncSchemaProf (SchemaProfID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go
CREATE UNIQUE INDEX XAK1QMDirSyncJob ON vorn.QMDirSyncJob (DescriptiveName ASC)
go

CREATE TABLE vorn.QMDirSyncJobFilter (
    FilterID         integer,
    JobID            integer,
    TemplateID       integer,
    Filter           varchar(510)  DEFAULT '',
    DescriptiveName  varchar(120)  DEFAULT '',
    PRIMARY KEY (FilterID ASC),
    FOREIGN KEY QMDirSyncJob (JobID) REFERENCES vorn.QMDirSyncJob (JobID) ON DELETE CASCADE ON UPDATE RESTRICT
)
go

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

/* ------------------------------------------------------------ client applications

   The product's client applications, and the versions of each that may
   not connect. */

CREATE TABLE vorn.QMClientApps (
    ClientAppID    INTEGER      NOT NULL,
    ClientAppName  VARCHAR(60)  NOT NULL,
    PRIMARY KEY (ClientAppID ASC)
)
go
CREATE TABLE vorn.QMRestrictClientApps (
    ClientAppID  INTEGER      NOT NULL,
    MinVersion   VARCHAR(40),
    MaxVersion   VARCHAR(40),
    PRIMARY KEY (ClientAppID ASC, MinVersion ASC, MaxVersion ASC),
    FOREIGN KEY QMClientApps (ClientAppID) REFERENCES vorn.QMClientApps (ClientAppID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go

/* ------------------------------------------------------------ procedures

   An address of a mailbox number at a location: the location's code of the
   type before the number (1 CDP, 2 ESN, 4 mailbox prefix), or for type 8
   the number at the location's SMTP domain; empty without a code. */

CREATE FUNCTION vorn.MakeAddress(LocationIn varchar(30), CodeTypeIn integer, MailboxNumIn varchar(30))
RETURNS varchar(60) LANGUAGE plpgsql STABLE AS $$
DECLARE
  found_code varchar(40);
BEGIN
  SELECT c.Code INTO found_code FROM QMCodes c
   WHERE c.Location::varchar = LocationIn AND c.Type = CodeTypeIn
   ORDER BY c.Code LIMIT 1;
  IF NOT FOUND OR MailboxNumIn IS NULL OR MailboxNumIn = '' THEN
    RETURN '';
  END IF;
  IF CodeTypeIn = 8 THEN
    RETURN left(MailboxNumIn || '@' || found_code, 60);
  END IF;
  RETURN left(found_code || MailboxNumIn, 60);
END $$
go

/* Adds CountIn to the use of every licensed feature that the class of
   service gives its users. */
CREATE PROCEDURE vorn.UpdateResourceCounters(IN COSIdIn integer, IN CountIn integer)
LANGUAGE plpgsql AS $$
DECLARE
  c record;
BEGIN
  SELECT FaxCap, DesktopCap, SpeechRcgAllowed, TTSCapability, WebPMACap INTO c
    FROM QMCOS WHERE COSId = COSIdIn;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF c.FaxCap = 1 THEN CALL UpdateResourceCounter(402, CountIn); END IF;
  IF c.DesktopCap = 1 THEN CALL UpdateResourceCounter(403, CountIn); END IF;
  IF c.SpeechRcgAllowed = 1 THEN CALL UpdateResourceCounter(404, CountIn); END IF;
  IF c.TTSCapability > 0 THEN CALL UpdateResourceCounter(405, CountIn); END IF;
  IF c.WebPMACap = 1 THEN CALL UpdateResourceCounter(406, CountIn); END IF;
END $$
go

CREATE PROCEDURE vorn.UpdateResourceCounter(IN LimitIDIn integer, IN CountIn integer)
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE VXSystemLimit SET LimitUsed = LimitUsed + CountIn WHERE LimitID = LimitIDIn;
END $$
go

/* The four mail addresses of a user: remote users (type 2048) take the
   location of server 2 that shares their location's legacy id, network
   users (type 256) location 2; types 8, 256 and 2048 get the SMTP address,
   types 8, 16, 32, 256 and 2048 the addresses of their location's dial
   plan. */
CREATE PROCEDURE vorn.UpdateUserAddressFields(IN UserLocNew varchar(30), IN MbxNumNew varchar(30),
    IN UserType integer, OUT bUpdate smallint, OUT SMTPAddress varchar(60), OUT CDPAddress varchar(60),
    OUT ESNAddress varchar(60), OUT MbxAddress varchar(60))
LANGUAGE plpgsql AS $$
DECLARE
  UserLoc VARCHAR(30) := UserLocNew;
  ServerLoc VARCHAR(30);
  Plan INTEGER;
  MatchesDNs INTEGER;
BEGIN
  bUpdate := 0;
  SMTPAddress := '';
  CDPAddress := '';
  ESNAddress := '';
  MbxAddress := '';
  IF UserType = 2048 THEN
    SELECT s.Location::varchar INTO ServerLoc FROM QMMsgLocation s
     WHERE s.ServerID = 2 AND s.LegacyLocationID =
           (SELECT g.LegacyLocationID FROM QMMsgLocation g WHERE g.Location::varchar = UserLocNew
             ORDER BY g.Location LIMIT 1)
     ORDER BY s.Location LIMIT 1;
    IF FOUND THEN
      UserLoc := ServerLoc;
    END IF;
  END IF;
  IF UserType = 256 THEN
    UserLoc := '2';
  END IF;
  IF UserType IN (8, 256, 2048) THEN
    SMTPAddress := MakeAddress(UserLoc, 8, MbxNumNew);
    bUpdate := 1;
  END IF;
  IF UserType IN (16, 256, 8, 32, 2048) THEN
    SELECT l.DialPlan, l.MailboxesMatchDNS INTO Plan, MatchesDNs FROM QMMsgLocation l
     WHERE l.Location::varchar = UserLoc ORDER BY l.Location LIMIT 1;
    IF Plan = 0 OR MatchesDNs = 0 THEN
      MbxAddress := MakeAddress(UserLoc, 4, MbxNumNew);
    END IF;
    IF Plan IN (1, 3) AND MatchesDNs = 1 THEN
      ESNAddress := MakeAddress(UserLoc, 2, MbxNumNew);
    END IF;
    IF Plan IN (2, 3) AND MatchesDNs = 1 THEN
      CDPAddress := MakeAddress(UserLoc, 1, MbxNumNew);
    END IF;
    bUpdate := 1;
  END IF;
END $$
go

/* ------------------------------------------------------------ triggers */

/* A new user of type 8 counts in its class of service and, above the
   built-in mailboxes (ids up to 20), in the licensed resources. Of ORDER 3,
   after the address trigger of ORDER 2. */
CREATE FUNCTION vorn.ValSysLimitAfterUserInsert() RETURNS trigger LANGUAGE plpgsql AS $$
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

CREATE FUNCTION vorn.SetAddressForMbxUpdate() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  bUpdate SMALLINT;
  SMTPAddress VARCHAR(60);
  CDPAddress VARCHAR(60);
  ESNAddress VARCHAR(60);
  MbxAddress VARCHAR(60);
BEGIN
  CALL UpdateUserAddressFields(NEW.UserLocation::varchar, NEW.MailboxNum, NEW.UserType,
                               bUpdate, SMTPAddress, CDPAddress, ESNAddress, MbxAddress);
  IF bUpdate = 1 THEN
    NEW.MbxPfxMailAddress := MbxAddress;
    NEW.CDPMailAddress := CDPAddress;
    NEW.ESNMailAddress := ESNAddress;
    NEW.SMTPMailAddress := SMTPAddress;
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER SetAddressForMbxUpdate BEFORE UPDATE OF Userlocation, MailBoxNum, UserType ORDER 2 ON vorn.QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxUpdate()
go

CREATE FUNCTION vorn.SetAddressForMbxInsert() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  bUpdate SMALLINT;
  SMTPAddress VARCHAR(60);
  CDPAddress VARCHAR(60);
  ESNAddress VARCHAR(60);
  MbxAddress VARCHAR(60);
BEGIN
  CALL UpdateUserAddressFields(NEW.UserLocation::varchar, NEW.MailboxNum, NEW.UserType,
                               bUpdate, SMTPAddress, CDPAddress, ESNAddress, MbxAddress);
  IF bUpdate = 1 THEN
    UPDATE QMMBoxUser SET MbxPfxMailAddress = MbxAddress, CDPMailAddress = CDPAddress,
                          ESNMailAddress = ESNAddress, SMTPMailAddress = SMTPAddress
     WHERE MailBoxID = NEW.MailBoxID;
  END IF;
  RETURN NULL;
END $$
go
CREATE TRIGGER SetAddressForMbxInsert AFTER INSERT ORDER 2 ON vorn.QMMBoxUser
    FOR EACH ROW EXECUTE FUNCTION vorn.SetAddressForMbxInsert()
go

/* An update that sets TriggerByPass skips the check once (and clears the
   flag); a custom number is never checked; any other number that a
   station has is refused with SQLSTATE 99000. */
CREATE OR REPLACE FUNCTION vorn.ASDNandExtDNUniqueBeforeASDNUpdate() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  stations integer;
BEGIN
  IF NEW.TriggerByPass = 1 THEN
    NEW.TriggerByPass := 0;
    RETURN NEW;
  END IF;
  IF NEW.custom = 1 THEN
    RETURN NEW;
  END IF;
  SELECT count(*) INTO stations FROM VXStation WHERE PhoneNumber = NEW.AccessDN;
  IF stations > 0 THEN
    RAISE EXCEPTION 'dn_not_unique' USING ERRCODE = '99000';
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER ASDNandExtDNUniqueBeforeASDNUpdate BEFORE UPDATE OF AccessDN, TriggerByPass, AppID ON vorn.VXASDN
    FOR EACH ROW EXECUTE FUNCTION vorn.ASDNandExtDNUniqueBeforeASDNUpdate()
go

/* Nothing to do for an unchanged plan, a move to both plans, or a location
   that had none; otherwise the ESN codes go unless the ESN plan stays (3 to
   1), the ESN access codes go unless the new plan is ESN, and the CDP codes
   go unless the CDP plan stays (3 to 2). */
CREATE OR REPLACE FUNCTION vorn.BeforeUpdateNetworkLocation() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF OLD.DialPlan = NEW.DialPlan OR NEW.DialPlan = 3 OR OLD.DialPlan = 0 THEN
    RETURN NEW;
  END IF;
  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 1) THEN
    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 2;
  END IF;
  IF NEW.DialPlan <> 1 THEN
    NEW.ESN_AccessCode1 := '';
    NEW.ESN_AccessCode2 := '';
  END IF;
  IF NOT (OLD.DialPlan = 3 AND NEW.DialPlan = 2) THEN
    DELETE FROM QMCodes WHERE Location = NEW.Location AND Type = 1;
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER BeforeUpdateNetworkLocation BEFORE UPDATE ON vorn.QMMsgLocation
    FOR EACH ROW EXECUTE FUNCTION vorn.BeforeUpdateNetworkLocation()
go

/* A profile whose source key changes loses its entry links. */
CREATE FUNCTION vorn.DeleteEntryMap() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM QMDirSyncEntryMap WHERE SchemaProfID = OLD.SchemaProfID;
  RETURN NULL;
END $$
go
CREATE TRIGGER DeleteEntryMap AFTER UPDATE OF SrcUniqueKey ON vorn.QMDirSyncSchemaProf
    FOR EACH ROW EXECUTE FUNCTION vorn.DeleteEntryMap()
go

/* A customer profile whose password expiry count is set expires passwords. */
CREATE FUNCTION vorn.PsswdExpiryBeforePsswdExpiryCountUpdate() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.PsswdExpiryCount > 0 THEN
    NEW.PsswdExpiry := 1;
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER PsswdExpiryBeforePsswdExpiryCountUpdate BEFORE UPDATE OF PsswdExpiryCount ON vorn.QMCustProf
    FOR EACH ROW EXECUTE FUNCTION vorn.PsswdExpiryBeforePsswdExpiryCountUpdate()
go

/* ------------------------------------------------------------ the security login's tables */

SETUSER vxss
go

/* The product's encryption level: the row 'enclevel' holds a marker text
   encrypted with the pass phrase. */
CREATE TABLE vxss.QMEncType (
    KeyName       varchar(32)  NOT NULL,
    Value         binary(324)  NOT NULL DEFAULT '',
    PRIMARY KEY (KeyName ASC)
)
go

/* Master keys: 'Latest' is the current one, 'Key' a retired one. */
CREATE TABLE vxss.QMMasterKey (
    KeyID         integer      NOT NULL,
    KeyValue      binary(64)   NOT NULL DEFAULT '',
    Type          varchar(10)  NOT NULL DEFAULT 'Key',
    PRIMARY KEY (KeyID ASC)
)
go

/* A key inserted with the id -1 takes the next number. */
CREATE FUNCTION vxss.QMMasterKeyNextID() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.KeyID = -1 THEN
    SELECT COALESCE(MAX(KeyID), 0) + 1 INTO NEW.KeyID FROM vxss.QMMasterKey;
  END IF;
  RETURN NEW;
END $$
go
CREATE TRIGGER QMMasterKeyNextID BEFORE INSERT ON vxss.QMMasterKey
    FOR EACH ROW EXECUTE FUNCTION vxss.QMMasterKeyNextID()
go

insert vxss.QMEncType values ('enclevel', {{marker:40}})
go

SETUSER
go

/* ------------------------------------------------------------ the rows of a freshly installed server */

insert vorn.QMCustProf (CustID, PsswdExpiry) values (1, 1)
go
insert vorn.VXTenant values (1, 1, 'Default tenant')
go

/* The default classes of service, all 76 values in column order. */
insert vorn.QMCOS values (-1, 1, 1, '', '', 433695,
    0, 30, 0, 30, 0, 0, 0, 60, 0, 0, 0, 0, 60, 0, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go
insert vorn.QMCOS values (1, 1, 1, 'Regular User', 'Regular User', 1445648,
    0, 30, 0, 30, 0, 0, 0, 120, 1, 0, 0, 0, 120, 1, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go
insert vorn.QMCOS values (2, 1, 1, 'Basic User', 'Basic User', 433695,
    1, 30, 1, 30, 0, 0, 0, 120, 0, 0, 0, 0, 120, 0, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go
insert vorn.QMCOS values (3, 1, 1, 'Executive User', 'Executive User', 2891295,
    0, 30, 0, 30, 1, 0, 0, 300, 1, 1, 1, 1, 300, 1, 5, 5, 5, 10, 5, 15, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, '#', 0, 120, 0, '', 1, 0, 5, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go
insert vorn.QMCOS values (4, 1, 1, 'Assistant', 'Assistant', 2168471,
    0, 30, 0, 30, 0, 0, 0, 180, 1, 1, 0, 0, 180, 1, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go
insert vorn.QMCOS values (5, 1, 1, 'Administrator', 'Administrator', 2168471,
    0, 30, 0, 30, 1, 1, 0, 180, 1, 1, 1, 1, 180, 1, 3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

/* The locations: 1 the network, 2 this server (dial plans ESN and CDP). */
insert vorn.QMMsgServer values (1, 'NETWORK', 'The messaging network', '', '', 0)
go
insert vorn.QMMsgServer values (2, 'SVSERVER', 'This messaging server', 'localhost', '127.0.0.1', 0)
go
insert vorn.QMMsgLocation values (1, 'Network', 'The messaging network', 0, '', '', 1, 0, 1, 0)
go
insert vorn.QMMsgLocation values (2, 'Local', 'This messaging server', 3, '6', '8', 2, 1, 1, 0)
go
insert vorn.QMCodes values (2, '2', 1, 'CDP steering code')
go
insert vorn.QMCodes values (2, '555', 2, 'ESN location code')
go
insert vorn.QMCodes values (2, '0', 4, 'Mailbox prefix')
go
insert vorn.QMCodes values (2, 'sonavault.local', 8, 'SMTP domain')
go

/* The user creation templates and the default administrator (UserType 2
   is a template, 1024 an administrator). The rest of each row takes the
   columns' defaults. */
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x06000000000000000000000000000000, 1, 1, 0, '', 'Regular User Template', '', 1, 2, 1, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x07000000000000000000000000000000, 1, 1, 0, '', 'Basic User Template', '', 2, 2, 2, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x04000000000000000000000000000000, 1, 1, 0, '', 'Executive User Template', '', 3, 2, 3, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x05000000000000000000000000000000, 1, 1, 0, '', 'Assistant Template', '', 4, 2, 4, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x08000000000000000000000000000000, 1, 1, 0, '', 'Administrator Template', '', 5, 2, 5, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x02000000000000000000000000000000, 1, 1, 0, '', 'Remote User Template', '', 1, 2, 7, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x03000000000000000000000000000000, 1, 1, 0, '', 'Directory Entry User Template', '', 2, 2, 8, 0, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, FirstName, LastName,
        COSID, UserType, CreateTime, MailBoxID, Userlocation, MailBoxNum, PsswdChangeTime, ModifyTime, TemplateID)
    values (0x20e2b463f919cf11abfd0020af3dfd34, 1, 1, 0, '', 'System Administrator', 'System Administrator',
        'System', 'Administrator', 5, 1024, 315526461, 11, 2, '9999', 315526461, 315526461, 0)
go
insert into vorn.QMMBoxUser (UserID, TenantID, CustID, ModNumber, Title, DisplayName, FullName, COSID, UserType, MailBoxID, Userlocation, TemplateID)
    values (0x6069926e5a7dd511a85700b0d04359a4, 1, 1, 0, '', 'Admin Only Template', '', 5, 2, 12, 0, 0)
go

/* The directory-sync administrator: mailbox 13, number 010101, all 109
   values in the column order; the 28th is its initial stored password. It
   is logged off. */
insert vorn.QMMBoxUser values (0xa7f02a47a16711d5a86300b0d04359a4, 1, 1, 0, '', 'DirSync Admin user',
    'DirSync Admin user', 'DirSyncadmin', 'DirSyncadmin', '', '', '', '', -1, 8, 0, '', 0, 0, 1, 1, 0, 0, 0, 1,
    315526461, 13, {{hex:SyncAdminInitialPassword}}, '', '', '2', '010101', 0, '', 0, 0, 315526461, 0, 0,
    315550800, 0, 0, 315550800, '', '', '', '', '', 1, '', 0, 1, 0, 0, 315526461, 1, 0, 0, '', 0, 0, 0, 0, '',
    '', 0, 1, 1, 1, 1, 1, 0, 0, 0, 32400, 61200, 0, 61200, 32400, 0, 0, '', 1, 16, 0, 1, 1, 0, 1, 0, '', 1, 1,
    '', 0, 0, 0, 0, '', '', '', 0, '', '', '', '', '', 0, 0)
go
insert vorn.QMMsgRule values (11, 0, '', 0, 0, '', 0, 0, 1)
go

/* The counters: the id last used for mailboxes (3) and holidays (48), the
   next one for the directory-sync tables and the rules (54 to 59). */
insert vorn.QMCounter values (1, 5, 'COSId', 'QMCOS')
go
insert vorn.QMCounter values (2, 0, 'EmailID', 'QMEmailAccount')
go
insert vorn.QMCounter values (3, 13, 'MailBoxID', 'QMMBoxUser')
go
insert vorn.QMCounter values (4, 0, 'PDLID', 'QMPDL')
go
insert vorn.QMCounter values (5, 0, 'ServerID', 'QMEmailServer')
go
insert vorn.QMCounter values (6, 2, 'AccessDNID', 'VXASDN')
go
insert vorn.QMCounter values (7, 4, 'ACLID', 'VXACL')
go
insert vorn.QMCounter values (8, 2, 'Location', 'QMMsgLocation')
go
insert vorn.QMCounter values (48, 0, 'HolidayID', 'QMHolidays')
go
insert vorn.QMCounter values (54, 1, 'ServerID', 'QMDirSyncServer')
go
insert vorn.QMCounter values (55, 1, 'SchemaProfID', 'QMDirSyncSchemaProf')
go
insert vorn.QMCounter values (56, 1, 'SchemaMapID', 'QMDirSyncSchemaMap')
go
insert vorn.QMCounter values (57, 1, 'JobID', 'QMDirSyncJob')
go
insert vorn.QMCounter values (58, 9, 'RuleID', 'QMMsgRule')
go
insert vorn.QMCounter values (59, 1, 'FilterID', 'QMDirSyncJobFilter')
go

insert vorn.VXSystemLimit values (401, 'Mailboxes', 100000, 0)
go
insert vorn.VXSystemLimit values (402, 'Fax mailboxes', 100000, 0)
go
insert vorn.VXSystemLimit values (403, 'Desktop clients', 100000, 0)
go
insert vorn.VXSystemLimit values (404, 'Speech recognition', 100000, 0)
go
insert vorn.VXSystemLimit values (405, 'Text to speech', 100000, 0)
go
insert vorn.VXSystemLimit values (406, 'Web access', 100000, 0)
go

insert vorn.QMSMTPDelivery values (1, 3600, 5, 10240, '', 0, 0)
go

insert vorn.VXMMApp values (1, 'Voice Messaging', 1, 'Voice and fax messaging')
go
insert vorn.VXMMApp values (2, 'Fax Messaging', 2, 'Fax on demand')
go
insert vorn.VXMMApp values (3, 'Automated Attendant', 1, 'The automated attendant')
go
insert vorn.VXASDN values (1, '2000', 1, 0, 0, 1, 'Voice messaging')
go
insert vorn.VXASDN values (2, '2001', 3, 0, 0, 1, 'Automated attendant')
go

/* The manager tool's applications (3 is the system administrator's, 39 the
   directory-sync administrator's) and what each may reach. */
insert vorn.QMSVMApplication values (1, 'SonavaultManager')
go
insert vorn.QMSVMApplication values (2, 'WebAdministrator')
go
insert vorn.QMSVMApplication values (3, 'SystemAdministrator')
go
insert vorn.QMSVMApplication values (39, 'SyncAgentAdmin')
go
insert vorn.QMSVMAppObjectMap values (1, 23)
go
insert vorn.QMSVMAppObjectMap values (1, 25)
go
insert vorn.QMSVMAppObjectMap values (2, 23)
go
insert vorn.QMSVMAppObjectMap values (3, 23)
go
insert vorn.QMSVMAppObjectMap values (3, 25)
go
insert vorn.QMSVMAppObjectMap values (3, 26)
go
insert vorn.QMSVMAppObjectMap values (3, 30)
go
insert vorn.QMSVMAppObjectMap values (3, 73)
go
insert vorn.QMSVMAppObjectMap values (3, 74)
go
insert vorn.QMSVMAppObjectMap values (3, 108)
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
insert vorn.QMSVMAppObjectMap values (39, 121)
go
insert vorn.QMSVMSpecialUser values (11, 3)
go
insert vorn.QMSVMSpecialUser values (13, 39)
go
insert vorn.VXACL values (1, 1, 1, 1, 23, 15)
go
insert vorn.VXACL values (2, 1, 1, 1, 25, 15)
go
insert vorn.VXACL values (3, 1, 1, 2, 23, 1)
go
insert vorn.VXACL values (4, 1, 1, 3, 23, 15)
go

insert vorn.VXClassTableMap values ('QMMBoxUser', 23, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('QMCOS', 25, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('QMCustProf', 26, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('QMMsgLocation', 30, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('VXASDN', 73, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('QMEmailAccount', 74, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('QMHolidays', 87, 0, 0, 0, 1)
go
insert vorn.VXClassTableMap values ('VXSwitch', 100, 0, 0, 0, 2)
go
insert vorn.VXClassTableMap values ('QMEmailServer', 108, 0, 0, 0, 1)
go

insert vorn.VXSwitchType values (1, 1, 0, 'Kestrune 1')
go
insert vorn.VXSwitchType values (2, 2, 0, 'Brevilo')
go
insert vorn.VXSwitchType values (3, 3, 1, 'Generic SIP')
go
insert vorn.VXSwitch values (1, 'PBX1', 1, 0, '', '', 'The site switch', 15)
go
insert vorn.VXSwitchCustomer values (1, 1, 0, 1, 0)
go

insert vorn.VXServiceRecord values (1, 'Sonavault', NULL, '04.04.04.02', '04.04.04.02')
go
insert vorn.VXSystemScheduleJob values (1, 'System backup', 'QRASystemBackup /full', 'daily 02:00', 1, 0)
go
insert vorn.VXSystemScheduleJob values (2, 'Message cleanup', 'QMCleanup /expired', 'daily 03:00', 1, 0)
go

/* Directory synchronisation: 60 run logs kept, the product's own directory
   with the configured base DN, the server types, the default maps. */
insert vorn.QMDirSyncHistoryProf values (0, 90, 60)
go
insert vorn.QMDirSyncServer values (0, 'Local Sonavault', 'localhost', 0, '{{text:LocalDirectoryBaseDN}}', 389, 636,
    0, '', 0, '010101', 'QLId=010101+2,{{text:LocalDirectoryBaseDN}}', '', '310', '')
go
insert vorn.QMDirSyncServerType values (0, 0, 2, '4.00', 'Sonavault 4.00', 0, 'objectclass=sonavaultuser',
    'SonavaultUser', 'UserID', '(|(usermailboxnum=~v~)(givenName=~v~)(Surname=~v~))', 'QLId=~u~+2,~s~')
go
insert vorn.QMDirSyncServerType values (2, 2, 3, '3', 'Generic LDAPv3', 0, 'objectclass=inetOrgPerson',
    'inetOrgPerson', 'cn', 'cn=~v~', '')
go
insert vorn.QMDirSyncServerType values (3, 3, 3, '1', 'Tessor 1.x', 0, 'objectclass=orvaneSubscriber',
    'orvaneSubscriber', 'cn', 'cn=~v~', '')
go
insert vorn.QMDirSyncServerType values (4, 4, 3, '2003', 'Active Directory 2003', 1,
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*))',
    'inetOrgPerson', 'objectGUID',
    '(&(|(objectclass=User)(objectclass=inetOrgPerson))(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))',
    'cn=~u~,cn=Users,~s~')
go
insert vorn.QMDirSyncServerType values (5, 4, 3, '2000', 'Active Directory 2000', 1,
    '(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*))',
    'User', 'objectGUID', '(&(objectclass=User)(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))', 'cn=~u~,cn=Users,~s~')
go
insert vorn.QMDirSyncDefSchemaMap values (1, 4, 0, 1, 'UserMailboxNum', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (2, 4, 0, 0, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (3, 4, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (5, 4, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (6, 4, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (7, 4, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (8, 4, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (9, 5, 0, 1, 'UserMailboxNum', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (10, 5, 0, 0, 'GivenName', 'givenName', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (11, 5, 0, 1, 'Surname', 'sn', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (13, 5, 0, 0, 'Initials', 'initials', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (14, 5, 0, 0, 'Title', 'title', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (15, 5, 0, 0, 'Department', 'department', '', 0, '', 0, '', 0, 0)
go
insert vorn.QMDirSyncDefSchemaMap values (16, 5, 0, 0, 'EntryComment', 'description', '', 0, '', 0, '', 0, 0)
go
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

INSERT INTO vorn.QMClientApps (ClientAppID, ClientAppName) VALUES (1, 'Appcraft')
go
INSERT INTO vorn.QMClientApps (ClientAppID, ClientAppName) VALUES (2, 'Sonavault Manager')
go
