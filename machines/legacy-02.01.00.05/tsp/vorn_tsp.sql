-- The legacy data source "vorn_tsp" of the legacy server: the telephony
-- service provider's tables of its desktop database, for vorntsp
-- (standin/product/vorntsp). Cases: apostrophes in a host and a provider,
-- a composite key (two customers of switch 1), an empty table
-- (VXTreatment), and rows whose keys a target may already hold.

CREATE TABLE VXAgentStyle (AgentStyleID integer PRIMARY KEY, LogStyleID integer, dwTotalSize integer,
  dwNeededSize integer, dwUsedSize integer, dwAgentHandlerInfoSize integer, dwAgentHandlerInfoOffset integer,
  dwCapsVersion integer, dwFeatures integer, dwStates integer, dwNextStates integer, dwMaxNumGroupEntries integer,
  dwAgentStatusMessages integer, dwNumAgentExtensionIDs integer, dwAgentExtensionIDListSize integer,
  dwAgentExtensionIDListOffset integer);
INSERT INTO VXAgentStyle VALUES (1, 1, 256, 256, 240, 16, 64, 65540, 7, 31, 15, 4, 3, 1, 16, 80);
INSERT INTO VXAgentStyle VALUES (2, 2, 128, 128, 120, 0, 0, 65540, 3, 15, 7, 2, 0, 0, 0, 0);

CREATE TABLE VXTN (TNID integer PRIMARY KEY, SwitchID integer, PortAddress varchar(255), TNName varchar(255),
  PositionID varchar(255), Type integer, Acquire integer, Status integer, ErrorCode integer, CreateDate varchar(255),
  DeleteDate varchar(255), LogStyleID integer, PhoneStyleID integer, IVR integer, WRLS integer);
INSERT INTO VXTN VALUES (10, 1, '004-0-01-01', 'Port 1', 'P1', 2, 1, 0, 0, '1999-06-01', '', 1, 1, 1, 0);
INSERT INTO VXTN VALUES (11, 1, '004-0-01-02', 'Port 2', 'P2', 2, 0, 1, 0, '1999-06-01', '', 1, 1, 0, 1);

CREATE TABLE VXDN (DNID integer PRIMARY KEY, SwitchID integer, SwitchCustomerNumber integer, FirstName varchar(255),
  LastName varchar(255), DNNumber varchar(255), DNType integer, Acquire integer, ErrorCode integer, Type integer,
  Status integer, CreateDate varchar(255), DeleteDate varchar(255), LogStyleID integer, PhoneStyleID integer,
  TNID integer, AgentStyleID integer, KeyNumber integer, Controlled integer, CEIL integer);
INSERT INTO VXDN VALUES (100, 1, 0, 'Ann', 'O''Hara', '4100', 1, 1, 0, 200, 0, '1999-06-01', '', 1, 1, 10, 1, 0, 1, 12);

CREATE TABLE VXHost (HostName varchar(255) PRIMARY KEY, LogStyleID integer, HostAddress varchar(255),
  HostComment varchar(255), HostAddressType integer);
INSERT INTO VXHost VALUES ('O''Brien''s host', 1, '10.0.0.5', 'the switch''s link', 1);
INSERT INTO VXHost VALUES ('cti-main', 2, '10.0.0.6', '', 1);

CREATE TABLE VXLogStyle (LogStyleID integer PRIMARY KEY, LogStyleDefs1 integer, LogStyleDefs2 integer);
INSERT INTO VXLogStyle VALUES (1, -1, 0);
INSERT INTO VXLogStyle VALUES (2, 255, 2147483647);

CREATE TABLE VXPhoneStyle (PhoneStyleID integer PRIMARY KEY, LineLogStyleID integer, AddressLogStyleID integer,
  PhoneType integer, TerminalType integer, KeyType1 integer, KeyType2 integer, KeyType3 integer);
INSERT INTO VXPhoneStyle VALUES (1, 1, 1, 3, 2, 1, 2, 3);

CREATE TABLE VXProvider (ProviderName varchar(255) PRIMARY KEY, LogStyleID integer, ApplicationName varchar(255),
  InitTimeout integer, InitBestEffort integer, ShutdownTimeout integer, CommandTimeout integer,
  ACDProxyStartUp integer, TTL integer, Protocol integer, Transport integer, IVRMustInit integer);
INSERT INTO VXProvider VALUES ('Kestrune''s TSP', 1, 'vxatsp.exe', 30, 1, 10, 5, 0, 60, 2, 1, 1);

CREATE TABLE VXSwitch (SwitchID integer PRIMARY KEY, SwitchAddress varchar(255), SwitchType integer,
  SwitchSubType integer, SwitchSerialNum varchar(255), SwitchRelease varchar(255), HostPort integer,
  Package integer, LogStyleID integer);
INSERT INTO VXSwitch VALUES (1, '10.0.0.1', 1, 61, 'SN-0001', '25.40', 3000, 7, 1);

CREATE TABLE VXSwitchCustomer (SwitchID integer, SwitchCustomerNumber integer, CustID integer, ModifyNum integer,
  LogStyleID integer, InboundCall integer, OutboundCall integer, EnhancedRoute integer, VoiceProc integer,
  PRIMARY KEY (SwitchID, SwitchCustomerNumber));
INSERT INTO VXSwitchCustomer VALUES (1, 0, 1, 4, 1, 1, 1, 0, 1);
INSERT INTO VXSwitchCustomer VALUES (1, 1, 1, 2, 1, 1, 0, 1, 0);

CREATE TABLE VXTreatment (TreatmentID integer PRIMARY KEY, LogStyleID integer, SwitchID integer,
  SwitchCustomerNumber integer, TreatmentType integer, RouteNumber integer, TreatmentName varchar(255));
