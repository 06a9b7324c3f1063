/* vxpopcos.sql: the customer, its tenant, the default classes of service,
   the message servers, locations and their codes.

   A script of the database install: statements separated by lines that
   hold only "go", each run through the install's idempotent executor, so
   that the script runs again over a database that holds part of it: names
   are bare (the login running the script owns what it makes), every row is
   an INSERT INTO with a column list whose first column tells the row apart,
   and what no catalog probe covers (trigger functions, rows of a composite
   key) checks for itself. Settings are named in double braces and filled
   from the machine's secrets store when the script runs. */

/* ------------------------------------------------------------ the rows of a freshly installed server */
INSERT INTO QMCustProf (CustID, PsswdExpiry)
  VALUES (1, 1)
go

INSERT INTO VXTenant (TenantID, CustID, TenantName)
  VALUES (1, 1, 'Default tenant')
go

/* The default classes of service, all 76 values in column order. */
INSERT INTO QMCOS (COSId, TenantID, CustID, COSName, COSDescription, StorageLimit,
    DeleteReadVoiceMsgRetEnabled, DeleteReadVoiceMsgRetention, DeleteReadFaxMsgRetEnabled,
    DeleteReadFaxMsgRetention, PersonalVerification, BroadcastCap, LangForCA, MaxOutMsgLength,
    AMISComposeEnabled, SDLAddressEnabled, DNUCap, SendMsgViaDNU, MaxInMsgLen, AMISRcvEnabled,
    RNBusyRetryLimit, RNBusyRetryInterval, RNNoAnswerLimit, RNNoAnswerInterval, RNAnsweredLimit,
    RNAnsweredInterval, ExtCallSenderRPL, DNURPL, ExtDialingRPL, RNRPL, AMISRPL, CustRevertRPL,
    FaxPrintingRPL, DesktopCap, FaxCap, BlockCAWhileMailboxIsFull, SpeechRcgPersonalDir, SpeechRcgAllowed,
    RetainCopySndMsg, DfltMsgDeliveryPriority, RecordOrgCAGreetings, FaxResolution, RNSuccessCrit,
    NewMsgNotifOnly, RNPINTerminator, RNTransmit, MaxRNMsgLength, RNVoicePager, RNDefCallback, RNCapability,
    RNTelsetUI, RNRetryLimitBeforeStop, SetRevertDNFromTelset, DesktopRPL, TTSCapability, SSLCapability,
    DesktopPlayback, WebPMACap, MsgArchival, CallAnswerStyle, VMStyleID, WirelessEmailMWICap, Counter,
    ModNumber, LotusNotesAgent, RememberPswd, CustCoverSheet, BlockVoiceForward, MsgForwardCap, ConvertToWav,
    IncludeMsgHeader, IncludeCoverPage, UseAddressBook, AddressBookPath, GWSentFolder, TelsetUIOptions)
  VALUES (-1, 1, 1, '', '', 433695, 0, 30, 0, 30, 0, 0, 0, 60, 0, 0, 0, 0, 60, 0, 3, 5, 3, 10, 3, 15, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
    0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

INSERT INTO QMCOS (COSId, TenantID, CustID, COSName, COSDescription, StorageLimit,
    DeleteReadVoiceMsgRetEnabled, DeleteReadVoiceMsgRetention, DeleteReadFaxMsgRetEnabled,
    DeleteReadFaxMsgRetention, PersonalVerification, BroadcastCap, LangForCA, MaxOutMsgLength,
    AMISComposeEnabled, SDLAddressEnabled, DNUCap, SendMsgViaDNU, MaxInMsgLen, AMISRcvEnabled,
    RNBusyRetryLimit, RNBusyRetryInterval, RNNoAnswerLimit, RNNoAnswerInterval, RNAnsweredLimit,
    RNAnsweredInterval, ExtCallSenderRPL, DNURPL, ExtDialingRPL, RNRPL, AMISRPL, CustRevertRPL,
    FaxPrintingRPL, DesktopCap, FaxCap, BlockCAWhileMailboxIsFull, SpeechRcgPersonalDir, SpeechRcgAllowed,
    RetainCopySndMsg, DfltMsgDeliveryPriority, RecordOrgCAGreetings, FaxResolution, RNSuccessCrit,
    NewMsgNotifOnly, RNPINTerminator, RNTransmit, MaxRNMsgLength, RNVoicePager, RNDefCallback, RNCapability,
    RNTelsetUI, RNRetryLimitBeforeStop, SetRevertDNFromTelset, DesktopRPL, TTSCapability, SSLCapability,
    DesktopPlayback, WebPMACap, MsgArchival, CallAnswerStyle, VMStyleID, WirelessEmailMWICap, Counter,
    ModNumber, LotusNotesAgent, RememberPswd, CustCoverSheet, BlockVoiceForward, MsgForwardCap, ConvertToWav,
    IncludeMsgHeader, IncludeCoverPage, UseAddressBook, AddressBookPath, GWSentFolder, TelsetUIOptions)
  VALUES (1, 1, 1, 'Regular User', 'Regular User', 1445648, 0, 30, 0, 30, 0, 0, 0, 120, 1, 0, 0, 0, 120, 1,
    3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0,
    0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

INSERT INTO QMCOS (COSId, TenantID, CustID, COSName, COSDescription, StorageLimit,
    DeleteReadVoiceMsgRetEnabled, DeleteReadVoiceMsgRetention, DeleteReadFaxMsgRetEnabled,
    DeleteReadFaxMsgRetention, PersonalVerification, BroadcastCap, LangForCA, MaxOutMsgLength,
    AMISComposeEnabled, SDLAddressEnabled, DNUCap, SendMsgViaDNU, MaxInMsgLen, AMISRcvEnabled,
    RNBusyRetryLimit, RNBusyRetryInterval, RNNoAnswerLimit, RNNoAnswerInterval, RNAnsweredLimit,
    RNAnsweredInterval, ExtCallSenderRPL, DNURPL, ExtDialingRPL, RNRPL, AMISRPL, CustRevertRPL,
    FaxPrintingRPL, DesktopCap, FaxCap, BlockCAWhileMailboxIsFull, SpeechRcgPersonalDir, SpeechRcgAllowed,
    RetainCopySndMsg, DfltMsgDeliveryPriority, RecordOrgCAGreetings, FaxResolution, RNSuccessCrit,
    NewMsgNotifOnly, RNPINTerminator, RNTransmit, MaxRNMsgLength, RNVoicePager, RNDefCallback, RNCapability,
    RNTelsetUI, RNRetryLimitBeforeStop, SetRevertDNFromTelset, DesktopRPL, TTSCapability, SSLCapability,
    DesktopPlayback, WebPMACap, MsgArchival, CallAnswerStyle, VMStyleID, WirelessEmailMWICap, Counter,
    ModNumber, LotusNotesAgent, RememberPswd, CustCoverSheet, BlockVoiceForward, MsgForwardCap, ConvertToWav,
    IncludeMsgHeader, IncludeCoverPage, UseAddressBook, AddressBookPath, GWSentFolder, TelsetUIOptions)
  VALUES (2, 1, 1, 'Basic User', 'Basic User', 433695, 1, 30, 1, 30, 0, 0, 0, 120, 0, 0, 0, 0, 120, 0, 3, 5,
    3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 0, 0, 0,
    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

INSERT INTO QMCOS (COSId, TenantID, CustID, COSName, COSDescription, StorageLimit,
    DeleteReadVoiceMsgRetEnabled, DeleteReadVoiceMsgRetention, DeleteReadFaxMsgRetEnabled,
    DeleteReadFaxMsgRetention, PersonalVerification, BroadcastCap, LangForCA, MaxOutMsgLength,
    AMISComposeEnabled, SDLAddressEnabled, DNUCap, SendMsgViaDNU, MaxInMsgLen, AMISRcvEnabled,
    RNBusyRetryLimit, RNBusyRetryInterval, RNNoAnswerLimit, RNNoAnswerInterval, RNAnsweredLimit,
    RNAnsweredInterval, ExtCallSenderRPL, DNURPL, ExtDialingRPL, RNRPL, AMISRPL, CustRevertRPL,
    FaxPrintingRPL, DesktopCap, FaxCap, BlockCAWhileMailboxIsFull, SpeechRcgPersonalDir, SpeechRcgAllowed,
    RetainCopySndMsg, DfltMsgDeliveryPriority, RecordOrgCAGreetings, FaxResolution, RNSuccessCrit,
    NewMsgNotifOnly, RNPINTerminator, RNTransmit, MaxRNMsgLength, RNVoicePager, RNDefCallback, RNCapability,
    RNTelsetUI, RNRetryLimitBeforeStop, SetRevertDNFromTelset, DesktopRPL, TTSCapability, SSLCapability,
    DesktopPlayback, WebPMACap, MsgArchival, CallAnswerStyle, VMStyleID, WirelessEmailMWICap, Counter,
    ModNumber, LotusNotesAgent, RememberPswd, CustCoverSheet, BlockVoiceForward, MsgForwardCap, ConvertToWav,
    IncludeMsgHeader, IncludeCoverPage, UseAddressBook, AddressBookPath, GWSentFolder, TelsetUIOptions)
  VALUES (3, 1, 1, 'Executive User', 'Executive User', 2891295, 0, 30, 0, 30, 1, 0, 0, 300, 1, 1, 1, 1, 300,
    1, 5, 5, 5, 10, 5, 15, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, '#', 0, 120, 0, '', 1, 0, 5,
    1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

INSERT INTO QMCOS (COSId, TenantID, CustID, COSName, COSDescription, StorageLimit,
    DeleteReadVoiceMsgRetEnabled, DeleteReadVoiceMsgRetention, DeleteReadFaxMsgRetEnabled,
    DeleteReadFaxMsgRetention, PersonalVerification, BroadcastCap, LangForCA, MaxOutMsgLength,
    AMISComposeEnabled, SDLAddressEnabled, DNUCap, SendMsgViaDNU, MaxInMsgLen, AMISRcvEnabled,
    RNBusyRetryLimit, RNBusyRetryInterval, RNNoAnswerLimit, RNNoAnswerInterval, RNAnsweredLimit,
    RNAnsweredInterval, ExtCallSenderRPL, DNURPL, ExtDialingRPL, RNRPL, AMISRPL, CustRevertRPL,
    FaxPrintingRPL, DesktopCap, FaxCap, BlockCAWhileMailboxIsFull, SpeechRcgPersonalDir, SpeechRcgAllowed,
    RetainCopySndMsg, DfltMsgDeliveryPriority, RecordOrgCAGreetings, FaxResolution, RNSuccessCrit,
    NewMsgNotifOnly, RNPINTerminator, RNTransmit, MaxRNMsgLength, RNVoicePager, RNDefCallback, RNCapability,
    RNTelsetUI, RNRetryLimitBeforeStop, SetRevertDNFromTelset, DesktopRPL, TTSCapability, SSLCapability,
    DesktopPlayback, WebPMACap, MsgArchival, CallAnswerStyle, VMStyleID, WirelessEmailMWICap, Counter,
    ModNumber, LotusNotesAgent, RememberPswd, CustCoverSheet, BlockVoiceForward, MsgForwardCap, ConvertToWav,
    IncludeMsgHeader, IncludeCoverPage, UseAddressBook, AddressBookPath, GWSentFolder, TelsetUIOptions)
  VALUES (4, 1, 1, 'Assistant', 'Assistant', 2168471, 0, 30, 0, 30, 0, 0, 0, 180, 1, 1, 0, 0, 180, 1, 3, 5,
    3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 1, 0, 0,
    0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

INSERT INTO QMCOS (COSId, TenantID, CustID, COSName, COSDescription, StorageLimit,
    DeleteReadVoiceMsgRetEnabled, DeleteReadVoiceMsgRetention, DeleteReadFaxMsgRetEnabled,
    DeleteReadFaxMsgRetention, PersonalVerification, BroadcastCap, LangForCA, MaxOutMsgLength,
    AMISComposeEnabled, SDLAddressEnabled, DNUCap, SendMsgViaDNU, MaxInMsgLen, AMISRcvEnabled,
    RNBusyRetryLimit, RNBusyRetryInterval, RNNoAnswerLimit, RNNoAnswerInterval, RNAnsweredLimit,
    RNAnsweredInterval, ExtCallSenderRPL, DNURPL, ExtDialingRPL, RNRPL, AMISRPL, CustRevertRPL,
    FaxPrintingRPL, DesktopCap, FaxCap, BlockCAWhileMailboxIsFull, SpeechRcgPersonalDir, SpeechRcgAllowed,
    RetainCopySndMsg, DfltMsgDeliveryPriority, RecordOrgCAGreetings, FaxResolution, RNSuccessCrit,
    NewMsgNotifOnly, RNPINTerminator, RNTransmit, MaxRNMsgLength, RNVoicePager, RNDefCallback, RNCapability,
    RNTelsetUI, RNRetryLimitBeforeStop, SetRevertDNFromTelset, DesktopRPL, TTSCapability, SSLCapability,
    DesktopPlayback, WebPMACap, MsgArchival, CallAnswerStyle, VMStyleID, WirelessEmailMWICap, Counter,
    ModNumber, LotusNotesAgent, RememberPswd, CustCoverSheet, BlockVoiceForward, MsgForwardCap, ConvertToWav,
    IncludeMsgHeader, IncludeCoverPage, UseAddressBook, AddressBookPath, GWSentFolder, TelsetUIOptions)
  VALUES (5, 1, 1, 'Administrator', 'Administrator', 2168471, 0, 30, 0, 30, 1, 1, 0, 180, 1, 1, 1, 1, 180, 1,
    3, 5, 3, 10, 3, 15, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, '#', 0, 60, 0, '', 0, 0, 5, 1,
    0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, '', 0, 0, 0, 0, 0, 0, '', 1, 0)
go

/* The locations: 1 the network, 2 this server (dial plans ESN and CDP). */
INSERT INTO QMMsgServer (ServerID, ServerName, ServerDescription, FQDN, IPAddress, ModNumber)
  VALUES (1, 'NETWORK', 'The messaging network', '', '', 0)
go

INSERT INTO QMMsgServer (ServerID, ServerName, ServerDescription, FQDN, IPAddress, ModNumber)
  VALUES (2, 'SVSERVER', 'This messaging server', 'localhost', '127.0.0.1', 0)
go

INSERT INTO QMMsgLocation (Location, LocationName, LocationDescription, DialPlan, ESN_AccessCode1,
    ESN_AccessCode2, ServerID, LegacyLocationID, MailboxesMatchDNS, ModNumber)
  VALUES (1, 'Network', 'The messaging network', 0, '', '', 1, 0, 1, 0)
go

INSERT INTO QMMsgLocation (Location, LocationName, LocationDescription, DialPlan, ESN_AccessCode1,
    ESN_AccessCode2, ServerID, LegacyLocationID, MailboxesMatchDNS, ModNumber)
  VALUES (2, 'Local', 'This messaging server', 3, '6', '8', 2, 1, 1, 0)
go

INSERT INTO QMCodes (Code, Location, Type, Description)
  VALUES ('2', 2, 1, 'CDP steering code')
go

INSERT INTO QMCodes (Code, Location, Type, Description)
  VALUES ('555', 2, 2, 'ESN location code')
go

INSERT INTO QMCodes (Code, Location, Type, Description)
  VALUES ('0', 2, 4, 'Mailbox prefix')
go

INSERT INTO QMCodes (Code, Location, Type, Description)
  VALUES ('sonavault.local', 2, 8, 'SMTP domain')
go
