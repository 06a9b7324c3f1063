// The record sets of the product tables that receive the KORD customer
// profile: each over one fixed table of the product database, with the
// connect string "ODBC;DSN=vorn" when the connection given is not open.
// Their columns are tables in product_record_sets.cpp, in column order.
#pragma once
#include <span>
#include <string>

#include "classlib/odbc_connection.h"
#include "legacy_columns.h"

namespace schemora::legacy {

// A CRTP base: Set is the derived class itself. Set must supply a static Columns() and a kTable
// string, and both are read here through Set:: without an object.
template <class Set>
class ProductRecordSet : public classlib::RecordSet {
 public:
  explicit ProductRecordSet(classlib::OdbcConnection* connection) : RecordSet(connection) {
    // fieldCount is taken from the column list rather than written by hand, so it cannot drift
    // from it. For CQMMonitor it is 3.
    fieldCount = static_cast<int>(Set::Columns().size());
    // Each of these record sets opens as a snapshot unless the caller asks for another type.
    defaultType = snapshot;
  }
  std::u16string GetDefaultConnect() const override { return u"ODBC;DSN=vorn"; }
  // The bracketed table name, such as "[vorn].[QMHolidays]", is returned on its own as the default
  // SQL.
  std::u16string GetDefaultSQL() const override { return Set::kTable; }
  // The downcast is valid only because each Set derives from ProductRecordSet<Set>. The exchange
  // then reaches the derived class's fields.
  void DoFieldExchange(classlib::FieldExchange& fx) override { ExchangeColumns(static_cast<Set&>(*this), fx); }
};

// Each use declares the run-time class, inherits the connection constructor, names the table and
// declares Columns(), which the .cpp defines. It ends inside a public section, so the fields
// declared after it are public.
#define SCHEMORA_PRODUCT_RECORD_SET(name, table)     \
  CLASSLIB_DECLARE_RUNTIME(name)                     \
 public:                                             \
  using ProductRecordSet::ProductRecordSet;          \
  static constexpr const char16_t* kTable = table;   \
  static std::span<const Column<name>> Columns();

class CQMCustProf : public ProductRecordSet<CQMCustProf> {
  // The table name given here becomes kTable and, through GetDefaultSQL, the default SQL.
  SCHEMORA_PRODUCT_RECORD_SET(CQMCustProf, u"[vorn].[QMCustProf]")
  LongField CustID;
  TextField AttendantDN;
  LongField AUIMbxLength;
  BinaryField BdcstMbxId;
  TextField BillingDN;
  LongField CAEM_RPL, CallAnswerTimeout, CallConnectTimeout, CallSenderTimeout;
  TextField CLIDToTokenize;
  LongField CommandTimeout;
  TextField DfltPsswdPfx;
  LongField DigitTimeout, ExtLogin, ExtLoginUntouchable;
  TextField GeneralDeliveryMbxNum;
  LongField IconPromptTone;
  TextField Lang1Grt;
  LongField Lang1GrtRecorded;
  TextField Lang2Grt;
  LongField Lang2GrtRecorded, LoginTimeout, MaxDeliveryDelay, MaxFaxPages, MaxPromptSize, MbxFullWarning,
      MbxLoginAttempts, MbxPercentFull, MinPsswdLen, MntActivities, MntADNEndTime, MntADNStartTime, MntADNThruDial,
      MntAllADNs, MntAllMbxs, MntCLIDEndTime, MntCLIDs, MntCLIDStartTime, MntMbxEndTime, MntMbxLogin,
      MntMbxStartTime, MntMbxThruDial, ModNumber, NameSearch, PrimaryVoiceLang, PromptExtAsUnknown, PsswdEcho,
      PsswdExpiry, PsswdExpiryAlarm, PsswdExpiryAlarmCount, PsswdExpiryCount, PsswdRecycle, PsswdRecycleCount,
      RecordSilenceTimeout, ScreenCall, SecondaryVoiceLang, SessionLoginAttempts, ShortTimeout, TTSDownloadBatchSize,
      TTSMaxNumEmailMsgs, TTSMaxTextBodySize, AlarmFilter;
  TextField AlarmMbxNum;
  LongField LoopbackMbxDefined;
  BinaryField LoopbackMbxID;
  TextField NameSearchPfx, NtwrkBdcstNum;
  LongField ShortMsgLength, Tokenize, TokenizeEveryNthCall;
};

class CQMHolidays : public ProductRecordSet<CQMHolidays> {
  // Every field below must have a matching entry in kHolidayColumns in the .cpp, or the
  // static_assert there fails.
  SCHEMORA_PRODUCT_RECORD_SET(CQMHolidays, u"[vorn].[QMHolidays]")
  LongField CustID, HolidayId, HolidayEnd;
  TextField HolidayName;
  LongField ModNumber, HolidayStart;
};

class CQMMonitor : public ProductRecordSet<CQMMonitor> {
  // CQMMonitor follows the same pattern as the other two sets: CustID first, then its own columns.
  SCHEMORA_PRODUCT_RECORD_SET(CQMMonitor, u"[vorn].[QMMonitor]")
  LongField CustID;
  TextField MonitorDN;
  LongField MonitorType;
};

#undef SCHEMORA_PRODUCT_RECORD_SET

}  // namespace schemora::legacy
