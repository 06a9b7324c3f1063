// The states a client reads where a statement does not simply succeed or
// fail: a query timeout and a cancel, a row another connection holds, and
// the server's warnings, through the driver manager under ODBC 3's states
// and ODBC 2's.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::Diag;
using sqlany_test::OdbcSession;

using sqlany_test::Wide;

// A statement's return code and its first diagnostic, warnings included.
struct Answer {
  // Starts as SQL_ERROR, so an Answer whose statement never ran reads as a failure.
  SQLRETURN rc = SQL_ERROR;
  // The statement handle's first diagnostic record. It is read whatever the return code, so a
  // warning's state and native code also reach the test on SQL_SUCCESS_WITH_INFO.
  Diag diagnostic;
};

// Runs sql once as wide text with SQL_NTS, so the driver finds the length from the terminator. The
// diagnostic is read straight after execution, before any other call on the handle could replace
// it.
Answer RunStatement(SQLHSTMT stmt, const std::string& sql) {
  auto text = Wide(sql);
  Answer a;
  a.rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
  a.diagnostic = OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt);
  return a;
}

// Allocates a statement handle on dbc for this one statement and frees it afterwards, so no
// attribute set here, such as a query timeout, carries over to later statements.
Answer RunOn(SQLHDBC dbc, const std::string& sql) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  Answer a = RunStatement(stmt, sql);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return a;
}

// ODBC takes this integer attribute cast to a pointer. Turning autocommit off leaves the
// connection's work open until SQLEndTran.
void SetAutocommit(SQLHDBC dbc, bool on) {
  SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT,
                     reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
}

// The SQLSTATE of each ODBC version.
struct State {
  const char* odbc3;
  const char* odbc2;
};

// SQL_OV_ODBC3 picks odbc3 and every other version picks odbc2. For example, {"HYT00", "S1T00"}
// under SQL_OV_ODBC2 gives "S1T00".
std::string StateOf(const State& s, long version) { return version == SQL_OV_ODBC3 ? s.odbc3 : s.odbc2; }

// The parameter is the ODBC version the client session uses, while the holder always uses ODBC 3.
// Members are built in declaration order, so db is built from an already constructed machine, and
// each test gets its own database.
class States : public ::testing::TestWithParam<long> {
 protected:
  // Both sessions connect to the same database. Row 1 starts with n = 0, and the timeout test
  // expects to read that value again at its end.
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(holder.Connect(db.ConnectString()))) << holder.Last().message;
    ASSERT_TRUE(SQL_SUCCEEDED(client.Connect(db.ConnectString()))) << client.Last().message;
    ASSERT_TRUE(holder.Ok("CREATE TABLE vorn.Held (id integer PRIMARY KEY, n integer)"));
    ASSERT_TRUE(holder.Ok("INSERT INTO vorn.Held VALUES (1, 0)"));
  }

  // The holder's transaction keeps row 1 locked until it ends.
  void HoldRow() {
    // Autocommit is turned off before the UPDATE, so the row lock lasts until ReleaseRow instead
    // of ending with the statement.
    SetAutocommit(holder.Dbc(), false);
    ASSERT_TRUE(holder.Ok("UPDATE vorn.Held SET n = 1 WHERE id = 1"));
  }
  void ReleaseRow() {
    // The rollback undoes the holder's n = 1, and autocommit is then restored for the holder's
    // later statements.
    SQLEndTran(SQL_HANDLE_DBC, holder.Dbc(), SQL_ROLLBACK);
    SetAutocommit(holder.Dbc(), true);
  }

  long Version() const { return GetParam(); }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession holder{SQL_OV_ODBC3};
  OdbcSession client{GetParam()};
};

TEST_P(States, AStatementThatWaitsTooLongOrIsCancelledSaysWhichWithTheEnginesCode) {
  HoldRow();
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, client.Dbc(), &stmt);

  // A one-second timeout on a statement that must wait for the held row, so the wait is what runs
  // out.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0)));
  Answer timedOut = RunStatement(stmt, "UPDATE vorn.Held SET n = 2 WHERE id = 1");
  EXPECT_EQ(timedOut.rc, SQL_ERROR);
  EXPECT_EQ(timedOut.diagnostic.sqlstate, StateOf({"HYT00", "S1T00"}, Version())) << timedOut.diagnostic.message;
  EXPECT_EQ(timedOut.diagnostic.native, -299) << timedOut.diagnostic.message;

  // Cancelled from another thread once the server has it waiting.
  SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0);
  // Written by the waiting thread and read only after join, so no other synchronisation is needed.
  Answer cancelled;
  std::thread waiting([&] { cancelled = RunStatement(stmt, "UPDATE vorn.Held SET n = 3 WHERE id = 1"); });
  while (db.Value("SELECT count(*) FROM pg_catalog.pg_locks WHERE NOT granted") == "0") std::this_thread::yield();
  // SQLCancel is called from this thread while the other thread is still inside SQLExecDirectW on
  // the same handle. The loop above makes sure the server already has that statement waiting on a
  // lock.
  EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(stmt)));
  waiting.join();
  EXPECT_EQ(cancelled.rc, SQL_ERROR);
  EXPECT_EQ(cancelled.diagnostic.sqlstate, StateOf({"HY008", "S1008"}, Version())) << cancelled.diagnostic.message;
  EXPECT_EQ(cancelled.diagnostic.native, -299) << cancelled.diagnostic.message;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  ReleaseRow();
  // Both client updates failed and the holder's update was rolled back, so n is still its starting
  // 0.
  EXPECT_EQ(client.Value("SELECT n FROM vorn.Held WHERE id = 1"), "0") << "neither changed the row";
}

TEST_P(States, ARowAnotherConnectionHoldsIsTheEnginesRowLocked) {
  HoldRow();
  // NOWAIT fails at once and a 10 ms lock_timeout fails soon after. Both must map to native -210
  // and state 42W18, the same in both ODBC versions, so StateOf is not used.
  for (const char* sql : {"SELECT n FROM vorn.Held WHERE id = 1 FOR UPDATE NOWAIT",
                          "SET lock_timeout = 10; UPDATE vorn.Held SET n = 2 WHERE id = 1"}) {
    Answer locked = RunOn(client.Dbc(), sql);
    EXPECT_EQ(locked.rc, SQL_ERROR) << sql;
    EXPECT_EQ(locked.diagnostic.native, -210) << sql << ": " << locked.diagnostic.message;
    EXPECT_EQ(locked.diagnostic.sqlstate, "42W18") << sql;
  }
  ReleaseRow();
}

TEST_P(States, AWarningIsOfClass01WithTheEnginesCodeOrNone) {
  struct Case {
    const char* sql;
  } cases[] = {
      {"DROP TABLE IF EXISTS vorn.NoSuchTable"},                          // a notice
      {"DO $$ BEGIN RAISE NOTICE 'noted'; END $$"},
      {"DO $$ BEGIN RAISE WARNING 'warned'; END $$"},
      {"COMMIT"},                                                         // no transaction open
  };
  // Each case must succeed with info under state 01000 and native code 0, in both ODBC versions.
  for (const auto& c : cases) {
    Answer a = RunOn(client.Dbc(), c.sql);
    EXPECT_EQ(a.rc, SQL_SUCCESS_WITH_INFO) << c.sql << ": " << a.diagnostic.message;
    EXPECT_EQ(a.diagnostic.sqlstate, "01000") << c.sql << ": " << a.diagnostic.message;
    EXPECT_EQ(a.diagnostic.native, 0) << c.sql << ": " << a.diagnostic.message;
  }
  // Not every state of a warning's class is a warning's: a savepoint
  // outside a transaction is still refused.
  Answer refused = RunOn(client.Dbc(), "SAVEPOINT a");
  // With autocommit on there is no open transaction, so the savepoint is refused as an error with
  // a nonzero native code rather than turned into a warning.
  EXPECT_EQ(refused.rc, SQL_ERROR) << refused.diagnostic.message;
  EXPECT_NE(refused.diagnostic.native, 0) << refused.diagnostic.message;
}

// The same tests run once per ODBC version, named with the suffix Odbc3 or Odbc2.
INSTANTIATE_TEST_SUITE_P(OdbcVersions, States, ::testing::Values(SQL_OV_ODBC3, SQL_OV_ODBC2),
                         [](const ::testing::TestParamInfo<long>& info) {
                           return info.param == SQL_OV_ODBC3 ? std::string("Odbc3") : std::string("Odbc2");
                         });

}  // namespace
