/* The product database of a legacy server at release 02.01.00.05, as the
   migrations of the older servers' data meet it during the upgrade: older
   than every release the upgrade ladder knows, so it is no part of the
   chain of machines/schemas and is made alone
   ("svmachine database machines/legacy-02.01.00.05/schema/02.01.00.05.sql").

   It holds what the migrations read and write: the domains, the customer
   profile, holiday and monitored-number tables (empty: this server keeps
   its customer profile in its KORD customer file), the id counters with
   the holiday counter at 0, the service record, and the ten tables of the
   telephony service provider, empty, into which the tables of the legacy
   data source "vorn_tsp" are copied. Run as the schema owner vorn through
   the engine's driver; statements end with a line that holds only "go". */

/* ------------------------------------------------------------ domains */

CREATE DATATYPE tBoolean smallint CHECK (@value IN (0, 1))
go
CREATE DATATYPE tUserID binary(16)
go
CREATE DATATYPE tWDN varchar(30)
go

/* ------------------------------------------------------------ the customer profile, holidays and monitored numbers */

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
    PRIMARY KEY (CustID ASC)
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
/* ------------------------------------------------------------ counters and the service record */

CREATE TABLE vorn.QMCounter (
    CounterID     integer     NOT NULL,
    Counter       integer     NOT NULL DEFAULT 0,
    CounterName   varchar(64) NOT NULL DEFAULT '',
    TableName     varchar(64) NOT NULL DEFAULT '',
    PRIMARY KEY (CounterID ASC)
)
go

CREATE TABLE vorn.VXServiceRecord (
    ServiceID            integer      NOT NULL,
    ServiceName          varchar(64)  NOT NULL DEFAULT '',
    Data                 binary(16)   NULL,
    VersionID            varchar(12)  NOT NULL DEFAULT '',
    OldestClientVersion  varchar(12)  NOT NULL DEFAULT '',
    PRIMARY KEY (ServiceID ASC)
)
go

/* ------------------------------------------------------------ the telephony service provider, copied from "vorn_tsp" */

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

/* ------------------------------------------------------------ the rows of the server */

insert vorn.QMCounter values (1, 5, 'COSId', 'QMCOS')
go
insert vorn.QMCounter values (3, 12, 'MailBoxID', 'QMMBoxUser')
go
insert vorn.QMCounter values (48, 0, 'HolidayID', 'QMHolidays')
go
insert vorn.VXServiceRecord (ServiceID, ServiceName, VersionID) values (1, 'Sonavault', '02.01.00.05')
go
