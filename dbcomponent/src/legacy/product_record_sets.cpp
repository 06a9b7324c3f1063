/*
 * Binds the three product record sets to their columns. Each array pairs a column name and column
 * kind (Long, Text, Int, Binary) with the member that holds its value. Each class's Columns()
 * returns its array as a span. ProductRecordSet's constructor sets fieldCount from that span's
 * size, so the array length is the number of fields the record set reports. A static_assert fixes
 * each array's length at compile time, so adding or removing an entry also means changing its
 * count.
 */
#include "product_record_sets.h"

namespace schemora::legacy {

using classlib::RecordSet;
// Defines each class's run-time class with RecordSet as its base, matching the
// CLASSLIB_DECLARE_RUNTIME that the header's macro puts in each class.
CLASSLIB_IMPLEMENT_RUNTIME(CQMCustProf, RecordSet)
CLASSLIB_IMPLEMENT_RUNTIME(CQMHolidays, RecordSet)
CLASSLIB_IMPLEMENT_RUNTIME(CQMMonitor, RecordSet)

namespace {

// clang-format off
inline constexpr Column<CQMCustProf> kCustProfColumns[] = {
    Long(u"CustID", &CQMCustProf::CustID),
    Text(u"AttendantDN", &CQMCustProf::AttendantDN),
    Int(u"AUIMbxLength", &CQMCustProf::AUIMbxLength),
    Binary(u"BdcstMbxId", &CQMCustProf::BdcstMbxId),
    Text(u"BillingDN", &CQMCustProf::BillingDN),
    Long(u"CAEM_RPL", &CQMCustProf::CAEM_RPL),
    Int(u"CallAnswerTimeout", &CQMCustProf::CallAnswerTimeout),
    Int(u"CallConnectTimeout", &CQMCustProf::CallConnectTimeout),
    Int(u"CallSenderTimeout", &CQMCustProf::CallSenderTimeout),
    Text(u"CLIDToTokenize", &CQMCustProf::CLIDToTokenize),
    Int(u"CommandTimeout", &CQMCustProf::CommandTimeout),
    Text(u"DfltPsswdPfx", &CQMCustProf::DfltPsswdPfx),
    Int(u"DigitTimeout", &CQMCustProf::DigitTimeout),
    Int(u"ExtLogin", &CQMCustProf::ExtLogin),
    Int(u"ExtLoginUntouchable", &CQMCustProf::ExtLoginUntouchable),
    Text(u"GeneralDeliveryMbxNum", &CQMCustProf::GeneralDeliveryMbxNum),
    Int(u"IconPromptTone", &CQMCustProf::IconPromptTone),
    Text(u"Lang1Grt", &CQMCustProf::Lang1Grt),
    Int(u"Lang1GrtRecorded", &CQMCustProf::Lang1GrtRecorded),
    Text(u"Lang2Grt", &CQMCustProf::Lang2Grt),
    Int(u"Lang2GrtRecorded", &CQMCustProf::Lang2GrtRecorded),
    Int(u"LoginTimeout", &CQMCustProf::LoginTimeout),
    Int(u"MaxDeliveryDelay", &CQMCustProf::MaxDeliveryDelay),
    Int(u"MaxFaxPages", &CQMCustProf::MaxFaxPages),
    Long(u"MaxPromptSize", &CQMCustProf::MaxPromptSize),
    Int(u"MbxFullWarning", &CQMCustProf::MbxFullWarning),
    Int(u"MbxLoginAttempts", &CQMCustProf::MbxLoginAttempts),
    Int(u"MbxPercentFull", &CQMCustProf::MbxPercentFull),
    Int(u"MinPsswdLen", &CQMCustProf::MinPsswdLen),
    Int(u"MntActivities", &CQMCustProf::MntActivities),
    Long(u"MntADNEndTime", &CQMCustProf::MntADNEndTime),
    Long(u"MntADNStartTime", &CQMCustProf::MntADNStartTime),
    Int(u"MntADNThruDial", &CQMCustProf::MntADNThruDial),
    Int(u"MntAllADNs", &CQMCustProf::MntAllADNs),
    Int(u"MntAllMbxs", &CQMCustProf::MntAllMbxs),
    Long(u"MntCLIDEndTime", &CQMCustProf::MntCLIDEndTime),
    Int(u"MntCLIDs", &CQMCustProf::MntCLIDs),
    Long(u"MntCLIDStartTime", &CQMCustProf::MntCLIDStartTime),
    Long(u"MntMbxEndTime", &CQMCustProf::MntMbxEndTime),
    Int(u"MntMbxLogin", &CQMCustProf::MntMbxLogin),
    Long(u"MntMbxStartTime", &CQMCustProf::MntMbxStartTime),
    Int(u"MntMbxThruDial", &CQMCustProf::MntMbxThruDial),
    Long(u"ModNumber", &CQMCustProf::ModNumber),
    Int(u"NameSearch", &CQMCustProf::NameSearch),
    Long(u"PrimaryVoiceLang", &CQMCustProf::PrimaryVoiceLang),
    Int(u"PromptExtAsUnknown", &CQMCustProf::PromptExtAsUnknown),
    Int(u"PsswdEcho", &CQMCustProf::PsswdEcho),
    Int(u"PsswdExpiry", &CQMCustProf::PsswdExpiry),
    Int(u"PsswdExpiryAlarm", &CQMCustProf::PsswdExpiryAlarm),
    Int(u"PsswdExpiryAlarmCount", &CQMCustProf::PsswdExpiryAlarmCount),
    Int(u"PsswdExpiryCount", &CQMCustProf::PsswdExpiryCount),
    Int(u"PsswdRecycle", &CQMCustProf::PsswdRecycle),
    Int(u"PsswdRecycleCount", &CQMCustProf::PsswdRecycleCount),
    Int(u"RecordSilenceTimeout", &CQMCustProf::RecordSilenceTimeout),
    Int(u"ScreenCall", &CQMCustProf::ScreenCall),
    Long(u"SecondaryVoiceLang", &CQMCustProf::SecondaryVoiceLang),
    Int(u"SessionLoginAttempts", &CQMCustProf::SessionLoginAttempts),
    Int(u"ShortTimeout", &CQMCustProf::ShortTimeout),
    Int(u"TTSDownloadBatchSize", &CQMCustProf::TTSDownloadBatchSize),
    Int(u"TTSMaxNumEmailMsgs", &CQMCustProf::TTSMaxNumEmailMsgs),
    Int(u"TTSMaxTextBodySize", &CQMCustProf::TTSMaxTextBodySize),
    Long(u"AlarmFilter", &CQMCustProf::AlarmFilter),
    Text(u"AlarmMbxNum", &CQMCustProf::AlarmMbxNum),
    Int(u"LoopbackMbxDefined", &CQMCustProf::LoopbackMbxDefined),
    Binary(u"LoopbackMbxID", &CQMCustProf::LoopbackMbxID),
    Text(u"NameSearchPfx", &CQMCustProf::NameSearchPfx),
    Text(u"NtwrkBdcstNum", &CQMCustProf::NtwrkBdcstNum),
    Long(u"ShortMsgLength", &CQMCustProf::ShortMsgLength),
    Int(u"Tokenize", &CQMCustProf::Tokenize),
    Int(u"TokenizeEveryNthCall", &CQMCustProf::TokenizeEveryNthCall),
};
// The check runs at compile time, so a column added to or dropped from the list fails the build
// until this count is changed. With 70 entries, CQMCustProf's fieldCount is 70.
static_assert(std::size(kCustProfColumns) == 70);

// The entries follow the members' declaration order in the header, with HolidayEnd listed before
// HolidayStart. Keep this order when editing the list.
inline constexpr Column<CQMHolidays> kHolidayColumns[] = {
    Long(u"CustID", &CQMHolidays::CustID),
    Long(u"HolidayId", &CQMHolidays::HolidayId),
    Long(u"HolidayEnd", &CQMHolidays::HolidayEnd),
    Text(u"HolidayName", &CQMHolidays::HolidayName),
    Long(u"ModNumber", &CQMHolidays::ModNumber),
    Long(u"HolidayStart", &CQMHolidays::HolidayStart),
};
// Six entries give CQMHolidays a fieldCount of 6.
static_assert(std::size(kHolidayColumns) == 6);

// This is the smallest of the three lists: a customer ID, one text column and one numeric column.
inline constexpr Column<CQMMonitor> kMonitorColumns[] = {
    Long(u"CustID", &CQMMonitor::CustID),
    Text(u"MonitorDN", &CQMMonitor::MonitorDN),
    Long(u"MonitorType", &CQMMonitor::MonitorType),
};
// Three entries give CQMMonitor a fieldCount of 3.
static_assert(std::size(kMonitorColumns) == 3);
// clang-format on

}  // namespace

// The array converts to a span over all its elements. It has static storage, so the span returned
// stays valid for the life of the program and is never copied.
std::span<const Column<CQMCustProf>> CQMCustProf::Columns() { return kCustProfColumns; }
// Returns all six holiday columns. Its length is what the constructor stores in fieldCount.
std::span<const Column<CQMHolidays>> CQMHolidays::Columns() { return kHolidayColumns; }
// Returns all three monitor columns, in the order the array lists them.
std::span<const Column<CQMMonitor>> CQMMonitor::Columns() { return kMonitorColumns; }

}  // namespace schemora::legacy
