// The record sets of the telephony-service-provider tables. Each is used
// twice: over the legacy table of the "vorn_tsp" data source, and over its
// copy in the product database, which CopyMissingRows fills with the rows
// it lacks:
//
//   Chost source(&tsp, u"vorn_tsp", u"VXHost");
//   Chost target(installConnection, u"sysops", u"vorn.VXATSPHost");
//   target.CopyMissingRows(source);
//
// A class's columns are its table (tsp_record_sets.cpp), in column order;
// its key names the columns that find a row's copy. The table is the
// default SQL, "ODBC;DSN=<data source>" the default connect (used only when
// the connection given is not open).
#pragma once
#include <span>
#include <string>

#include "classlib/odbc_connection.h"
#include "legacy_columns.h"

namespace schemora::legacy {

template <class Set>
class TspRecordSet : public classlib::RecordSet {
 public:
  TspRecordSet(classlib::OdbcConnection* connection, std::u16string dataSource, std::u16string table)
      : RecordSet(connection), dataSourceName(std::move(dataSource)), tableName(std::move(table)) {
    fieldCount = static_cast<int>(Set::Columns().size());
    defaultType = snapshot;
  }

  std::u16string GetDefaultConnect() const override { return u"ODBC;DSN=" + dataSourceName; }
  std::u16string GetDefaultSQL() const override { return tableName; }
  void DoFieldExchange(classlib::FieldExchange& fx) override { ExchangeColumns(Self(), fx); }

  // Adds to this (the target) every row of `source` whose key it lacks;
  // rows already there stay as they are. Database errors raise
  // classlib::DatabaseException.
  void CopyMissingRows(Set& source) {
    Open();
    source.Open();
    while (!source.IsEof()) {
      filter = KeyFilter(source, Set::Key());
      Requery();
      if (RecordCount() == 0) {
        AddNew();
        CopyColumns(Self(), source);
        Update();
      }
      source.MoveNext();
    }
    source.Close();
    Close();
  }

  std::u16string dataSourceName;
  std::u16string tableName;

 private:
  Set& Self() { return static_cast<Set&>(*this); }
};

// Declares a copy class: its run-time class, its constructor, its column
// table and its key (both defined in tsp_record_sets.cpp).
#define SCHEMORA_TSP_RECORD_SET(name)                                                         \
  CLASSLIB_DECLARE_RUNTIME(name)                                                              \
 public:                                                                                      \
  using TspRecordSet::TspRecordSet;                                                           \
  static std::span<const Column<name>> Columns();                                             \
  static std::span<const char16_t* const> Key();

class Cagentstyle : public TspRecordSet<Cagentstyle> {
  SCHEMORA_TSP_RECORD_SET(Cagentstyle)
  LongField AgentStyleID, LogStyleID, dwTotalSize, dwNeededSize, dwUsedSize, dwAgentHandlerInfoSize,
      dwAgentHandlerInfoOffset, dwCapsVersion, dwFeatures, dwStates, dwNextStates, dwMaxNumGroupEntries,
      dwAgentStatusMessages, dwNumAgentExtensionIDs, dwAgentExtensionIDListSize, dwAgentExtensionIDListOffset;
};

class CTN : public TspRecordSet<CTN> {
  SCHEMORA_TSP_RECORD_SET(CTN)
  LongField TNID, SwitchID;
  TextField PortAddress, TNName, PositionID;
  LongField Type, Acquire, Status, ErrorCode;
  TextField CreateDate, DeleteDate;
  LongField LogStyleID, PhoneStyleID, IVR, WRLS;
};

class CDN : public TspRecordSet<CDN> {
  SCHEMORA_TSP_RECORD_SET(CDN)
  LongField DNID, SwitchID, SwitchCustomerNumber;
  TextField FirstName, LastName, DNNumber;
  LongField DNType, Acquire, ErrorCode;
  ByteField Type;
  LongField Status;
  TextField CreateDate, DeleteDate;
  LongField LogStyleID, PhoneStyleID, TNID, AgentStyleID, KeyNumber, Controlled, CEIL;
};

class Chost : public TspRecordSet<Chost> {
  SCHEMORA_TSP_RECORD_SET(Chost)
  TextField HostName;
  LongField LogStyleID;
  TextField HostAddress, HostComment;
  LongField HostAddressType;
};

class Clogstyle : public TspRecordSet<Clogstyle> {
  SCHEMORA_TSP_RECORD_SET(Clogstyle)
  LongField LogStyleID, LogStyleDefs1, LogStyleDefs2;
};

class Cphonestyle : public TspRecordSet<Cphonestyle> {
  SCHEMORA_TSP_RECORD_SET(Cphonestyle)
  LongField PhoneStyleID, LineLogStyleID, AddressLogStyleID, PhoneType, TerminalType, KeyType1, KeyType2, KeyType3;
};

class Cprovider : public TspRecordSet<Cprovider> {
  SCHEMORA_TSP_RECORD_SET(Cprovider)
  TextField ProviderName;
  LongField LogStyleID;
  TextField ApplicationName;
  LongField InitTimeout, InitBestEffort, ShutdownTimeout, CommandTimeout, ACDProxyStartUp, TTL, Protocol, Transport,
      IVRMustInit;
};

class Cswitch : public TspRecordSet<Cswitch> {
  SCHEMORA_TSP_RECORD_SET(Cswitch)
  LongField SwitchID;
  TextField SwitchAddress;
  LongField SwitchType, SwitchSubType;
  TextField SwitchSerialNum, SwitchRelease;
  LongField HostPort, Package, LogStyleID;
};

class Cswitchcustomer : public TspRecordSet<Cswitchcustomer> {
  SCHEMORA_TSP_RECORD_SET(Cswitchcustomer)
  LongField SwitchID, SwitchCustomerNumber, CustID, ModifyNum, LogStyleID, InboundCall, OutboundCall, EnhancedRoute,
      VoiceProc;
};

class Ctreatment : public TspRecordSet<Ctreatment> {
  SCHEMORA_TSP_RECORD_SET(Ctreatment)
  LongField TreatmentID, LogStyleID, SwitchID, SwitchCustomerNumber, TreatmentType, RouteNumber;
  TextField TreatmentName;
};

#undef SCHEMORA_TSP_RECORD_SET

}  // namespace schemora::legacy
