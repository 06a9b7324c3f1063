// MigrateKordCustomerProfile: the customer profile, the holidays and the
// monitored numbers of the KORD customer file into the product database,
// each row only when it is missing.
#include <cstdint>
#include <cstdio>

#include "classlib/database_exception.h"
#include "database_error.h"
#include "install_log.h"
#include "kord_record_layout.h"
#include "legacy_migrations.h"
#include "qmkordaccess.h"
#include "sql_helpers.h"
#include "upgrade_sql.h"
#include "win/text.h"

namespace schemora {

namespace {

using namespace legacy;

constexpr const char16_t* kCustomerFile = u"_F1\\cust\\cust1\\qmsys";
constexpr unsigned long kOpenFlags = QMKORD_OPEN_READ | QMKORD_SHARE_READ;  // 1026

std::u16string Decimal(long long value) { return win::ToWide(std::to_string(value)); }

std::int32_t ReadCount(CQMkordRecordFile& file) {
  std::uint8_t bytes[4];
  file.ulRead(bytes, sizeof bytes);
  return ReadI32(bytes);
}

// A count of entries is read only when the record can hold that many after
// its header: a larger one would read past the record or run for billions
// of entries, so it is refused as a read past the record's end, before any
// entry is read.
void CheckCount(const CQMkordRecordFile& file, std::uint32_t record, std::int32_t count, std::uint32_t header,
                std::uint32_t entrySize) {
  unsigned long size = file.ulRecordSize();
  unsigned long room = size < header ? 0 : (size - header) / entrySize;
  if (count >= 0 && static_cast<unsigned long>(count) <= room) return;
  char line[160];
  std::snprintf(line, sizeof line, "KORD record %u: a count of %d entries, room for %lu", record, count, room);
  LogError(kDatabaseSource, std::string(line));
  throw CQMkordException(QMKORD_E_PAST_END, 0);
}

// Record 3 and record 4 into one new row, unless the customer has one.
std::int32_t MigrateProfile(CQMkordRecordFile& file, classlib::OdbcConnection* db) {
  std::uint8_t profile[kProfileSize], rest[kProfileRestSize];
  file.SeekRecord(kProfileRecord);
  file.ulRead(profile, sizeof profile);
  file.SeekToBegin();
  file.SeekRecord(kProfileRestRecord);
  file.ulRead(rest, sizeof rest);
  std::int32_t custId = ReadI32(profile);

  CQMCustProf set(db);
  set.filter = std::u16string(u"CustID = ") + Decimal(custId);
  set.Open();
  if (set.RecordCount() == 0) {
    set.AddNew();
    DecodeRecord<CQMCustProf>(profile, kProfileFields, set);
    DecodeRecord<CQMCustProf>(rest, kProfileRestFields, set);
    set.Update();
  }
  set.Close();
  return custId;
}

// The holidays of record 9; answers how many entries it holds.
std::int32_t MigrateHolidays(CQMkordRecordFile& file, classlib::OdbcConnection* db) {
  file.SeekToBegin();
  file.SeekRecord(kHolidayRecord);
  std::int32_t count = ReadCount(file);
  file.ulSeek(4, QMKORD_SEEK_CURRENT);
  CheckCount(file, kHolidayRecord, count, kHolidayHeader, kHolidayEntrySize);
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t entry[kHolidayEntrySize];
    file.ulRead(entry, sizeof entry);
    CQMHolidays set(db);
    set.filter = std::u16string(u"CustID = ") + Decimal(ReadI32(entry)) + u" AND HolidayID = " + Decimal(ReadI32(entry + 8));
    set.Open();
    if (set.RecordCount() == 0) {
      set.AddNew();
      DecodeRecord<CQMHolidays>(entry, kHolidayFields, set);
      set.Update();
    }
    set.Close();
  }
  return count;
}

// The monitored numbers of records 5 to 8, each record one monitor type.
void MigrateMonitors(CQMkordRecordFile& file, classlib::OdbcConnection* db, std::int32_t custId) {
  for (const MonitorRecord& m : kMonitorRecords) {
    file.SeekToBegin();
    file.SeekRecord(m.record);
    std::int32_t count = ReadCount(file);
    CheckCount(file, m.record, count, kMonitorHeader, kMonitorEntrySize);
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t entry[kMonitorEntrySize];
      file.ulRead(entry, sizeof entry);
      std::u16string number = ReadUtf16(entry, sizeof entry);
      CQMMonitor set(db);
      set.filter = std::u16string(u"CustID = ") + Decimal(custId) + u" AND MonitorDN = " + SqlString(number) +
                   u" AND MonitorType = " + Decimal(m.monitorType);
      set.Open();
      if (set.RecordCount() == 0) {
        set.AddNew();
        set.CustID = custId;
        set.MonitorDN = number;
        set.MonitorType = m.monitorType;
        set.Update();
      }
      set.Close();
    }
  }
}

}  // namespace

int MigrateKordCustomerProfile() {
  classlib::OdbcConnection* db = InstallConnection().connection.get();
  int result = 0;
  try {
    CQMkordRecordFile file(nullptr);  // closed by its destructor on every path
    file.bOpen(kCustomerFile, kOpenFlags, nullptr);
    std::int32_t custId = MigrateProfile(file, db);
    std::int32_t holidays = MigrateHolidays(file, db);
    if (int rc = ExecSql(std::u16string(u"UPDATE QMCounter SET Counter = ") + Decimal(holidays) + u" WHERE CounterID = 48");
        rc != 0) {
      LogError(kDatabaseSource, std::string("Error Updating QMCounter for HolidayID"));
      result = rc;
    }
    MigrateMonitors(file, db, custId);
    file.Close();
    return result;
  } catch (const classlib::DatabaseException& e) {
    LogError(kDatabaseSource, DatabaseErrorText(e));
    return e.ReturnCode();
  } catch (const CQMkordException& e) {
    long code = e.GetErrorCode() == QMKORD_E_SYSTEM ? e.GetSecondCode() : e.GetErrorCode();
    char line[64];
    std::snprintf(line, sizeof line, "Fail to access KORD, rc=%lx", static_cast<unsigned long>(code));
    LogError(kDatabaseSource, std::string(line));
    return static_cast<int>(code);
  }
}

}  // namespace schemora
