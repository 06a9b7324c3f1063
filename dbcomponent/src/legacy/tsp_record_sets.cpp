/*
 * Defines the column lists and keys of the ten telephony-service-provider record sets.
 * SCHEMORA_TSP_TABLE is expanded once per class. It defines the run-time class and a key array in
 * an anonymous namespace, checks with a static_assert that every key name is among the class's
 * columns, and defines Columns() and Key() to return those arrays. TspRecordSet::CopyMissingRows
 * builds its filter for each source row from Key() and then copies columns. Because of the
 * static_assert, a key naming an unknown column stops the build instead of failing during a
 * migration. The column arrays also set each class's fieldCount through the span's size.
 */
#include "tsp_record_sets.h"

namespace schemora::legacy {

using classlib::RecordSet;

// Each class's run-time class, columns in order, and key; the key is
// checked against the columns when this file compiles.
#define SCHEMORA_TSP_TABLE(name, columns, ...)                                         \
  CLASSLIB_IMPLEMENT_RUNTIME(name, RecordSet)                                          \
  namespace {                                                                          \
  inline constexpr const char16_t* name##Key[] = {__VA_ARGS__};                        \
  static_assert(KeyNamesColumns(columns, name##Key), #name ": the key names a column it lacks"); \
  }                                                                                    \
  std::span<const Column<name>> name::Columns() { return columns; }                    \
  std::span<const char16_t* const> name::Key() { return name##Key; }

namespace {

// clang-format off
inline constexpr Column<Cagentstyle> kAgentStyleColumns[] = {
    Long(u"AgentStyleID", &Cagentstyle::AgentStyleID),
    Long(u"LogStyleID", &Cagentstyle::LogStyleID),
    Long(u"dwTotalSize", &Cagentstyle::dwTotalSize),
    Long(u"dwNeededSize", &Cagentstyle::dwNeededSize),
    Long(u"dwUsedSize", &Cagentstyle::dwUsedSize),
    Long(u"dwAgentHandlerInfoSize", &Cagentstyle::dwAgentHandlerInfoSize),
    Long(u"dwAgentHandlerInfoOffset", &Cagentstyle::dwAgentHandlerInfoOffset),
    Long(u"dwCapsVersion", &Cagentstyle::dwCapsVersion),
    Long(u"dwFeatures", &Cagentstyle::dwFeatures),
    Long(u"dwStates", &Cagentstyle::dwStates),
    Long(u"dwNextStates", &Cagentstyle::dwNextStates),
    Long(u"dwMaxNumGroupEntries", &Cagentstyle::dwMaxNumGroupEntries),
    Long(u"dwAgentStatusMessages", &Cagentstyle::dwAgentStatusMessages),
    Long(u"dwNumAgentExtensionIDs", &Cagentstyle::dwNumAgentExtensionIDs),
    Long(u"dwAgentExtensionIDListSize", &Cagentstyle::dwAgentExtensionIDListSize),
    Long(u"dwAgentExtensionIDListOffset", &Cagentstyle::dwAgentExtensionIDListOffset),
};
// Sixteen entries, all Long, give Cagentstyle a fieldCount of 16. Its key is AgentStyleID alone.
static_assert(std::size(kAgentStyleColumns) == 16);

// The columns mix Long, Text, Int and Bool kinds. Each entry names the member that holds its value
// in the CTN record set.
inline constexpr Column<CTN> kTNColumns[] = {
    Long(u"TNID", &CTN::TNID),
    Long(u"SwitchID", &CTN::SwitchID),
    Text(u"PortAddress", &CTN::PortAddress),
    Text(u"TNName", &CTN::TNName),
    Text(u"PositionID", &CTN::PositionID),
    Int(u"Type", &CTN::Type),
    Bool(u"Acquire", &CTN::Acquire),
    Long(u"Status", &CTN::Status),
    Long(u"ErrorCode", &CTN::ErrorCode),
    Text(u"CreateDate", &CTN::CreateDate),
    Text(u"DeleteDate", &CTN::DeleteDate),
    Long(u"LogStyleID", &CTN::LogStyleID),
    Long(u"PhoneStyleID", &CTN::PhoneStyleID),
    Bool(u"IVR", &CTN::IVR),
    Bool(u"WRLS", &CTN::WRLS),
};
// Fifteen entries give CTN a fieldCount of 15. Its key, TNID, is the first column.
static_assert(std::size(kTNColumns) == 15);

// This is the only list here with a Byte column, Type, which is bound to the ByteField member of
// the same name.
inline constexpr Column<CDN> kDNColumns[] = {
    Long(u"DNID", &CDN::DNID),
    Long(u"SwitchID", &CDN::SwitchID),
    Long(u"SwitchCustomerNumber", &CDN::SwitchCustomerNumber),
    Text(u"FirstName", &CDN::FirstName),
    Text(u"LastName", &CDN::LastName),
    Text(u"DNNumber", &CDN::DNNumber),
    Long(u"DNType", &CDN::DNType),
    Bool(u"Acquire", &CDN::Acquire),
    Long(u"ErrorCode", &CDN::ErrorCode),
    Byte(u"Type", &CDN::Type),
    Int(u"Status", &CDN::Status),
    Text(u"CreateDate", &CDN::CreateDate),
    Text(u"DeleteDate", &CDN::DeleteDate),
    Long(u"LogStyleID", &CDN::LogStyleID),
    Long(u"PhoneStyleID", &CDN::PhoneStyleID),
    Long(u"TNID", &CDN::TNID),
    Long(u"AgentStyleID", &CDN::AgentStyleID),
    Long(u"KeyNumber", &CDN::KeyNumber),
    Bool(u"Controlled", &CDN::Controlled),
    Long(u"CEIL", &CDN::CEIL),
};
// Twenty entries give CDN a fieldCount of 20, the largest of the ten tables.
static_assert(std::size(kDNColumns) == 20);

// The host table is keyed by HostName, a Text column, rather than a numeric ID. A row's copy is
// therefore found by name.
inline constexpr Column<Chost> kHostColumns[] = {
    Text(u"HostName", &Chost::HostName),
    Long(u"LogStyleID", &Chost::LogStyleID),
    Text(u"HostAddress", &Chost::HostAddress),
    Text(u"HostComment", &Chost::HostComment),
    Long(u"HostAddressType", &Chost::HostAddressType),
};
// Five entries give Chost a fieldCount of 5.
static_assert(std::size(kHostColumns) == 5);

// Three Long columns. LogStyleID is both the key here and a column of most other tables.
inline constexpr Column<Clogstyle> kLogStyleColumns[] = {
    Long(u"LogStyleID", &Clogstyle::LogStyleID),
    Long(u"LogStyleDefs1", &Clogstyle::LogStyleDefs1),
    Long(u"LogStyleDefs2", &Clogstyle::LogStyleDefs2),
};
static_assert(std::size(kLogStyleColumns) == 3);

// Keyed by PhoneStyleID. The two log-style IDs in it are ordinary columns, not part of the key.
inline constexpr Column<Cphonestyle> kPhoneStyleColumns[] = {
    Long(u"PhoneStyleID", &Cphonestyle::PhoneStyleID),
    Long(u"LineLogStyleID", &Cphonestyle::LineLogStyleID),
    Long(u"AddressLogStyleID", &Cphonestyle::AddressLogStyleID),
    Long(u"PhoneType", &Cphonestyle::PhoneType),
    Long(u"TerminalType", &Cphonestyle::TerminalType),
    Long(u"KeyType1", &Cphonestyle::KeyType1),
    Long(u"KeyType2", &Cphonestyle::KeyType2),
    Long(u"KeyType3", &Cphonestyle::KeyType3),
};
// Eight entries give Cphonestyle a fieldCount of 8.
static_assert(std::size(kPhoneStyleColumns) == 8);

// Cprovider, like Chost, is keyed by a Text column, ProviderName.
inline constexpr Column<Cprovider> kProviderColumns[] = {
    Text(u"ProviderName", &Cprovider::ProviderName),
    Long(u"LogStyleID", &Cprovider::LogStyleID),
    Text(u"ApplicationName", &Cprovider::ApplicationName),
    Long(u"InitTimeout", &Cprovider::InitTimeout),
    Bool(u"InitBestEffort", &Cprovider::InitBestEffort),
    Long(u"ShutdownTimeout", &Cprovider::ShutdownTimeout),
    Long(u"CommandTimeout", &Cprovider::CommandTimeout),
    Bool(u"ACDProxyStartUp", &Cprovider::ACDProxyStartUp),
    Long(u"TTL", &Cprovider::TTL),
    Long(u"Protocol", &Cprovider::Protocol),
    Long(u"Transport", &Cprovider::Transport),
    Bool(u"IVRMustInit", &Cprovider::IVRMustInit),
};
// Twelve entries give Cprovider a fieldCount of 12.
static_assert(std::size(kProviderColumns) == 12);

// Keyed by SwitchID, the first column. The remaining eight columns are copied but never used to
// find a row.
inline constexpr Column<Cswitch> kSwitchColumns[] = {
    Long(u"SwitchID", &Cswitch::SwitchID),
    Text(u"SwitchAddress", &Cswitch::SwitchAddress),
    Long(u"SwitchType", &Cswitch::SwitchType),
    Long(u"SwitchSubType", &Cswitch::SwitchSubType),
    Text(u"SwitchSerialNum", &Cswitch::SwitchSerialNum),
    Text(u"SwitchRelease", &Cswitch::SwitchRelease),
    Long(u"HostPort", &Cswitch::HostPort),
    Long(u"Package", &Cswitch::Package),
    Long(u"LogStyleID", &Cswitch::LogStyleID),
};
// Nine entries give Cswitch a fieldCount of 9.
static_assert(std::size(kSwitchColumns) == 9);

// This is the only table with a two-column key: SwitchID and SwitchCustomerNumber, the first two
// entries. The static_assert checks both names.
inline constexpr Column<Cswitchcustomer> kSwitchCustomerColumns[] = {
    Long(u"SwitchID", &Cswitchcustomer::SwitchID),
    Long(u"SwitchCustomerNumber", &Cswitchcustomer::SwitchCustomerNumber),
    Long(u"CustID", &Cswitchcustomer::CustID),
    Int(u"ModifyNum", &Cswitchcustomer::ModifyNum),
    Long(u"LogStyleID", &Cswitchcustomer::LogStyleID),
    Bool(u"InboundCall", &Cswitchcustomer::InboundCall),
    Bool(u"OutboundCall", &Cswitchcustomer::OutboundCall),
    Bool(u"EnhancedRoute", &Cswitchcustomer::EnhancedRoute),
    Bool(u"VoiceProc", &Cswitchcustomer::VoiceProc),
};
// Nine entries give Cswitchcustomer a fieldCount of 9.
static_assert(std::size(kSwitchCustomerColumns) == 9);

// Keyed by TreatmentID. SwitchID and SwitchCustomerNumber appear here as plain columns.
inline constexpr Column<Ctreatment> kTreatmentColumns[] = {
    Long(u"TreatmentID", &Ctreatment::TreatmentID),
    Long(u"LogStyleID", &Ctreatment::LogStyleID),
    Long(u"SwitchID", &Ctreatment::SwitchID),
    Long(u"SwitchCustomerNumber", &Ctreatment::SwitchCustomerNumber),
    Int(u"TreatmentType", &Ctreatment::TreatmentType),
    Int(u"RouteNumber", &Ctreatment::RouteNumber),
    Text(u"TreatmentName", &Ctreatment::TreatmentName),
};
// Seven entries give Ctreatment a fieldCount of 7.
static_assert(std::size(kTreatmentColumns) == 7);
// clang-format on

}  // namespace

// Arguments are the class, its column array, then one or more key names. The key names are checked
// against that array's column names at compile time, so a misspelled key fails the build.
SCHEMORA_TSP_TABLE(Cagentstyle, kAgentStyleColumns, u"AgentStyleID")
SCHEMORA_TSP_TABLE(CTN, kTNColumns, u"TNID")
SCHEMORA_TSP_TABLE(CDN, kDNColumns, u"DNID")
SCHEMORA_TSP_TABLE(Chost, kHostColumns, u"HostName")
SCHEMORA_TSP_TABLE(Clogstyle, kLogStyleColumns, u"LogStyleID")
SCHEMORA_TSP_TABLE(Cphonestyle, kPhoneStyleColumns, u"PhoneStyleID")
SCHEMORA_TSP_TABLE(Cprovider, kProviderColumns, u"ProviderName")
SCHEMORA_TSP_TABLE(Cswitch, kSwitchColumns, u"SwitchID")
SCHEMORA_TSP_TABLE(Cswitchcustomer, kSwitchCustomerColumns, u"SwitchID", u"SwitchCustomerNumber")
SCHEMORA_TSP_TABLE(Ctreatment, kTreatmentColumns, u"TreatmentID")

}  // namespace schemora::legacy
