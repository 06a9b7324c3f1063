// The migrations of the older servers' data on the legacy server
// (machines/legacy-02.01.00.05), each run as the install runs it: in its
// own transaction on the install's connection, logged in as the schema
// owner through "sysops", committed when it answers 0 and rolled back
// otherwise. A second run adds nothing.
#include <gtest/gtest.h>

#include <map>

#include "classlib/odbc_connection.h"
#include "legacy_migrations.h"
#include "legacy_server.h"
#include "message_buffer.h"
#include "qmkordaccess.h"
#include "schemora/database_login.h"
#include "sql_helpers.h"
#include "upgrade_ladder.h"
#include "vorntsp.h"
#include "win/files.h"
#include "win/text.h"

namespace {

using schemora::InstallConnection;

// The migrations take no connection argument and read the process-wide InstallConnection slot, so
// the fixture fills that slot with an owner login through the "sysops" DSN and empties it
// afterwards, leaving nothing behind for the next test.
class LegacyMigrations : public ::testing::Test {
 protected:
  LegacyMigrations() {
    auto& install = InstallConnection();
    install.connection = std::make_unique<classlib::OdbcConnection>();
    const auto& owner = kDatabaseLogins[kSchemaOwnerLogin];
    EXPECT_TRUE(install.connection->Open(u"ODBC;DSN=sysops;UID=" + std::u16string(owner.userId) + u";PWD=" +
                                         *DatabaseLoginPassword(kSchemaOwnerLogin)));
    // Records which login row the connection uses, alongside the connection itself, as the install
    // keeps it.
    install.loginRow = kSchemaOwnerLogin;
  }
  ~LegacyMigrations() override {
    // Both fields are reset so that code running after this test finds no install connection and
    // no login row.
    InstallConnection().connection.reset();
    InstallConnection().loginRow = schemora::kNoLoginRow;
  }

  // As the install's upgrade stage runs a migration.
  static int InTransaction(int (*migration)()) {
    // Begins a transaction, runs the migration, then commits on 0 and rolls back on anything else;
    // the migration's code is returned either way, and a failed commit or rollback is only an
    // expectation failure.
    classlib::OdbcConnection& db = *InstallConnection().connection;
    EXPECT_TRUE(db.BeginTransaction());
    int rc = migration();
    EXPECT_TRUE(rc == 0 ? db.Commit() : db.Rollback());
    return rc;
  }
  // Runs SQL on the install connection outside any transaction and ignores the result; it is used
  // to lay rows or faults before a migration runs.
  static void Exec(const std::u16string& sql) { InstallConnection().connection->ExecuteSql(sql); }

  std::string Value(const std::string& sql) const { return server.Database().Value(sql).value_or("<none>"); }
  // Table names are given in lower case and prefixed with "vorn."; keying the map by name lets one
  // comparison check every table, and on failure gtest prints both maps.
  std::map<std::string, std::string> Counts(std::initializer_list<const char*> tables) const {
    std::map<std::string, std::string> counts;
    for (const char* table : tables) counts[table] = Value(std::string("SELECT count(*) FROM vorn.") + table);
    return counts;
  }
  // Only error lines with the Database tag count, because " | E || Database | " is put in front of
  // the text.
  bool Logged(const std::string& text) const {
    for (const auto& line : server.Machine().InstallLogLines())
      if (line.find(" | E || Database | " + text) != std::string::npos) return true;
    return false;
  }

  svtest::LegacyServer server;
};

// The install's upgrade runs the data fix-ups on the live database before
// the migrations: they find on this server what they need.
TEST_F(LegacyMigrations, TheUpgradesFixUpsPassOnTheLegacyDatabase) {
  // Starts empty and is streamed into the failure message, so a fix-up's complaint shows up when
  // the expectation fails.
  char text[schemora::kMessageBufferSize] = "";
  schemora::MessageBuffer message(text);
  int lastFailure = 0;
  EXPECT_TRUE(schemora::RunDataFixUps(schemora::DataFixUpOrder(), "02.01.00.05", *InstallConnection().connection,
                                      message, 0, lastFailure))
      << text;
  // The out parameter must still be 0, so no fix-up in the order reported a failure.
  EXPECT_EQ(lastFailure, 0);
}

// ------------------------------------------------------------ the telephony tables

const std::initializer_list<const char*> kTspTargets = {
    "vxatspagentstyle", "vxatsptn",     "vxatspdn",     "vxatsphost",           "vxatsplogstyle",
    "vxatspphonestyle", "vxatspprovider", "vxatspswitch", "vxatspswitchcustomer", "vxatsptreatment"};

TEST_F(LegacyMigrations, TspTablesCopyTheRowsTheTargetLacksOnce) {
  // A row already in the target, with other values than the source's.
  Exec(u"INSERT INTO vorn.VXATSPHost VALUES ('CTI-MAIN', 9, 'kept', 'already here', 0)");

  ASSERT_EQ(InTransaction(&schemora::MigrateTspTables), 0);
  // After one run: vxatsphost holds 2, the kept row plus one copied host; vxatsptreatment holds 0,
  // because its source table is empty.
  const std::map<std::string, std::string> expected = {
      {"vxatspagentstyle", "2"}, {"vxatsptn", "2"},     {"vxatspdn", "1"},     {"vxatsphost", "2"},
      {"vxatsplogstyle", "2"},   {"vxatspphonestyle", "1"}, {"vxatspprovider", "1"}, {"vxatspswitch", "1"},
      {"vxatspswitchcustomer", "2"}, {"vxatsptreatment", "0"}};
  EXPECT_EQ(Counts(kTspTargets), expected) << "the composite key keeps both customers; the empty table adds none";

  EXPECT_EQ(Value("SELECT LogStyleID || ' ' || HostAddress || ' ' || HostComment FROM vorn.VXATSPHost "
                  "WHERE HostName = 'cti-main'"),
            "9 kept already here")
      << "the row found by its key (compared as the database compares) stays as it was";
  // Values containing apostrophes check that the copy quotes source text correctly in its SQL.
  EXPECT_EQ(Value("SELECT HostName || '|' || LogStyleID || '|' || HostAddress || '|' || HostComment || '|' || "
                  "HostAddressType FROM vorn.VXATSPHost WHERE HostAddressType = 1"),
            "O'Brien's host|1|10.0.0.5|the switch's link|1");
  EXPECT_EQ(Value("SELECT ProviderName || '|' || ApplicationName || '|' || InitBestEffort || '|' || TTL || '|' || "
                  "IVRMustInit FROM vorn.VXATSPProvider"),
            "Kestrune's TSP|vxatsp.exe|1|60|1");
  EXPECT_EQ(Value("SELECT LastName || '|' || Type || '|' || Controlled || '|' || CEIL FROM vorn.VXATSPDN"),
            "O'Hara|200|1|12");
  // -1 and 2147483647, the bounds a signed 32-bit field can reach, must come through the copy
  // unchanged.
  EXPECT_EQ(Value("SELECT string_agg(LogStyleDefs1 || ':' || LogStyleDefs2, ',' ORDER BY LogStyleID) "
                  "FROM vorn.VXATSPLogStyle"),
            "-1:0,255:2147483647");
  EXPECT_EQ(Value("SELECT string_agg(SwitchCustomerNumber || ':' || ModifyNum || InboundCall || OutboundCall || "
                  "EnhancedRoute || VoiceProc, ',' ORDER BY SwitchCustomerNumber) FROM vorn.VXATSPSwitchCustomer"),
            "0:41101,1:21010");
  EXPECT_EQ(Value("SELECT dwCapsVersion || ' ' || dwAgentExtensionIDListOffset FROM vorn.VXATSPAgentStyle "
                  "WHERE AgentStyleID = 1"),
            "65540 80");

  // The second run must find every key again, those with apostrophes as well, so no row is copied
  // twice and the counts stay the same.
  ASSERT_EQ(InTransaction(&schemora::MigrateTspTables), 0) << "every key is found again, apostrophes included";
  EXPECT_EQ(Counts(kTspTargets), expected);
}

TEST_F(LegacyMigrations, ATspFailureAnswersItsCodeAndTheRollBackLeavesNoPartialCopy) {
  // Cutting the fixture script at "CREATE TABLE VXTreatment" drops that table and everything after
  // it, so the migration fails when it reaches the last table.
  std::string sql = svtest::LegacyServer::FixtureFile("tsp/vorn_tsp.sql");
  sql.erase(sql.find("CREATE TABLE VXTreatment"));  // the last table is missing
  std::string error;
  ASSERT_TRUE(vorntsp::BuildTspDataSource(sql, &error)) << error;

  EXPECT_NE(InTransaction(&schemora::MigrateTspTables), 0);
  // Because InTransaction rolls back on the nonzero code, even the tables copied before the
  // failure are empty again.
  for (const auto& [table, count] : Counts(kTspTargets)) EXPECT_EQ(count, "0") << table;
  // "State:" is part of the database error text that the migration logs under E || Database.
  EXPECT_TRUE(Logged("State:")) << "the database error text is logged";
}

// ------------------------------------------------------------ the KORD customer file

TEST_F(LegacyMigrations, TheCustomerProfileHolidaysAndEveryMonitorTypeAreMigratedOnce) {
  ASSERT_EQ(InTransaction(&schemora::MigrateKordCustomerProfile), 0);

  EXPECT_EQ(Value("SELECT CustID || '|' || MaxDeliveryDelay || '|' || MbxPercentFull || '|' || MaxFaxPages || '|' || "
                  "BillingDN || '|' || AttendantDN || '|' || NameSearchPfx || '|' || Lang2Grt || '|' || "
                  "CLIDToTokenize || '|' || LoginTimeout || '|' || TokenizeEveryNthCall || '|' || ModNumber "
                  "FROM vorn.QMCustProf"),
            "1|45|85|40000|5550100|5550000|NS|Bienvenue|5557777|61|5|17")
      << "record 3, its 16-bit values unsigned";
  // The binary mailbox ids are compared as hex through encode, byte for byte.
  EXPECT_EQ(Value("SELECT encode(BdcstMbxId, 'hex') || ' ' || encode(LoopbackMbxID, 'hex') FROM vorn.QMCustProf"),
            "000102030405060708090a0b0c0d0e0f f0e0d0c0b0a090807060504030201000");
  EXPECT_EQ(Value("SELECT CAEM_RPL || '|' || DfltPsswdPfx || '|' || MinPsswdLen || '|' || PsswdExpiry || '|' || "
                  "SessionLoginAttempts || '|' || MntCLIDEndTime || '|' || MntADNEndTime FROM vorn.QMCustProf"),
            "4|12|6|90|5|1020|1040")
      << "record 4 into the same row";
  EXPECT_EQ(Value("SELECT AUIMbxLength || ' ' || ShortMsgLength || ' ' || TTSMaxTextBodySize FROM vorn.QMCustProf"),
            "4 30 4096")
      << "the columns the file does not give keep the table's defaults";

  // Each holiday keeps its own ModNumber from the file, and the apostrophe in "New Year's Day" has
  // to survive the insert.
  EXPECT_EQ(Value("SELECT string_agg(HolidayID || ':' || HolidayName || ':' || HolidayStart || ':' || ModNumber, ',' "
                  "ORDER BY HolidayID) FROM vorn.QMHolidays"),
            "1:New Year's Day:20260101:3,2:Labour Day:20260907:1");
  // CounterID 48 ends at 2, the number of holiday entries in the file.
  EXPECT_EQ(Value("SELECT Counter FROM vorn.QMCounter WHERE CounterID = 48"), "2");
  // Sorted by type and then number: type 2 monitors two numbers, 5551234 is monitored under both
  // types 0 and 2, and type 3's entry is text containing an apostrophe.
  const std::string monitors = "0:5551234,1:5552000,2:5551234,2:5551235,3:O'Neil line";
  const std::string monitorQuery =
      "SELECT string_agg(MonitorType || ':' || MonitorDN, ',' ORDER BY MonitorType, MonitorDN) FROM vorn.QMMonitor "
      "WHERE CustID = 1";
  EXPECT_EQ(Value(monitorQuery), monitors);

  // A second run must leave one profile, two holidays and five monitors, with the same monitor
  // list.
  ASSERT_EQ(InTransaction(&schemora::MigrateKordCustomerProfile), 0);
  EXPECT_EQ(Counts({"qmcustprof", "qmholidays", "qmmonitor"}),
            (std::map<std::string, std::string>{{"qmcustprof", "1"}, {"qmholidays", "2"}, {"qmmonitor", "5"}}))
      << "a second run adds nothing";
  EXPECT_EQ(Value(monitorQuery), monitors);
}

TEST_F(LegacyMigrations, RowsAlreadyThereStayAsTheyAreAndTheCounterStillCountsTheEntries) {
  Exec(u"INSERT INTO vorn.QMCustProf (CustID, BillingDN) VALUES (1, 'mine')");
  Exec(u"INSERT INTO vorn.QMHolidays (CustID, HolidayID, HolidayName) VALUES (1, 2, 'Kept')");

  ASSERT_EQ(InTransaction(&schemora::MigrateKordCustomerProfile), 0);
  // The existing customer row is left whole: BillingDN stays 'mine' and MaxDeliveryDelay is 60,
  // not the file's 45, so the row is skipped rather than merged.
  EXPECT_EQ(Value("SELECT BillingDN || ' ' || MaxDeliveryDelay FROM vorn.QMCustProf"), "mine 60");
  // Holiday 2 keeps the name 'Kept' and only holiday 1 is added, yet CounterID 48 still reads 2,
  // the count of entries rather than the count of rows inserted.
  EXPECT_EQ(Value("SELECT string_agg(HolidayName, ',' ORDER BY HolidayID) FROM vorn.QMHolidays"),
            "New Year's Day,Kept");
  EXPECT_EQ(Value("SELECT Counter FROM vorn.QMCounter WHERE CounterID = 48"), "2");
}

TEST_F(LegacyMigrations, AFailedCounterUpdateIsTheAnswerButTheMonitoredNumbersStillFollow) {
  // With QMCounter renamed away, the counter update fails; the migration is called directly, with
  // no transaction, so the rows it wrote stay and can be counted.
  Exec(u"ALTER TABLE vorn.QMCounter RENAME TO QMCounterGone");
  EXPECT_NE(schemora::MigrateKordCustomerProfile(), 0) << "outside a transaction, to see what went on";
  EXPECT_TRUE(Logged("Error Updating QMCounter for HolidayID"));
  // All three tables are filled even though the answer is nonzero: the failed counter update does
  // not stop the monitor rows that follow it.
  EXPECT_EQ(Counts({"qmcustprof", "qmholidays", "qmmonitor"}),
            (std::map<std::string, std::string>{{"qmcustprof", "1"}, {"qmholidays", "2"}, {"qmmonitor", "5"}}));
}

TEST_F(LegacyMigrations, ACountTheRecordCannotHoldIsRefusedBeforeAnyEntryIsRead) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* line;
  } cases[] = {
      {"holidays: three counted, two held", "record 9 184\n0    u32   2", "record 9 184\n0    u32   3",
       "KORD record 9: a count of 3 entries, room for 2"},
      {"monitors: a count in the billions", "record 6 66                       # MonitorType 1\n0    u32   1",
       "record 6 66\n0    u32   0x7FFFFFF0", "KORD record 6: a count of 2147483632 entries, room for 1"},
      {"monitors: a negative count", "record 7 66                       # MonitorType 3\n0    u32   1",
       "record 7 66\n0    u32   0xFFFFFFFF", "KORD record 7: a count of -1 entries, room for 1"},
  };
  // Each case edits the fixture's description of the customer file, replacing one record's count,
  // writes the file, and runs the migration.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string description = svtest::LegacyServer::FixtureFile("kord/qmsys.txt");
    // The from text must appear exactly as written, including the spacing and the "# MonitorType"
    // comment, or the ASSERT ends the case.
    std::size_t at = description.find(c.from);
    ASSERT_NE(at, std::string::npos);
    description.replace(at, std::string(c.from).size(), c.to);
    server.WriteCustomerFile(description);

    // 0x7FFFFFF0 shows up as 2147483632 and 0xFFFFFFFF as -1 in the logged lines, so the count is
    // read as a signed 32-bit value and checked against the room in its record before any entry is
    // read; the rollback leaves all three tables empty.
    EXPECT_EQ(InTransaction(&schemora::MigrateKordCustomerProfile), QMKORD_E_PAST_END);
    EXPECT_TRUE(Logged(c.line)) << "refused before any entry is read";
    EXPECT_TRUE(Logged("Fail to access KORD, rc=d5b1"));
    EXPECT_EQ(Counts({"qmcustprof", "qmholidays", "qmmonitor"}),
              (std::map<std::string, std::string>{{"qmcustprof", "0"}, {"qmholidays", "0"}, {"qmmonitor", "0"}}));
  }
}

TEST_F(LegacyMigrations, AMissingCustomerFileAnswersTheSystemsCode) {
  // A nonzero return means the customer file at this path was deleted.
  ASSERT_EQ(win::DeleteFileA("D:\\Orvane\\KORD\\_F1\\cust\\cust1\\qmsys"), 1);
  // Without the file the migration answers 2, the system's file-not-found code, and logs the same
  // code as rc=2.
  EXPECT_EQ(InTransaction(&schemora::MigrateKordCustomerProfile), 2) << "file not found";
  EXPECT_TRUE(Logged("Fail to access KORD, rc=2"));
}

}  // namespace
