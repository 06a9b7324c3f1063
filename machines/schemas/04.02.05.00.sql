/* Release 04.02.05.00: what it has beyond 04.02.04.00. No two classes of
   service may have the same values in all 70 of their properties. */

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
