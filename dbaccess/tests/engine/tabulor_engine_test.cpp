// tabulor against the real engine through the engine's ODBC driver, on the
// demo server: data-source detection, logins, statements and their flags,
// error mapping, password changes and the size estimate. No password may
// show in any print, event, debug line or server log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sql.h>
#include <sqlext.h>
#undef BOOL

#include "demo_server_fixture.h"
#include "tabulor.h"
#include "test_engine.h"
#include "test_machine.h"
#include "vxflt_record.h"
#include "vxsm_record.h"
#include "win/fault.h"
#include "win/text.h"

namespace {

using svtest::TestDatabase;
using svtest::TestEngine;

class EngineTest : public tabulor_test::DemoServerTest {
 protected:
  void SetUp() override {
    TestEngine::Get().Attach(*machine_);
    ASSERT_EQ(VXdb_SetLogin(u"zeph", DbaUser().c_str(), DbaPassword().c_str()), 0);
  }

  static std::string Root() { return machine_->Root(); }

  // Everything the library and the engine wrote where a person could read
  // it: the events, the debug prints and the server's log.
  static std::string Recorded() {
    std::string all;
    for (const auto& e : vxflt::ReadRecordedEvents(Root())) all += e.line + "\n";
    for (const auto& p : vxsm::ReadRecordedPrints(Root())) all += p.text + "\n";
    std::filesystem::path log =
        std::filesystem::path(TestEngine::Get().SocketDir()).parent_path() / "server.log";
    EXPECT_TRUE(std::filesystem::exists(log)) << log;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return all + text.str();
  }
  static std::size_t EventCount() { return vxflt::ReadRecordedEvents(Root()).size(); }

  // A connection with autocommit off and a statement, as the exports use them.
  struct Session {
    void* dbc = nullptr;
    void* stmt = nullptr;
    int rc = 0;
    Session() { rc = VXdb_DatabaseInit(&dbc, &stmt, 0); }
    ~Session() { VXdb_DatabaseCleanUp(nullptr, &dbc, &stmt); }
    int Run(const char16_t* sql, int flags = 0) { return VXdb_ExecuteSQL(dbc, stmt, sql, flags); }
  };
};

TEST_F(EngineTest, DemoServerDataSourceIsOfTheSqlAnywhereFamily) {
  EXPECT_EQ(VXdb_GetDatabaseType(), 0) << "the demo's \"vorn\" uses Adaptive Server Anywhere 7.0";
  void* env = nullptr;
  VXdb_GetHenv(&env);
  EXPECT_NE(env, nullptr);
}

TEST_F(EngineTest, AProcessGivenOnlyItsMachineReadsTheMachinesOdbcFilesAndName) {
  // Started as the system's programs are: SV_MACHINE, nothing of unixODBC,
  // and the host's own computer name.
  std::string command = "env -u ODBCSYSINI -u ODBCINI COMPUTERNAME=HOSTBOX SV_MACHINE='" + Root() + "' '" +
                        svtest::BuildDir() + "/bin/database_type_probe'";
  FILE* probe = ::popen(command.c_str(), "r");
  ASSERT_NE(probe, nullptr);
  char line[4096] = {};
  std::string out = std::fgets(line, sizeof line, probe) ? line : "";
  EXPECT_EQ(::pclose(probe), 0);
  EXPECT_EQ(out, "0 " + Root() + " SVDEMO01\n") << "the demo's data source vorn and name, not the host's";
}

TEST_F(EngineTest, LoginWithTheStoredLoginAndAWrongPassword) {
  TestDatabase db(*machine_);
  void* dbc = nullptr;
  ASSERT_EQ(VXdb_Login(u"vorn", u"zeph", nullptr, &dbc), 0);
  ASSERT_NE(dbc, nullptr);
  EXPECT_EQ(VXdb_DatabaseCleanUp(nullptr, &dbc, nullptr), 0);
  EXPECT_EQ(dbc, nullptr);

  ASSERT_EQ(VXdb_SetLogin(u"wrong", u"dba", u"Not-The-Pass-7"), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_Login(u"vorn", u"wrong", nullptr, &dbc), VXDB_ERR_LOGON);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dbc, nullptr);
  EXPECT_NE(out.find("Unable to logon as user id for vorn, User: dba\n"), std::string::npos);
  bool logonEvent = false;
  for (const auto& e : vxflt::ReadRecordedEvents(Root()))
    logonEvent = logonEvent || (e.id == 41405 && e.text == "vorn, User: dba");
  EXPECT_TRUE(logonEvent);
  EXPECT_EQ((out + err + Recorded()).find("Not-The-Pass-7"), std::string::npos);
}

TEST_F(EngineTest, StatementFlagsRowCountsAndCursors) {
  TestDatabase db(*machine_);
  Session s;
  ASSERT_EQ(s.rc, 0);
  ASSERT_EQ(s.Run(u"CREATE TABLE counters (id integer PRIMARY KEY, n integer)", 1), 0);
  ASSERT_EQ(s.Run(u"INSERT INTO counters VALUES (1, 10)"), 0);
  EXPECT_EQ(db.Value("SELECT n FROM counters WHERE id = 1"), "10") << "flag 0 commits";

  // An UPDATE that touches no row.
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.Run(u"UPDATE counters SET n = 0 WHERE id = 99"), VXDB_ERR_NO_DATA);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No data found for SQL statement: UPDATE counters SET n = 0 WHERE id = 99\n");
  EXPECT_EQ(s.Run(u"UPDATE counters SET n = 0 WHERE id = 99", VXDB_EXEC_NO_ROW_CHECK), 0);

  // Flag 2 leaves the transaction open: a rollback undoes it.
  ASSERT_EQ(s.Run(u"UPDATE counters SET n = 11 WHERE id = 1", VXDB_EXEC_NO_COMMIT), 0);
  EXPECT_EQ(VXdb_StatementCleanUp(s.dbc, &s.stmt), 0);
  EXPECT_EQ(db.Value("SELECT n FROM counters WHERE id = 1"), "10");
  ASSERT_EQ(VXdb_ExecuteSQL(s.dbc, nullptr, u"x", 0), VXDB_ERR_EXECUTE) << "no statement any more";

  void* dbc = s.dbc;
  s.dbc = nullptr;
  ASSERT_EQ(VXdb_DatabaseCleanUp(nullptr, &dbc, nullptr), 0);
  Session t;
  ASSERT_EQ(t.rc, 0);
  // Flags 3: neither a row count check nor a commit.
  ASSERT_EQ(t.Run(u"UPDATE counters SET n = 12 WHERE id = 99", 3), 0);
  ASSERT_EQ(t.Run(u"INSERT INTO counters VALUES (2, 20)", 3), 0);
  EXPECT_EQ(db.Value("SELECT count(*) FROM counters"), "1");

  // Flag 4 keeps the cursor: the next statement on the handle then fails.
  ASSERT_EQ(t.Run(u"SELECT n FROM counters", VXDB_EXEC_NO_ROW_CHECK | VXDB_EXEC_KEEP_CURSOR), 0);
  EXPECT_EQ(t.Run(u"SELECT n FROM counters", VXDB_EXEC_NO_ROW_CHECK), VXDB_ERR_EXECUTE);
  EXPECT_EQ(t.Run(u"SELECT n FROM counters", VXDB_EXEC_NO_ROW_CHECK), 0) << "closed without flag 4";
}

TEST_F(EngineTest, FailedStatementIsReportedAndItsErrorMapped) {
  TestDatabase db(*machine_);
  Session s;
  ASSERT_EQ(s.rc, 0);
  ASSERT_EQ(s.Run(u"CREATE TABLE keyed (id integer PRIMARY KEY)", 1), 0);
  ASSERT_EQ(s.Run(u"INSERT INTO keyed VALUES (1)"), 0);

  std::size_t before = EventCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.Run(u"INSERT INTO keyed VALUES (1)"), VXDB_ERR_EXECUTE);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Unable to execute SQL statement: INSERT INTO keyed VALUES (1)\n"),
            std::string::npos);
  auto events = vxflt::ReadRecordedEvents(Root());
  ASSERT_GE(events.size(), before + 2);
  EXPECT_EQ(events[before].id, 41415u);
  EXPECT_EQ(events[before].detail, SQL_ERROR);
  EXPECT_EQ(events[before + 1].id, 41414u);
  EXPECT_EQ(events[before + 1].text.substr(0, 7), "23000: ");

  // The same failure straight through the driver, mapped by the mapper: the
  // engine's native code of a unique key is -193, which maps to 41424.
  ASSERT_EQ(s.Run(u"ROLLBACK", VXDB_EXEC_NO_ROW_CHECK | VXDB_EXEC_NO_COMMIT), 0);
  std::u16string duplicate = u"INSERT INTO keyed VALUES (1)";
  SQLRETURN failed = SQLExecDirectW(s.stmt, reinterpret_cast<SQLWCHAR*>(duplicate.data()), SQL_NTS);
  ASSERT_EQ(failed, SQL_ERROR);
  int code = failed;
  char16_t state[6] = {};
  std::int32_t native = 0;
  char16_t message[256] = {};
  short length = 0;
  void* env = nullptr;
  VXdb_GetHenv(&env);
  EXPECT_EQ(VXdb_GetDBErr(&code, env, s.dbc, s.stmt, state, &native, message, 256, &length,
                          u"engine_test.cpp", 1, 1),
            0);
  EXPECT_EQ(native, -193);
  EXPECT_EQ(std::u16string(state), u"23000");
  EXPECT_EQ(code, VXDB_ERR_MAPPED_41424);
  EXPECT_GT(length, 0);
}

TEST_F(EngineTest, PasswordChangeKeepsServerAndStoreInStep) {
  TestDatabase db(*machine_);
  std::u16string user = win::FromUtf8("pw_" + db.Name().substr(0, 40));
  {
    Session dba;
    ASSERT_EQ(dba.rc, 0);
    std::u16string grant = u"GRANT CONNECT TO " + user + u" IDENTIFIED BY 'Old-Pass-1'";
    ASSERT_EQ(dba.Run(grant.c_str(), VXDB_EXEC_NO_ROW_CHECK), 0);
  }
  ASSERT_EQ(VXdb_SetLogin(u"pwkey", user.c_str(), u"Old-Pass-1"), 0);
  ASSERT_EQ(VXdb_SetLogin(u"oldkey", user.c_str(), u"Old-Pass-1"), 0);

  // A quote in the new password goes doubled into the statement and is
  // stored as it is.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(VXdb_ChangePassword(u"pwkey", u"New'Pass-2"), 0);
  std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  char16_t storedUser[kStoredLoginChars], storedPassword[kStoredLoginChars];
  ASSERT_EQ(VXdb_GetLogin(u"pwkey", storedUser, storedPassword), 0);
  EXPECT_EQ(std::u16string(storedPassword), u"New'Pass-2");
  void* dbc = nullptr;
  EXPECT_EQ(VXdb_Login(u"vorn", u"pwkey", nullptr, &dbc), 0) << "the server has the new password";
  VXdb_DatabaseCleanUp(nullptr, &dbc, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(VXdb_Login(u"vorn", u"oldkey", nullptr, &dbc), VXDB_ERR_LOGON);
  printed += testing::internal::GetCapturedStdout();

  // The store of the next change fails: the server is changed back.
  win::fault::SetFault("RegSetValueEx", 5, 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_ChangePassword(u"pwkey", u"Third-Pass-3"), 5);
  std::string failedOut = testing::internal::GetCapturedStdout();
  printed += failedOut + testing::internal::GetCapturedStderr();
  EXPECT_NE(failedOut.find("Unable to set info for user pwkey, er=5\n"), std::string::npos);
  EXPECT_EQ(VXdb_Login(u"vorn", u"pwkey", nullptr, &dbc), 0) << "stored and server password agree";
  VXdb_DatabaseCleanUp(nullptr, &dbc, nullptr);

  // An empty password would leave the login without one, locked out: refused
  // before the server or the store is touched.
  EXPECT_EQ(VXdb_ChangePassword(u"pwkey", u""), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_Login(u"vorn", u"pwkey", nullptr, &dbc), 0) << "the password is unchanged";
  VXdb_DatabaseCleanUp(nullptr, &dbc, nullptr);
  ASSERT_EQ(VXdb_GetLogin(u"pwkey", storedUser, storedPassword), 0);
  EXPECT_EQ(std::u16string(storedPassword), u"New'Pass-2");

  for (const char* secret : {"Old-Pass-1", "New'Pass-2", "New''Pass-2", "Third-Pass-3"})
    EXPECT_EQ((printed + Recorded()).find(secret), std::string::npos) << secret;
}

TEST_F(EngineTest, ByteSizeEstimateFromTheCatalog) {
  TestDatabase db(*machine_);
  db.Exec("CREATE TABLE vorn.sized (a integer, b char(20))");
  db.Exec("INSERT INTO vorn.sized SELECT g, 'x' FROM generate_series(1, 10) g");
  db.Exec("CREATE TABLE vorn.empty (c char(50))");
  int bytes = -1;
  ASSERT_EQ(VXdb_GetDBByteSize(&bytes), 0);
  EXPECT_EQ(bytes, 10 * (4 + 20));
}

TEST_F(EngineTest, ConnectionTextAndDriverOfTheProductDataSource) {
  TestDatabase db(*machine_);
  // The demo's computer name SVDEMO01, from its registry, resolves; the host's does not count.
  ::setenv("COMPUTERNAME", "HOSTBOX", 1);
  char16_t description[64], connection[256];
  int descriptionLength = 64, connectionLength = 256;
  int rc = VXdb_GetDataSourceInfo(u"vorn", &descriptionLength, description, &connectionLength,
                                  connection);
  ::unsetenv("COMPUTERNAME");
  ASSERT_EQ(rc, 0);
  const std::u16string expected = u"CommLinks=TCPIP{ServerPort=1498;DOBROADCAST=NO;HOST=127.0.0.1}|ENG=" +
                                  win::FromUtf8(TestEngine::kEngineName);
  EXPECT_EQ(std::u16string(connection), expected);
  EXPECT_EQ(connectionLength, static_cast<int>(expected.size()));
  EXPECT_EQ(std::u16string(description), u"Adaptive Server Anywhere 7.0");
  EXPECT_EQ(descriptionLength, 28);
}

}  // namespace
