// Failures of logins, set-up, statements and clean-ups that a real engine
// cannot be made to give (option, commit and free failures, the order in
// which clean-up failures win, the other database type's statements), over
// the scripted ODBC fake.
#include <string>

#include "tabulor_fixture.h"

namespace {

using namespace tabulor_test;

class ConnectionFakeTest : public FakeOdbcTest {
 protected:
  // The password holds a quote, so every statement that carries it must double it.
  void SetUp() override { ASSERT_EQ(VXdb_SetLogin(u"zeph", u"vxadmin", u"s3cr'et"), 0); }
};

// Each case scripts SQL_ERROR for the listed calls in clean-up order. The answer is the code of
// the last step that failed, not the first.
TEST_F(ConnectionFakeTest, CleanUpAnswersTheLastFailure) {
  struct Case {
    std::vector<const char*> failing;
    int result;
  } cases[] = {
      {{}, 0},
      {{"Rollback"}, 41408},
      {{"Rollback", "FreeHandle"}, 41417},           // the statement's free
      {{"Rollback", "Disconnect"}, 41418},
      {{"Disconnect", "FreeHandle", "FreeHandle"}, 41419},
  };
  for (const Case& c : cases) {
    // Fresh handles for each case. Both pointers must be cleared whatever fails.
    void* dbc = odbc_.MakeHandle(SQL_HANDLE_DBC);
    void* stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
    for (const char* call : c.failing) odbc_.Script(call, {SQL_ERROR});
    EXPECT_EQ(VXdb_DatabaseCleanUp(nullptr, &dbc, &stmt), c.result);
    EXPECT_EQ(dbc, nullptr);
    EXPECT_EQ(stmt, nullptr);
  }
  int calls = static_cast<int>(odbc_.Calls().size());
  void* none = nullptr;
  // A null slot and a slot that already holds null make no ODBC call and answer 0.
  EXPECT_EQ(VXdb_DatabaseCleanUp(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VXdb_DatabaseCleanUp(nullptr, &none, nullptr), 0);
  EXPECT_EQ(static_cast<int>(odbc_.Calls().size()), calls) << "nothing to clean, no call";

  void* dbc = odbc_.MakeHandle(SQL_HANDLE_DBC);
  void* stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  odbc_.Script("FreeHandle", {SQL_ERROR});
  // The statement's free fails and its code is answered, yet the pointer is cleared. The
  // Disconnect count, one per earlier case, shows the connection is kept.
  EXPECT_EQ(VXdb_StatementCleanUp(dbc, &stmt), 41417);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_EQ(odbc_.Count("Disconnect"), static_cast<int>(std::size(cases)))
      << "the statement clean-up keeps the connection";
}

TEST_F(ConnectionFakeTest, LoginUsesTheStoredLoginAndNeverShowsThePassword) {
  void* dbc = nullptr;
  ASSERT_EQ(VXdb_Login(u"vorn", u"zeph", nullptr, &dbc), 0);
  // The connect uses the user and password stored under "zeph", and the trace attribute is set
  // once.
  EXPECT_EQ(odbc_.connectUser, u"vxadmin");
  EXPECT_EQ(odbc_.connectPassword, u"s3cr'et");
  EXPECT_EQ(odbc_.Count("SetConnectAttr:" + std::to_string(SQL_ATTR_TRACE)), 1);

  // Already connected: nothing is read or called.
  int calls = static_cast<int>(odbc_.Calls().size());
  // dbc is already set, so the unknown login "nobody" is never looked up.
  EXPECT_EQ(VXdb_Login(u"vorn", u"nobody", nullptr, &dbc), 0);
  EXPECT_EQ(static_cast<int>(odbc_.Calls().size()), calls);

  // A driver whose message echoes the password.
  void* failed = nullptr;
  // The driver's message echoes the password; the event text below must mask it.
  odbc_.Script("Connect", {SQL_ERROR, {{u"28000", -103, u"bad password s3cr'et for vxadmin"}}});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_Login(u"vorn", u"zeph", nullptr, &failed), VXDB_ERR_LOGON);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(failed, nullptr);
  EXPECT_NE(out.find("Unable to logon as user id for vorn, User: vxadmin\n"), std::string::npos);
  auto events = Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1].text, "28000: bad password ******** for vxadmin");
  EXPECT_EQ(events[2].id, 41405u);
  EXPECT_EQ(events[2].text, "vorn, User: vxadmin");
  // No fragment of the password may appear in stdout, stderr or any recorded event.
  EXPECT_EQ((out + err + AllRecorded()).find("s3cr"), std::string::npos);
}

TEST_F(ConnectionFakeTest, FailedSetUpCleansTheConnectionUp) {
  struct Case {
    int serializable;
    const char* failing;
    int result;
  } cases[] = {
      {1, "SetConnectAttr:108", 41409},
      {0, "SetConnectAttr:102", 41409},
      {0, "AllocHandle", 41401},
  };
  for (const Case& c : cases) {
    void* dbc = nullptr;
    void* stmt = nullptr;
    // Allocates the environment first, so the scripted failure lands on the connection's set-up
    // and not on the environment's.
    VXdb_GetDatabaseType();  // the environment is allocated before the script
    // The empty script lets the connection's allocation pass, so the SQL_ERROR falls on the
    // statement's allocation and the connection exists to be disconnected.
    if (std::string(c.failing) == "AllocHandle") odbc_.Script("AllocHandle", {});  // the connection
    odbc_.Script(c.failing, {SQL_ERROR});
    int disconnects = odbc_.Count("Disconnect");
    EXPECT_EQ(VXdb_DatabaseInit(&dbc, &stmt, c.serializable), c.result) << c.failing;
    EXPECT_EQ(dbc, nullptr);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(odbc_.Count("Disconnect"), disconnects + 1);
  }
  void* dbc = nullptr;
  void* stmt = nullptr;
  ASSERT_EQ(VXdb_DatabaseInit(&dbc, &stmt, 0), 0);
  EXPECT_EQ(odbc_.Count("SetConnectAttr:108"), 1) << "isolation only when asked for";
  EXPECT_NE(stmt, nullptr);
}

TEST_F(ConnectionFakeTest, StatementFailuresOfRowCountAndCommit) {
  void* dbc = odbc_.MakeHandle(SQL_HANDLE_DBC);
  void* stmt = odbc_.MakeHandle(SQL_HANDLE_STMT);
  // A failed row count answers VXDB_ERR_ROW_COUNT before any commit is tried.
  odbc_.Script("RowCount", {SQL_ERROR});
  EXPECT_EQ(VXdb_ExecuteSQL(dbc, stmt, u"UPDATE t SET a = 1", 0), VXDB_ERR_ROW_COUNT);
  EXPECT_EQ(odbc_.Count("Commit"), 0);
  // A failed commit answers VXDB_ERR_END_TRAN and reports the connection's diagnostic. The cursor
  // is closed after both failures.
  odbc_.Script("Commit", {SQL_ERROR, {{u"40001", -1, u"lost"}}});
  EXPECT_EQ(VXdb_ExecuteSQL(dbc, stmt, u"UPDATE t SET a = 1", 0), VXDB_ERR_END_TRAN);
  EXPECT_EQ(Events().back().text, "40001: lost") << "the connection's message is read";
  EXPECT_EQ(odbc_.Count("CloseCursor"), 2);
  // SQL_SUCCESS_WITH_INFO counts as success.
  odbc_.Script("ExecDirect", {SQL_SUCCESS_WITH_INFO, {{u"01000", 0, u"note"}}});
  EXPECT_EQ(VXdb_ExecuteSQL(dbc, stmt, u"UPDATE t SET a = 1", 0), 0) << "information is no failure";
}

TEST_F(ConnectionFakeTest, PasswordChangeStatementsOfEitherType) {
  struct Case {
    int type;
    std::u16string change;
    std::u16string back;
  } cases[] = {
      {0, u"GRANT CONNECT TO vxadmin IDENTIFIED BY 'n''ew'",
       u"GRANT CONNECT TO vxadmin IDENTIFIED BY 's3cr''et'"},
      {1, u"sp_password 's3cr''et', 'n''ew'", u"sp_password 'n''ew', 's3cr''et'"},
  };
  for (const Case& c : cases) {
    VXdb_SetDatabaseType(c.type);
    ASSERT_EQ(VXdb_SetLogin(u"zeph", u"vxadmin", u"s3cr'et"), 0);
    odbc_.executed.clear();
    // Storing the new password fails with code 5, which is answered after the second statement has
    // set the old password back.
    win::fault::SetFault("RegSetValueEx", 5, 1);  // the store of the new password fails
    EXPECT_EQ(VXdb_ChangePassword(u"zeph", u"n'ew"), 5);
    EXPECT_EQ(odbc_.executed, (std::vector<std::u16string>{c.change, c.back}));
  }
  // Neither statement is committed or row-counted explicitly.
  EXPECT_EQ(odbc_.Count("Commit"), 0) << "the connection commits by itself";
  EXPECT_EQ(odbc_.Count("RowCount"), 0);

  // A password that cannot be quoted is never sent.
  odbc_.executed.clear();
  // The quoting's allocation fails, so VXDB_ERR_EXECUTE is answered and no statement is run.
  win::fault::SetFault("HeapAlloc", 8, 1);
  EXPECT_EQ(VXdb_ChangePassword(u"zeph", u"n'ew"), VXDB_ERR_EXECUTE);
  EXPECT_TRUE(odbc_.executed.empty());
}

}  // namespace
