// Threads that share one connection, as ODBC allows: each thread's call
// runs whole before or after another's, so a thread's failure rolls back
// nothing of another's, a statement that answered success is committed
// with the transaction, a cut batch's transaction holds only its own
// parts, and a cancel lands on nothing but the statement it cancels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver_cancel.h"
#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::Diag;
using sqlany_test::DriverCancel;
using sqlany_test::OdbcSession;
using sqlany_test::Wide;

// A statement handle of the shared connection, for one thread.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) { SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_); }
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  SQLRETURN Exec(const std::string& sql) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    auto text = Wide(sql);
    return Answer(SQLExecDirectW(stmt_, text.data(), SQL_NTS));
  }
  SQLRETURN Prepare(const std::string& sql) {
    auto text = Wide(sql);
    return Answer(SQLPrepareW(stmt_, text.data(), SQL_NTS));
  }
  SQLRETURN Execute() {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return Answer(SQLExecute(stmt_));
  }
  // The rows of the current result, read to its end.
  int FetchAll() {
    int rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt_))) ++rows;
    return rows;
  }
  SQLHSTMT Handle() const { return stmt_; }
  const Diag& Last() const { return last_; }

 private:
  SQLRETURN Answer(SQLRETURN rc) {
    last_ = rc == SQL_ERROR ? OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt_) : Diag{};
    return rc;
  }
  SQLHSTMT stmt_ = nullptr;
  Diag last_;
};

bool Ran(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }

// Runs the bodies on threads of their own, all at once, until each is done.
void Together(const std::vector<std::function<void()>>& bodies) {
  std::vector<std::thread> threads;
  for (const auto& body : bodies) threads.emplace_back(body);
  for (auto& t : threads) t.join();
}

class SharedConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(shared.Connect(db.ConnectString()))) << shared.Last().message;
    ASSERT_TRUE(shared.Ok("CREATE TABLE vorn.SharedT (k integer PRIMARY KEY)"));
    ASSERT_TRUE(shared.Ok("CREATE TABLE vorn.SharedA (x integer, y varchar(8))"));
  }
  void Autocommit(bool on) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttrW(
        shared.Dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
        0)));
  }
  int Committed(const std::string& table) { return std::stoi(db.Text("SELECT count(*) FROM vorn." + table)); }

  // Inserts keys 1.. into SharedT, prepared once with a parameter, until
  // `more` says stop; counts those that answered success and records the
  // first failure.
  void Inserts(const std::function<bool(int)>& more, std::atomic<int>* succeeded, Diag* failure) {
    Statement insert(shared.Dbc());
    SQLINTEGER key = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(insert.Prepare("INSERT INTO vorn.SharedT (k) VALUES (?)")));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLBindParameter(insert.Handle(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr)));
    for (key = 1; more(key); ++key) {
      if (Ran(insert.Execute())) ++*succeeded;
      else if (failure->sqlstate.empty()) *failure = insert.Last();
    }
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession shared;
};

constexpr int kInserts = 400;

// One thread's failing statements roll back only themselves; another's
// inserts in the same transaction are all committed, and catalog calls on a
// third thread answer as on a connection of their own.
TEST_F(SharedConnection, AThreadsFailureRollsBackNothingOfAnothersWorkInTheTransaction) {
  Autocommit(false);
  std::atomic<bool> done{false};
  std::atomic<int> inserted{0}, divided{0}, catalogFailures{0}, columnsMissing{0};
  Diag insertFailure, catalogFailure;
  Together({
      [&] {
        Inserts([](int key) { return key <= kInserts; }, &inserted, &insertFailure);
        done = true;
      },
      [&] {
        Statement failing(shared.Dbc());
        while (!done) {
          SQLRETURN rc = failing.Exec("SELECT 1/0");
          if (rc == SQL_ERROR && failing.Last().native == -628) ++divided;
        }
      },
      [&] {
        Statement catalog(shared.Dbc());
        auto schema = Wide("vorn"), table = Wide("SharedT");
        while (!done) {
          SQLFreeStmt(catalog.Handle(), SQL_CLOSE);
          SQLRETURN rc = SQLColumnsW(catalog.Handle(), nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS,
                                     nullptr, 0);
          if (!SQL_SUCCEEDED(rc)) {
            if (catalogFailures++ == 0) catalogFailure = OdbcSession::Diagnostic(SQL_HANDLE_STMT, catalog.Handle());
            continue;
          }
          if (catalog.FetchAll() != 1) ++columnsMissing;
          SQLFreeStmt(catalog.Handle(), SQL_CLOSE);
          rc = SQLTablesW(catalog.Handle(), nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS, nullptr, 0);
          if (!SQL_SUCCEEDED(rc) && catalogFailures++ == 0)
            catalogFailure = OdbcSession::Diagnostic(SQL_HANDLE_STMT, catalog.Handle());
        }
      },
  });
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, shared.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(inserted, kInserts) << "first failure: " << insertFailure.sqlstate << " " << insertFailure.message;
  EXPECT_EQ(Committed("SharedT"), inserted.load()) << "every insert that answered success is committed";
  EXPECT_GT(divided, 0) << "the failing thread ran";
  EXPECT_EQ(catalogFailures, 0) << catalogFailure.sqlstate << " " << catalogFailure.native << " "
                                << catalogFailure.message;
  EXPECT_EQ(columnsMissing, 0) << "SQLColumns found the table's one column each time";
}

// A batch the driver cuts into parts runs them in a transaction of its
// own; another thread's statement in autocommit is not in it, and is
// committed however the batch ends.
TEST_F(SharedConnection, ACutBatchsTransactionHoldsNoOtherThreadsStatement) {
  std::atomic<bool> done{false};
  std::atomic<int> inserted{0}, refused{0}, batchOtherwise{0};
  Diag insertFailure, batchFailure;
  Together({
      [&] {
        Inserts([](int key) { return key <= kInserts; }, &inserted, &insertFailure);
        done = true;
      },
      [&] {
        Statement batch(shared.Dbc());
        while (!done) {
          SQLRETURN rc = batch.Exec("INSERT INTO vorn.SharedA (x, y) VALUES (1, 'x'); "
                                    "INSERT vorn.SharedA VALUES (2, 'x', 'extra')");
          if (rc == SQL_ERROR && batch.Last().native == -207) ++refused;
          else if (batchOtherwise++ == 0) batchFailure = batch.Last();
        }
      },
  });
  EXPECT_EQ(inserted, kInserts) << "first failure: " << insertFailure.sqlstate << " " << insertFailure.message;
  EXPECT_EQ(Committed("SharedT"), inserted.load()) << "every insert that answered success is committed";
  EXPECT_GT(refused, 0);
  EXPECT_EQ(batchOtherwise, 0) << batchFailure.sqlstate << " " << batchFailure.native << " " << batchFailure.message;
  EXPECT_EQ(Committed("SharedA"), 0) << "the failed batch left nothing";
  EXPECT_TRUE(shared.Ok("INSERT INTO vorn.SharedA (x) VALUES (3)"));
  EXPECT_EQ(Committed("SharedA"), 1) << "the connection is in autocommit";
}

// A cancel from another thread lands only on the statement it cancels:
// the rollbacks and savepoints of a thread that works in transactions on
// the connection are never cancelled, and its prepared statement keeps
// running.
TEST_F(SharedConnection, ACancelLandsOnNothingButTheStatementItCancels) {
  Autocommit(false);
  std::atomic<bool> done{false};
  std::atomic<int> workFailures{0};
  Diag workFailure;
  constexpr int kTransactions = 600;
  Statement sleeper(shared.Dbc());
  DriverCancel cancel;
  ASSERT_TRUE(cancel.Loaded()) << dlerror();
  SQLHSTMT sleeping = DriverCancel::DriverHandle(shared.Dbc(), sleeper.Handle());
  ASSERT_NE(sleeping, nullptr);
  Together({
      [&] {
        Statement insert(shared.Dbc());
        SQLINTEGER key = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(insert.Prepare("INSERT INTO vorn.SharedT (k) VALUES (?)")));
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLBindParameter(insert.Handle(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr)));
        for (int i = 0; i < kTransactions; ++i) {
          key = i;
          if (!Ran(insert.Execute()) && workFailures++ == 0) workFailure = insert.Last();
          SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, shared.Dbc(), i % 2 ? SQL_COMMIT : SQL_ROLLBACK);
          if (!SQL_SUCCEEDED(rc) && workFailures++ == 0) workFailure = OdbcSession::Diagnostic(SQL_HANDLE_DBC, shared.Dbc());
        }
        done = true;
      },
      [&] {
        while (!done) sleeper.Exec("SELECT pg_sleep(0.0005)");
      },
      [&] {
        while (!done) cancel(sleeping);
      },
  });
  EXPECT_EQ(workFailures, 0) << workFailure.sqlstate << " " << workFailure.native << " " << workFailure.message;
  EXPECT_EQ(Committed("SharedT"), kTransactions / 2) << "the odd keys, each committed alone";
  EXPECT_TRUE(Ran(sleeper.Exec("SELECT 1"))) << "the cancelled statement runs again";
}

// psqlODBC's connect sets the process's locale and reads it back: many
// threads connecting and disconnecting at once take turns in it, and each
// connection works.
TEST_F(SharedConnection, ManyThreadsConnectAndDisconnectAtOnce) {
  constexpr int kThreads = 8, kRounds = 12;
  std::atomic<int> worked{0};
  std::vector<std::function<void()>> bodies;
  for (int t = 0; t < kThreads; ++t)
    bodies.push_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        OdbcSession session;
        if (!SQL_SUCCEEDED(session.Connect(db.ConnectString()))) {
          ADD_FAILURE() << session.Last().message;
          continue;
        }
        if (session.Value("SELECT 1") == "1") ++worked;
      }
    });
  Together(bodies);
  EXPECT_EQ(worked, kThreads * kRounds);
}

}  // namespace
