// UpgradeSchemaFrom040204: the schema step of ladder group 13 (04.02.04.00 to
// 04.02.06.00): the user insert trigger made anew, the middle-name maps
// gone, the Active Directory server types replaced, their default maps of
// the message-waiting, extension and callback numbers, and the index that
// keeps two classes of service from sharing all 70 properties, rebuilt on
// every run.
#include "schema_step.h"
#include "schema_steps.h"
#include "user_address_sql.h"

namespace schemora {

namespace {

using namespace step;

// A default attribute map of the last 4 digits of the source's telephone
// number, from an Active Directory type (4 or 5) to the product's own (0).
#define SV_LAST_FOUR_DIGITS_MAP(id, sourceType, attribute)                                                        \
  u"INSERT INTO vorn.QMDirSyncDefSchemaMap (DefSchemaMapID, SrcServerTypeID, DestServerTypeID, CheckBeforeLink, " \
  u"DestAttrib, SrcAttrib, TransformDesc, TransformEnum, TransformRegEx, TransformFlags, TransformReplace, "       \
  u"SrcRDN, DestRDN) VALUES (" id u", " sourceType u", 0, 0, '" attribute u"', 'telephoneNumber', "              \
  u"'Last 4 digits', 3, '4', 0, '', 0, 0)"
// The message is built from a narrow literal, while SV_LAST_FOUR_DIGITS_MAP takes u-prefixed ones,
// so each row passes its id twice, once in each form, as u"17" and "17". Adjacent literals join at
// compile time: SV_MAP_ERROR("17") becomes "ERROR: Failed to insert values for DefSchemaMapID=17
// into Table QMDirSyncDefSchemaMap". A variable in place of the literal would not compile. Both
// macros are undefined right after the rows, so neither reaches any other file.
#define SV_MAP_ERROR(id) "ERROR: Failed to insert values for DefSchemaMapID=" id " into Table QMDirSyncDefSchemaMap"

// The 70 properties of a class of service.
constexpr const char16_t* kCreateCosPropertyIndex =
    u"CREATE UNIQUE INDEX COSProperty ON vorn.QMCOS (TenantID ASC, CustID ASC, StorageLimit ASC, "
    u"DeleteReadVoiceMsgRetEnabled ASC, DeleteReadVoiceMsgRetention ASC, DeleteReadFaxMsgRetEnabled ASC, "
    u"DeleteReadFaxMsgRetention ASC, PersonalVerification ASC, BroadcastCap ASC, LangForCA ASC, "
    u"MaxOutMsgLength ASC, AMISComposeEnabled ASC, SDLAddressEnabled ASC, DNUCap ASC, SendMsgViaDNU ASC, "
    u"MaxInMsgLen ASC, AMISRcvEnabled ASC, RNBusyRetryLimit ASC, RNBusyRetryInterval ASC, RNNoAnswerLimit ASC, "
    u"RNNoAnswerInterval ASC, RNAnsweredLimit ASC, RNAnsweredInterval ASC, ExtCallSenderRPL ASC, DNURPL ASC, "
    u"ExtDialingRPL ASC, RNRPL ASC, AMISRPL ASC, CustRevertRPL ASC, FaxPrintingRPL ASC, DesktopCap ASC, "
    u"FaxCap ASC, BlockCAWhileMailboxIsFull ASC, SpeechRcgPersonalDir ASC, SpeechRcgAllowed ASC, "
    u"RetainCopySndMsg ASC, DfltMsgDeliveryPriority ASC, RecordOrgCAGreetings ASC, FaxResolution ASC, "
    u"RNSuccessCrit ASC, NewMsgNotifOnly ASC, RNPINTerminator ASC, RNTransmit ASC, MaxRNMsgLength ASC, "
    u"RNVoicePager ASC, RNDefCallback ASC, RNCapability ASC, RNTelsetUI ASC, RNRetryLimitBeforeStop ASC, "
    u"SetRevertDNFromTelset ASC, DesktopRPL ASC, TTSCapability ASC, SSLCapability ASC, DesktopPlayback ASC, "
    u"WebPMACap ASC, MsgArchival ASC, CallAnswerStyle ASC, VMStyleID ASC, WirelessEmailMWICap ASC, "
    u"LotusNotesAgent ASC, RememberPswd ASC, CustCoverSheet ASC, BlockVoiceForward ASC, MsgForwardCap ASC, "
    u"ConvertToWav ASC, IncludeMsgHeader ASC, IncludeCoverPage ASC, UseAddressBook ASC, AddressBookPath ASC, "
    u"GWSentFolder ASC)";

// clang-format off
constexpr StepRow kFrom040204Rows[] = {
    /* 1 */ IfPresent(Trigger(u"SetAddressForMbxInsert")),
              Run(u"DROP TRIGGER vorn.QMMBoxUser.SetAddressForMbxInsert", "ERROR: Failed to DROP TRIGGER SetAddressForMbxInsert"),
    /* 2 */ IfAbsent(Trigger(u"SetAddressForMbxInsert")),
              Run(kCreateSetAddressForMbxInsert, "ERROR: Failed to CREATE TRIGGER vorn.QMMBoxUser.SetAddressForMbxInsert"),
    /* 3 */ IfPresent(Query(u"SELECT 1 FROM vorn.QMDirSyncDefSchemaMap WHERE DestAttrib = 'MiddleName'")),
              Run(u"Delete from vorn.QMDirSyncDefSchemaMap where DestAttrib = 'MiddleName'",
                  "ERROR: Failed to Delete from QMDirSyncDefSchemaMap where DestAttrib = 'MiddleName'"),
    /* 4 */ IfPresent(Query(u"SELECT 1 FROM vorn.QMDirSyncSchemaMap WHERE DestAttrib = 'MiddleName'")),
              Run(u"Delete from vorn.QMDirSyncSchemaMap where DestAttrib = 'MiddleName'",
                  "ERROR: Failed to Delete from QMDirSyncSchemaMap where DestAttrib = 'MiddleName'"),
    /* 5 */ IfPresent(Row(u"QMDirSyncServerType", u"TypeID=4")),
              Run(u"Delete from vorn.QMDirSyncServerType WHERE TypeID=4",
                  "ERROR: Failed to Delete from QMDirSyncServerType WHERE TypeID=4"),
              Run(u"INSERT INTO vorn.QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, "
                  u"DefaultTaskFilter, DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN) "
                  u"VALUES (4, 4, 3, '2003', 'Active Directory 2003', 1, "
                  u"'(&(|(objectclass=User)(objectclass=inetOrgPerson))(telephoneNumber=*)(sn=*)(givenName=*))', "
                  u"'inetOrgPerson', 'objectGUID', "
                  u"'(&(|(objectclass=User)(objectclass=inetOrgPerson))(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))', "
                  u"'cn=~u~,cn=Users,~s~')",
                  "ERROR: Failed to Insert into from QMDirSyncServerType WHERE TypeID=4"),
    /* 6 */ IfPresent(Row(u"QMDirSyncServerType", u"TypeID=5")),
              Run(u"Delete from vorn.QMDirSyncServerType WHERE TypeID=5",
                  "ERROR: Failed to Delete from QMDirSyncServerType WHERE TypeID=5"),
              Run(u"INSERT INTO vorn.QMDirSyncServerType (TypeID, Type, LDAPVersion, Subtype, Description, Display, "
                  u"DefaultTaskFilter, DefaultObjectClass, DefaultUniqueKey, DefaultQuickSearch, DefaultDN) "
                  u"VALUES (5, 4, 3, '2000', 'Active Directory 2000', 1, "
                  u"'(&(objectclass=User)(telephoneNumber=*)(sn=*)(givenName=*))', 'User', 'objectGUID', "
                  u"'(&(objectclass=User)(|(telephoneNumber=~v~)(cn=~v~)(sn=~v~)))', 'cn=~u~,cn=Users,~s~')",
                  "ERROR: Failed to Insert into from QMDirSyncServerType WHERE TypeID=5"),
    /* 7 */ IfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=17")),
              Run(SV_LAST_FOUR_DIGITS_MAP(u"17", u"4", u"UserMWIDN"), SV_MAP_ERROR("17")),
    /* 8 */ IfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=18")),
              Run(SV_LAST_FOUR_DIGITS_MAP(u"18", u"4", u"UserExtensionDN"), SV_MAP_ERROR("18")),
    /* 9 */ IfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=19")),
              Run(SV_LAST_FOUR_DIGITS_MAP(u"19", u"4", u"UserCallbackDN"), SV_MAP_ERROR("19")),
    /* 10 */ IfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=20")),
              Run(SV_LAST_FOUR_DIGITS_MAP(u"20", u"5", u"UserMWIDN"), SV_MAP_ERROR("20")),
    /* 11 */ IfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=21")),
              Run(SV_LAST_FOUR_DIGITS_MAP(u"21", u"5", u"UserExtensionDN"), SV_MAP_ERROR("21")),
    /* 12 */ IfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=22")),
              Run(SV_LAST_FOUR_DIGITS_MAP(u"22", u"5", u"UserCallbackDN"), SV_MAP_ERROR("22")),
    /* 13 */ IfPresent(IndexOn(u"QMCOS", u"COSProperty")),
              Run(u"DROP INDEX vorn.QMCOS.COSProperty", "ERROR: Failed to DROP INDEX vorn.QMCOS.COSProperty"),
    /* 14 */ IfAbsent(IndexOn(u"QMCOS", u"COSProperty")),
              Run(kCreateCosPropertyIndex, "ERROR: Failed to CREATE UNIQUE INDEX COSProperty ON vorn.QMCOS"),
};
// clang-format on

#undef SV_LAST_FOUR_DIGITS_MAP
#undef SV_MAP_ERROR

}  // namespace

// Items run in row order, and that order keeps two rebuilds in step. The insert trigger and the
// COSProperty index are dropped when present and then made because absent, so each run leaves them
// with the bodies written here. Types 4 and 5 are deleted and inserted whole, so any value that
// earlier steps set on those rows is replaced; when a type row is absent, nothing is inserted.
// Maps 17 to 22 are added only while their id is missing, so a rerun adds no duplicates. For
// example, SV_LAST_FOUR_DIGITS_MAP(u"17", u"4", u"UserMWIDN") gives VALUES (17, 4, 0, 0,
// 'UserMWIDN', 'telephoneNumber', 'Last 4 digits', 3, '4', 0, '', 0, 0).
constexpr StepTable kUpgradeSchemaFrom040204{"UpgradeSchemaFrom040204", kFrom040204Rows};
// Fourteen guards give fourteen items. Items 5 and 6 each run a delete and then an insert under
// one guard, yet each still counts once. The count must agree with the item numbers in the row
// comments, so adding or removing an item means renumbering those comments and changing this
// number in the same edit.
static_assert(kUpgradeSchemaFrom040204.ItemCount() == 14, "items 1 to 14, as documented");

}  // namespace schemora
