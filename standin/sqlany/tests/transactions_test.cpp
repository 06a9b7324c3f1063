// Transactions through the driver, as the engine keeps them: a failing call
// or batch changes nothing of what came before it, whatever transaction
// control it holds; a BEGIN in autocommit opens a transaction the
// application ends; a deadlock or serialization failure rolls the whole
// transaction back; the driver's own savepoint is out of the application's
// reach, released as it goes and never sent in autocommit.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;
using sqlany_test::Wide;

// A statement of a case and whether it runs.
struct Step {
  std::string sql;
  bool ok;
};

class Transactions : public ::testing::TestWithParam<long> {
 protected:
  // Connects the fixture's session and creates the table every test works on. The primary key on a
  // makes a second insert of the same a fail, and CHECK (b >= 0) makes any write of a negative b
  // fail; the cases below rely on both.
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
    ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.TxnT (a integer PRIMARY KEY, b integer NOT NULL DEFAULT 0 CHECK (b >= 0))"));
  }
  void Autocommit(OdbcSession& s, bool on) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttrW(
        s.Dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0)));
  }
  // Runs every step even after one answers otherwise than expected, so later steps still show
  // whether the connection goes on. SQL_NO_DATA counts as success, as a statement that touches no
  // rows may answer it. A mismatch reports the state, native code and message.
  void RunSteps(OdbcSession& s, const std::vector<Step>& steps, const std::string& what) {
    for (const auto& step : steps) {
      SQLRETURN rc = s.Exec(step.sql);
      EXPECT_EQ(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, step.ok)
          << what << ": " << step.sql << " -> " << s.Last().sqlstate << " " << s.Last().native << " " << s.Last().message;
    }
  }
  // The transaction's depth of savepoints on the session's connection, plus one.
  int Depth() {
    // The function is created on first use only, once per fixture; a second CREATE FUNCTION of the
    // same name would fail because it already exists.
    if (!depthMade) {
      db.Text("CREATE FUNCTION vorn.txn_depth() RETURNS bigint SECURITY DEFINER LANGUAGE sql AS "
              "$$ SELECT count(*) FROM pg_backend_memory_contexts WHERE name = 'CurTransactionContext' $$");
      depthMade = true;
    }
    // The function runs on dba's own backend, so it counts that connection's contexts. The call is
    // itself a statement, which is where the "plus one" comes from. When no value comes back, -1
    // lies below every bound the tests check, so it fails an expectation rather than passing.
    return std::stoi(dba.Value("SELECT vorn.txn_depth()").value_or("-1"));
  }
  bool depthMade = false;
  // Gives the keys in order, space separated, for example "1 2"; coalesce turns an empty table
  // into "" rather than NULL.
  static constexpr const char* kRows = "SELECT coalesce(string_agg(a::text, ' ' ORDER BY a), '') FROM vorn.TxnT";
  // What the session sees, and what is committed.
  std::string Seen(OdbcSession& s) { return s.Value(kRows).value_or("<none>"); }
  // Read through db, not through the session, so the session's uncommitted work does not show
  // here; comparing it with Seen tells whether anything is still open.
  std::string Committed() { return db.Text(kRows); }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  // Members are built in declaration order: machine, then db on it, then dba with the ODBC version
  // the suite is run with.
  OdbcSession dba{GetParam()};
};

// Each case starts from an empty committed table, turns autocommit off, runs its steps, then
// checks what the session sees before and after a commit. Case one: insert 1, savepoint a, insert
// 2, then a batch that releases a and divides by zero; the batch is undone whole, its release
// included, and 1 and 2 stay.
TEST_P(Transactions, AFailingBatchChangesNothingOfWhatCameBeforeItWhateverControlItHolds) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // Also what must be committed after SQLEndTran, since the commit must keep exactly what the
    // session saw.
    const char* seen;  // before the commit, by the session
  } cases[] = {
      {"a release of the application's savepoint, then a failure",
       {{"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"SAVEPOINT a", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true},
        {"RELEASE SAVEPOINT a; SELECT 1/0", false}},
       "1 2"},
      {"a rollback to it, then a failure",
       {{"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (2); SAVEPOINT a", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (3)", true},
        {"ROLLBACK TO SAVEPOINT a; SELECT 1/0", false},
        {"ROLLBACK TO SAVEPOINT a", true}},  // it survives its own rollback
       "1 2"},
      {"a rollback to it, work, then a failure",
       {{"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"SAVEPOINT a", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true},
        {"ROLLBACK TO SAVEPOINT a; INSERT INTO vorn.TxnT (a) VALUES (4); INSERT INTO vorn.TxnT (a) VALUES (1)", false}},
       "1"},
      {"a savepoint of the batch, then a failure",
       {{"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"SAVEPOINT b; INSERT INTO vorn.TxnT (a) VALUES (5); SELECT 1/0", false},
        {"ROLLBACK TO SAVEPOINT b", false}},  // the batch's savepoint went with it
       "1"},
      {"the driver's former savepoint name is the application's own",
       {{"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"SAVEPOINT sqlany_statement", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true},
        {"ROLLBACK TO SAVEPOINT sqlany_statement", true}},
       "1"},
      {"a quoted name like the driver's is the application's own",
       {{"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"SAVEPOINT \"SQLAny Statement\"", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true},
        {"ROLLBACK TO SAVEPOINT \"SQLAny Statement\"", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (3)", true},
        {"SELEC 1", false}},
       "1 3"},
  };
  for (const auto& c : cases) {
    // The delete runs in autocommit, so every case begins with nothing committed.
    Autocommit(dba, true);
    ASSERT_TRUE(dba.Ok("DELETE FROM vorn.TxnT"));
    Autocommit(dba, false);
    RunSteps(dba, c.steps, c.what);
    EXPECT_EQ(Seen(dba), c.seen) << c.what << ": the work before the failure stays, and the connection goes on";
    // The commit must answer SQL_SUCCESS, so the failure may not leave the transaction unusable.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS) << c.what;
    EXPECT_EQ(Committed(), c.seen) << c.what;
  }
}

// The session stays in autocommit, the ODBC default. Every step but the last runs first; then
// nothing may be committed yet; then the last step runs and its result is checked.
TEST_P(Transactions, ABeginInAutocommitOpensATransactionTheApplicationEnds) {
  struct Case {
    const char* what;
    // In two cases the last step is the insert of 2, which runs in autocommit after the text
    // itself has already ended.
    std::vector<Step> steps;  // the last ends the transaction
    const char* committed;
  } cases[] = {
      {"a failing statement in it",
       {{"BEGIN", true}, {"INSERT INTO vorn.TxnT (a) VALUES (1)", true}, {"SELEC 1", false},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true}, {"COMMIT", true}},
       "1 2"},
      // A failed text changes nothing, its BEGIN included.
      {"a batch that begins it, then fails",
       {{"BEGIN; INSERT INTO vorn.TxnT (a) VALUES (1); SELECT 1/0", false},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true}},
       "2"},
      {"START TRANSACTION, a failure, a rollback",
       {{"START TRANSACTION", true}, {"INSERT INTO vorn.TxnT (a) VALUES (1)", true},
        {"INSERT INTO vorn.TxnT (a) VALUES (1)", false}, {"ROLLBACK", true}},
       ""},
      // The positional INSERT cuts the batch in two parts, run inside the transaction.
      {"a batch cut in parts in it, then a rollback",
       {{"BEGIN", true}, {"INSERT INTO vorn.TxnT (a) VALUES (1); INSERT INTO vorn.TxnT VALUES (2, 0)", true},
        {"ROLLBACK", true}},
       ""},
      {"a batch that begins it and commits",
       {{"BEGIN; INSERT INTO vorn.TxnT (a) VALUES (1); COMMIT", true}, {"SELECT 1/0", false},
        {"INSERT INTO vorn.TxnT (a) VALUES (2)", true}},
       "1 2"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(dba.Ok("DELETE FROM vorn.TxnT"));
    RunSteps(dba, std::vector<Step>(c.steps.begin(), c.steps.end() - 1), c.what);
    // Skipped for those two cases. In "a batch that begins it and commits", 1 is already committed
    // before the insert of 2, so an empty check would be wrong there.
    if (c.steps.back().sql != "INSERT INTO vorn.TxnT (a) VALUES (2)") {
      EXPECT_EQ(Committed(), "") << c.what << ": nothing is committed before the transaction ends";
    }
    RunSteps(dba, {c.steps.back()}, c.what);
    EXPECT_EQ(Committed(), c.committed) << c.what;
    // Checked through db, which sees row 9 only if it was committed, which proves that autocommit
    // is back.
    ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (9)")) << c.what;
    EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.TxnT WHERE a = 9"), "1") << c.what << ": autocommit again";
  }
}

// A text that fails changes nothing, the transaction its BEGIN opened
// included: the connection is in autocommit as before, and the next
// statement that answers success is committed at once, run directly or
// prepared.
TEST_P(Transactions, AFailedTextThatBeganATransactionLeavesNothingOpenInAutocommit) {
  const char* texts[] = {
      "BEGIN; INSERT INTO vorn.TxnT (a) VALUES (1); SELECT 1/0",
      "INSERT INTO vorn.TxnT (a) VALUES (1); BEGIN; INSERT INTO vorn.TxnT (a) VALUES (3); SELECT 1/0",
      "START TRANSACTION; INSERT INTO vorn.TxnT (a) VALUES (1); SAVEPOINT a; INSERT INTO vorn.TxnT (a) VALUES (3); "
      "RELEASE SAVEPOINT a; SELECT 1/0",
      "BEGIN; INSERT INTO vorn.TxnT (a) VALUES (1); COMMIT; BEGIN; INSERT INTO vorn.TxnT (a) VALUES (3); SELECT 1/0",
  };
  for (const char* text : texts) {
    // Every text runs once directly and once prepared on a statement handle of its own, freed
    // before the checks.
    for (bool prepared : {false, true}) {
      std::string what = std::string(prepared ? "prepared: " : "direct: ") + text;
      ASSERT_TRUE(dba.Ok("DELETE FROM vorn.TxnT"));
      SQLRETURN rc;
      if (prepared) {
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
        auto sql = Wide(text);
        // Execute runs only if the prepare succeeded; rc is the answer of whichever call ran last,
        // and an SQL_ERROR is expected from either.
        rc = SQLPrepareW(stmt, sql.data(), SQL_NTS);
        if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      } else {
        rc = dba.Exec(text);
        // The native code is compared only on the direct path, where the session's last diagnostic
        // holds it. The prepared path's diagnostic went with the freed statement handle.
        EXPECT_EQ(dba.Last().native, -628) << what;
      }
      EXPECT_EQ(rc, SQL_ERROR) << what;
      // Only a transaction the text committed before its BEGIN stays.
      std::string before = Committed();
      EXPECT_TRUE(before.empty() || before == "1") << what;
      ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (2)")) << what;
      EXPECT_EQ(Committed(), before.empty() ? "2" : "1 2") << what << ": committed at once, in autocommit";
      // Equal to Committed, so the session holds no uncommitted work of its own.
      EXPECT_EQ(Seen(dba), Committed()) << what;
    }
  }
}

// A deadlock or a serialization failure: the failed transaction is rolled
// back whole, its locks released before the call returns.
TEST_P(Transactions, ATransactionThatFailsOfClass40IsRolledBackWhole) {
  // Rows 101 and 102 are committed in autocommit before both sessions leave it.
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (101), (102)"));
  OdbcSession other(GetParam());
  ASSERT_TRUE(SQL_SUCCEEDED(other.Connect(db.ConnectString())));
  Autocommit(dba, false);
  Autocommit(other, false);
  // Row 7 is work done earlier in dba's transaction. It shows that a failure rolls back the whole
  // transaction, not only the failing statement.
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (7)"));
  // dba now holds the row lock on 101 and other holds 102; each next update asks for the lock the
  // other holds.
  ASSERT_TRUE(dba.Ok("UPDATE vorn.TxnT SET b = 1 WHERE a = 101"));
  ASSERT_TRUE(other.Ok("UPDATE vorn.TxnT SET b = 2 WHERE a = 102"));
  // Each waits for the other; the engine fails one of them, and the other
  // runs on at once: no lock is waited for once the failed call is back.
  std::atomic<SQLRETURN> mine{SQL_SUCCESS}, theirs{SQL_SUCCESS};
  std::atomic<int> back{0};
  // dba's update of 102 blocks behind other's lock. The loop that follows waits until the server
  // shows that one lock as not granted, so the second update is sure to close the cycle.
  std::thread waits([&] {
    mine = dba.Exec("UPDATE vorn.TxnT SET b = 1 WHERE a = 102");
    ++back;
  });
  while (db.Value("SELECT count(*) FROM pg_locks WHERE NOT granted") != "1") std::this_thread::yield();
  std::thread deadlocks([&] {
    theirs = other.Exec("UPDATE vorn.TxnT SET b = 2 WHERE a = 101");
    ++back;
  });
  while (back == 0) std::this_thread::yield();
  // Once the first call is back, no lock may still be waited for; if one were, the failed
  // transaction would still hold its locks.
  EXPECT_EQ(db.Value("SELECT count(*) FROM pg_locks WHERE NOT granted"), "0") << "the failed one keeps its locks";
  // Ends the failed transaction where the driver did not, so that the
  // waiting one comes back.
  SQLEndTran(SQL_HANDLE_DBC, (mine == SQL_ERROR ? dba : other).Dbc(), SQL_ROLLBACK);
  // mine starts as SQL_SUCCESS, so the rollback above goes to dba only when dba's call already
  // came back with an error; otherwise it goes to other.
  waits.join();
  deadlocks.join();
  ASSERT_NE(mine == SQL_ERROR, theirs == SQL_ERROR) << "one of them fails";
  OdbcSession& failed = mine == SQL_ERROR ? dba : other;
  OdbcSession& survivor = mine == SQL_ERROR ? other : dba;
  EXPECT_EQ(failed.Last().sqlstate, "40001");
  EXPECT_EQ(failed.Last().native, -306);
  // Read through the failed session, which also shows that the session still runs statements.
  EXPECT_EQ(Seen(failed), "101 102") << "the failed transaction's work is gone";
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, failed.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, survivor.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  // If dba failed, its insert of 7 went with the rollback and "101 102" stays. If other failed,
  // dba's transaction commits 7 as well.
  EXPECT_EQ(Committed(), mine == SQL_ERROR ? "101 102" : "7 101 102");

  // A serialization failure: the row changed since the transaction's snapshot.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttrW(dba.Dbc(), SQL_ATTR_TXN_ISOLATION,
                                               reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0)));
  // The commit before this left dba with no open transaction, so this insert opens a serializable
  // one whose snapshot comes before other's change.
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (8)"));
  ASSERT_TRUE(other.Ok("UPDATE vorn.TxnT SET b = 3 WHERE a = 101"));
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, other.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  // Row 101 was changed and committed by other after dba's snapshot, so dba's update of it must
  // fail.
  EXPECT_EQ(dba.Exec("UPDATE vorn.TxnT SET b = 4 WHERE a = 101"), SQL_ERROR);
  EXPECT_EQ(dba.Last().sqlstate, "40001");
  EXPECT_EQ(dba.Last().native, -306);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  // The insert of 8 came before the failing update, yet it is gone, so the whole transaction was
  // rolled back.
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.TxnT WHERE a = 8"), "0") << "the commit commits nothing of it";
  EXPECT_EQ(db.Value("SELECT b FROM vorn.TxnT WHERE a = 101"), "3");
}

// A call beside a statement's text that fails at the server.
using StatementCall = std::function<SQLRETURN(SQLHSTMT)>;

// Diagnostics are read before the handle is freed, since they go with it. diag is left untouched
// unless the call answers SQL_ERROR.
SQLRETURN OnStatement(SQLHDBC dbc, const StatementCall& call, sqlany_test::Diag* diag) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLRETURN rc = call(stmt);
  if (rc == SQL_ERROR) *diag = OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rc;
}

using sqlany_test::Wide;

// Row 1's b changed through an updatable cursor, or a row added through it.
StatementCall ThroughCursor(bool add, SQLINTEGER a, SQLINTEGER b) {
  // Uses a keyset-driven cursor with row-version concurrency to fetch row 1, so that SQLSetPos and
  // SQLBulkOperations can act on it. Case (false, 1, -1) writes b = -1 against the CHECK; case
  // (true, 1, 0) adds a second row with a = 1 against the primary key.
  return [=](SQLHSTMT stmt) mutable {
    SQLSetStmtAttrW(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttrW(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_ROWVER), 0);
    auto sql = Wide("SELECT a, b FROM vorn.TxnT WHERE a = 1");
    SQLINTEGER ra = 0, rb = 0;
    SQLLEN la = 0, lb = 0;
    SQLRETURN rc = SQLExecDirectW(stmt, sql.data(), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) rc = SQLBindCol(stmt, 1, SQL_C_SLONG, &ra, 0, &la);
    if (SQL_SUCCEEDED(rc)) rc = SQLBindCol(stmt, 2, SQL_C_SLONG, &rb, 0, &lb);
    if (SQL_SUCCEEDED(rc)) rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
    if (!SQL_SUCCEEDED(rc)) return static_cast<SQLRETURN>(SQL_SUCCESS);  // nothing to change: the case fails on its answer
    // Bound columns are read from these buffers, so overwriting them after the fetch sets the
    // values that the update or add sends.
    ra = a;
    rb = b;
    return add ? SQLBulkOperations(stmt, SQL_ADD) : SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
  };
}

StatementCall DataAtExecution(const std::string& sql, SQLINTEGER value) {
  // mutable with a by-value capture keeps value inside the lambda, so &value stays valid for every
  // call made here.
  return [=](SQLHSTMT stmt) mutable {
    SQLLEN length = SQL_DATA_AT_EXEC;
    auto text = Wide(sql);
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &length);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    SQLPOINTER token = nullptr;
    // The first SQLParamData names the parameter that needs data; SQLPutData sends it; the second
    // SQLParamData runs the statement, and that call carries the server's failure.
    if (rc == SQL_NEED_DATA) rc = SQLParamData(stmt, &token);
    if (rc == SQL_NEED_DATA) rc = SQLPutData(stmt, &value, sizeof value);
    if (SQL_SUCCEEDED(rc)) rc = SQLParamData(stmt, &token);
    return rc;
  };
}

// The cases share one transaction. Each inserts a fresh row (10, 11, …) before its failing call
// and then commits, so kept grows, for example to "1 10 11 12 13".
TEST_P(Transactions, AFailingCallBesideAStatementsTextRollsBackOnlyItself) {
  struct Case {
    const char* what;
    StatementCall call;
    int native;
    bool odbc3;  // a call of ODBC 3 alone
  } cases[] = {
      {"an update through SQLSetPos", ThroughCursor(false, 1, -1), -209, false},
      {"a row added through SQLBulkOperations", ThroughCursor(true, 1, 0), -193, true},
      {"data at execution", DataAtExecution("INSERT INTO vorn.TxnT (a) VALUES (?)", 1), -193, false},
      {"data at execution for no table", DataAtExecution("INSERT INTO vorn.Nowhere (a) VALUES (?)", 1), -141, false},
  };
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (1)"));
  Autocommit(dba, false);
  int row = 10;
  std::string kept = "1";
  for (const auto& c : cases) {
    // SQLBulkOperations with SQL_ADD exists only in ODBC 3. The case is skipped before row++, so
    // under ODBC 2 the rows are 10, 11 and 12.
    if (c.odbc3 && GetParam() != SQL_OV_ODBC3) continue;
    std::string number = std::to_string(row++);
    ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (" + number + ")")) << c.what;
    kept.append(" ").append(number);
    sqlany_test::Diag diag;
    EXPECT_EQ(OnStatement(dba.Dbc(), c.call, &diag), SQL_ERROR) << c.what;
    EXPECT_EQ(diag.native, c.native) << c.what << ": " << diag.sqlstate << " " << diag.message;
    // Committed at once: nothing after the failure mends the transaction.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS) << c.what;
    EXPECT_EQ(Committed(), kept) << c.what << ": the work before it stays";
    EXPECT_EQ(Seen(dba), kept) << c.what << ": the next statement runs";
  }
  // Row 1 keeps b = 0, so the failed SQLSetPos left nothing behind.
  EXPECT_EQ(db.Value("SELECT b FROM vorn.TxnT WHERE a = 1"), "0");
}

// The driver's savepoints open at once, as the server counts them: each
// subtransaction has a memory context of its own.
TEST_P(Transactions, TheDriversSavepointsDoNotNestAsStatementsSucceed) {
  Autocommit(dba, false);
  auto depth = [&] { return Depth(); };
  std::string kept;
  for (int i = 1; i <= 40; ++i) {
    ASSERT_TRUE(dba.Ok("INSERT INTO vorn.TxnT (a) VALUES (" + std::to_string(i) + ")"));
    if (i > 1) kept += ' ';
    kept += std::to_string(i);
  }
  int after = depth();
  // One context for the transaction plus one for the depth query's own savepoint gives 2; more
  // would mean that the savepoints of the 40 inserts were left open.
  EXPECT_GE(after, 1) << "the query itself runs in a savepoint";
  EXPECT_LE(after, 2) << "savepoints open after 40 statements";
  // 40 is already in the table, so this insert breaks the primary key.
  EXPECT_EQ(dba.Exec("INSERT INTO vorn.TxnT (a) VALUES (40)"), SQL_ERROR);
  EXPECT_EQ(Seen(dba), kept) << "the failure rolls back only itself";
  EXPECT_LE(depth(), 2);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(Committed(), kept);
}

// A call that runs no statement of the application's (a catalog call, a
// description) releases the savepoint it set before it returns: many of
// them in one transaction leave no savepoints open.
TEST_P(Transactions, CallsThatRunNoStatementReleaseTheirSavepoint) {
  using Call = std::function<SQLRETURN(SQLHSTMT)>;
  // The wide strings outlive every call, since the lambdas capture them by reference.
  auto schema = Wide("vorn"), table = Wide("TxnT");
  auto query = Wide("SELECT a FROM vorn.TxnT");
  const std::pair<const char*, Call> calls[] = {
      {"SQLTables", [&](SQLHSTMT s) { return SQLTablesW(s, nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS, nullptr, 0); }},
      {"SQLColumns", [&](SQLHSTMT s) { return SQLColumnsW(s, nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS, nullptr, 0); }},
      {"SQLPrimaryKeys", [&](SQLHSTMT s) { return SQLPrimaryKeysW(s, nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS); }},
      {"SQLStatistics", [&](SQLHSTMT s) {
         return SQLStatisticsW(s, nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
       }},
      {"SQLProcedures", [&](SQLHSTMT s) { return SQLProceduresW(s, nullptr, 0, schema.data(), SQL_NTS, nullptr, 0); }},
      {"SQLGetTypeInfo", [&](SQLHSTMT s) { return SQLGetTypeInfoW(s, SQL_ALL_TYPES); }},
      {"a description", [&](SQLHSTMT s) {
         SQLSMALLINT columns = 0;
         // Prepares and describes the query but never executes it.
         SQLRETURN rc = SQLPrepareW(s, query.data(), SQL_NTS);
         return SQL_SUCCEEDED(rc) ? SQLNumResultCols(s, &columns) : rc;
       }},
  };
  Autocommit(dba, false);
  for (const auto& [what, call] : calls) {
    for (int i = 0; i < 40; ++i) {
      SQLHSTMT stmt = nullptr;
      SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
      EXPECT_TRUE(SQL_SUCCEEDED(call(stmt))) << what;
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    // Each kind of call is measured alone, since the commit after it ends the transaction.
    EXPECT_LE(Depth(), 2) << what << ": savepoints open after 40 calls";
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS) << what;
  }
}

// What reaches the server, as its log of statements shows it: a message a
// line (a simple query as "statement:", a prepared one's run as "execute").
struct ServerLog {
  // The backend's process id; only log lines that carry it in brackets are read.
  std::string pid;
  // Rereads the whole log on each call. Marker lines switch collection on and off and are never
  // kept themselves, and only statement and execute lines are collected. A message that spans
  // several lines counts once, by its first line.
  std::vector<std::string> Messages(const std::string& from, const std::string& to) const {
    std::ifstream in(svtest::TestEngine::Get().LogFile());
    std::vector<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (line.find("[" + pid + "]") == std::string::npos) continue;
      if (line.find(from) != std::string::npos) inside = true;
      else if (line.find(to) != std::string::npos) inside = false;
      else if (inside && (line.find("LOG:  statement:") != std::string::npos ||
                          line.find("LOG:  execute") != std::string::npos))
        out.push_back(line);
    }
    return out;
  }
};

std::size_t Savepoints(const std::vector<std::string>& messages) {
  std::size_t n = 0;
  // Counts messages, not savepoints, so a RELEASE SAVEPOINT message counts as well.
  for (const auto& m : messages) n += m.find("SAVEPOINT") != std::string::npos;
  return n;
}

TEST_P(Transactions, TheSavepointCostsOneMessageAStatementInATransactionAndNoneInAutocommit) {
  // The setting applies only to sessions that connect afterwards, which is why logged connects
  // after it.
  db.Text("ALTER DATABASE \"" + db.Name() + "\" SET log_statement = 'all'");
  OdbcSession logged(GetParam());
  ASSERT_TRUE(SQL_SUCCEEDED(logged.Connect(db.ConnectString())));
  ServerLog log{logged.Value("SELECT pg_backend_pid()").value_or("?")};
  // Each call of inserts sends 12 prepared executions and 12 updates, so 24 statements for each
  // phase.
  constexpr int kRows = 12;
  auto inserts = [&](int first) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, logged.Dbc(), &stmt);
    auto sql = Wide("INSERT INTO vorn.TxnT (a) VALUES (?)");
    SQLINTEGER value = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt, sql.data(), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr)));
    // The parameter is bound to value's address, so the loop variable itself feeds each execution,
    // for example 100 to 111.
    for (value = first; value < first + kRows; ++value) EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << value;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    for (int i = 0; i < kRows; ++i) EXPECT_TRUE(logged.Ok("UPDATE vorn.TxnT SET b = b + 1 WHERE a = " + std::to_string(first + i)));
  };
  // The marker's text appears in its log line, which gives Messages the boundaries of each phase.
  ASSERT_TRUE(logged.Ok("SELECT 'txn-mark-autocommit'"));
  inserts(100);
  ASSERT_TRUE(logged.Ok("SELECT 'txn-mark-transaction'"));
  // Autocommit goes off only after the marker, so the marker ends the autocommit phase, and the
  // end marker runs inside the transaction.
  Autocommit(logged, false);
  inserts(200);
  ASSERT_TRUE(logged.Ok("SELECT 'txn-mark-end'"));
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, logged.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  // Each of the 24 inserted rows got exactly one update from b = 0 to 1.
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.TxnT WHERE b = 1"), std::to_string(2 * kRows));

  std::vector<std::string> autocommit = log.Messages("txn-mark-autocommit", "txn-mark-transaction");
  std::vector<std::string> transaction = log.Messages("txn-mark-transaction", "txn-mark-end");
  EXPECT_GE(autocommit.size(), 2u * kRows) << "every statement is in the log";
  EXPECT_EQ(Savepoints(autocommit), 0u) << "no savepoint in autocommit";
  EXPECT_GE(Savepoints(transaction), 2u * kRows) << "one a statement in a transaction";
  // Worked bound: 24 statements, each with at most one savepoint message, plus two more lines,
  // gives 50.
  EXPECT_LE(transaction.size(), 2u * (2 * kRows) + 2) << "one message more a statement at most";
}

// Every test runs under both ODBC 3 and ODBC 2 behaviour; the value reaches each OdbcSession built
// from GetParam().
INSTANTIATE_TEST_SUITE_P(OdbcVersions, Transactions, ::testing::Values(SQL_OV_ODBC3, SQL_OV_ODBC2));

}  // namespace
