// The driver with threads against a model: random calls from several
// threads on one connection in autocommit, on one with autocommit off, and
// on a third of their own; a thread that cancels the others' statements
// at random; threads that connect and disconnect all the while. Each
// thread writes keys of its own, so what each call must answer and leave
// is known whatever the order of the threads' calls: a call that answered
// success is committed with its connection's work, a call that failed left
// nothing, each thread sees the errors of its own calls and no other's,
// and every connection stays usable. A call that a cancel or its timeout
// stopped may or may not have done its work: the thread reads its keys
// back then.
//
// It runs for SV_FUZZ_THREAD_SECONDS (20 by default, as in CI) from the
// seed SV_FUZZ_SEED, both printed; by hand, for longer:
//   SV_FUZZ_THREAD_SECONDS=300 SV_FUZZ_SEED=7 bin/sqlany_driver_fuzz --gtest_filter='ThreadFuzz.*'
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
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

constexpr std::uint64_t kDefaultSeed = 20251217;
constexpr int kDefaultSeconds = 20;
constexpr int kKeys = 12;  // a thread's keys: base .. base + kKeys - 1

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// A thread's keys as its connection sees them: key -> value.
using Keys = std::map<int, int>;

// One call of a thread's: its text, the native code it must answer (0:
// success), and what it leaves where it succeeds.
struct Call {
  std::string text;
  int native = 0;
  Keys after;             // the thread's keys after a success
  bool timeout = false;   // runs with a query timeout of a second, which stops it
  bool catalog = false;   // SQLColumns of the table instead of a text
  bool endTran = false;   // SQLEndTran(COMMIT) instead of a text
};

enum class Mode { kAutocommit, kTransaction };

// The kinds of call, each made from the thread's keys as they stand.
struct Kind {
  const char* name;
  unsigned weight;
  bool inAutocommit, inTransaction;
  std::function<std::optional<Call>(std::mt19937_64&, const Keys&, int base)> make;
};

std::string Row(int k, int v) {
  std::string row = "(";
  row += std::to_string(k);
  row += ", ";
  row += std::to_string(v);
  return row + ")";
}
std::optional<int> Absent(std::mt19937_64& random, const Keys& keys, int base, int other = -1) {
  for (int tries = 0; tries < 4; ++tries) {
    int k = base + static_cast<int>(random() % kKeys);
    if (!keys.count(k) && k != other) return k;
  }
  return std::nullopt;
}
int AnyKey(std::mt19937_64& random, int base) { return base + static_cast<int>(random() % kKeys); }
int AnyValue(std::mt19937_64& random) { return 1 + static_cast<int>(random() % 900); }

// The application's savepoint within a text: in autocommit in a
// transaction the text begins and commits, else in the connection's.
std::optional<Call> Savepoints(std::mt19937_64& r, const Keys& keys, int base, bool begins) {
  auto a = Absent(r, keys, base), b = Absent(r, keys, base, a.value_or(-1));
  if (!a || !b) return std::nullopt;
  std::string first = "INSERT INTO vorn.ThrT (k, v) VALUES " + Row(*a, 1);
  std::string second = "INSERT INTO vorn.ThrT (k, v) VALUES " + Row(*b, 2);
  Call c{begins ? "BEGIN; " + first + "; SAVEPOINT s; " + second + "; ROLLBACK TO SAVEPOINT s; COMMIT"
                : "SAVEPOINT s; " + first + "; ROLLBACK TO SAVEPOINT s; " + second + "; RELEASE SAVEPOINT s",
         0, keys};
  if (begins) c.after[*a] = 1;
  else c.after[*b] = 2;
  return c;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"insert", 30, true, true,
       [](std::mt19937_64& r, const Keys& keys, int base) -> std::optional<Call> {
         int k = AnyKey(r, base), v = AnyValue(r);
         Call c{"INSERT INTO vorn.ThrT (k, v) VALUES " + Row(k, v), keys.count(k) ? -193 : 0, keys};
         c.after[k] = keys.count(k) ? keys.at(k) : v;
         return c;
       }},
      {"update", 15, true, true,
       [](std::mt19937_64& r, const Keys& keys, int base) -> std::optional<Call> {
         int k = AnyKey(r, base), v = AnyValue(r);
         Call c{"UPDATE vorn.ThrT SET v = " + std::to_string(v) + " WHERE k = " + std::to_string(k), 0, keys};
         if (c.after.count(k)) c.after[k] = v;
         return c;
       }},
      {"delete", 10, true, true,
       [](std::mt19937_64& r, const Keys& keys, int base) -> std::optional<Call> {
         int k = AnyKey(r, base);
         Call c{"DELETE FROM vorn.ThrT WHERE k = " + std::to_string(k), 0, keys};
         c.after.erase(k);
         return c;
       }},
      {"failing", 15, true, true,
       [](std::mt19937_64& r, const Keys& keys, int) -> std::optional<Call> {
         static const std::pair<const char*, int> failing[] = {
             {"SELECT 1/0", -628}, {"SELEC 1", -131}, {"SELECT * FROM vorn.NoSuchT", -141}};
         const auto& [text, native] = failing[r() % 3];
         return Call{text, native, keys};
       }},
      // The positional INSERT cuts the batch in two parts.
      {"cut-batch", 8, true, true,
       [](std::mt19937_64& r, const Keys& keys, int base) -> std::optional<Call> {
         auto a = Absent(r, keys, base), b = Absent(r, keys, base, a.value_or(-1));
         if (!a || !b) return std::nullopt;
         int x = AnyValue(r), y = AnyValue(r);
         bool wrong = r() % 3 == 0;  // a value too many
         Call c{"INSERT INTO vorn.ThrT (k, v) VALUES " + Row(*a, x) + "; INSERT vorn.ThrT VALUES (" +
                    std::to_string(*b) + ", " + std::to_string(y) + (wrong ? ", 1)" : ")"),
                wrong ? -207 : 0, keys};
         c.after[*a] = x;
         c.after[*b] = y;
         return c;
       }},
      {"text-savepoints", 6, true, false,
       [](std::mt19937_64& r, const Keys& keys, int base) { return Savepoints(r, keys, base, true); }},
      {"text-savepoints", 6, false, true,
       [](std::mt19937_64& r, const Keys& keys, int base) { return Savepoints(r, keys, base, false); }},
      {"failed-begin", 5, true, false,
       [](std::mt19937_64& r, const Keys& keys, int base) -> std::optional<Call> {
         auto a = Absent(r, keys, base);
         if (!a) return std::nullopt;
         return Call{"BEGIN; INSERT INTO vorn.ThrT (k, v) VALUES " + Row(*a, 3) + "; SELECT 1/0", -628, keys};
       }},
      // A transaction the text opens for the whole connection, which any
      // thread's COMMIT ends.
      {"begin", 2, true, false,
       [](std::mt19937_64&, const Keys& keys, int) -> std::optional<Call> { return Call{"BEGIN", 0, keys}; }},
      {"commit", 3, true, false,
       [](std::mt19937_64&, const Keys& keys, int) -> std::optional<Call> { return Call{"COMMIT", 0, keys}; }},
      {"end-tran", 4, false, true,
       [](std::mt19937_64&, const Keys& keys, int) -> std::optional<Call> {
         Call c{"", 0, keys};
         c.endTran = true;
         return c;
       }},
      {"catalog", 5, true, true,
       [](std::mt19937_64&, const Keys& keys, int) -> std::optional<Call> {
         Call c{"", 0, keys};
         c.catalog = true;
         return c;
       }},
      {"timeout", 1, true, true,
       [](std::mt19937_64& r, const Keys& keys, int base) -> std::optional<Call> {
         auto a = Absent(r, keys, base);
         if (!a) return std::nullopt;
         Call c{"INSERT INTO vorn.ThrT (k, v) VALUES " + Row(*a, 4) + "; SELECT pg_sleep(1.5)", -299, keys};
         c.timeout = true;
         return c;
       }},
  };
  return kinds;
}

std::optional<Call> MakeCall(std::mt19937_64& random, Mode mode, const Keys& keys, int base) {
  unsigned total = 0;
  for (const Kind& k : Kinds())
    if (mode == Mode::kAutocommit ? k.inAutocommit : k.inTransaction) total += k.weight;
  unsigned pick = static_cast<unsigned>(random() % total);
  for (const Kind& k : Kinds()) {
    if (!(mode == Mode::kAutocommit ? k.inAutocommit : k.inTransaction)) continue;
    if (pick < k.weight) return k.make(random, keys, base);
    pick -= k.weight;
  }
  return std::nullopt;
}

// What the threads found that the model does not allow, the first few.
class Findings {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock_);
    if (list_.size() < 10) list_.push_back(what);
    ++count_;
  }
  std::string Report() const {
    std::string out;
    for (const auto& f : list_) out += f + "\n";
    return out;
  }
  int Count() const { return count_; }

 private:
  std::mutex lock_;
  std::vector<std::string> list_;
  int count_ = 0;
};

// A thread's statement and its driver handle, for the canceller.
struct Worker {
  int base = 0;
  Mode mode = Mode::kAutocommit;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  std::atomic<SQLHSTMT> driverStmt{nullptr};
  Keys keys;  // as its connection sees them
  int calls = 0;
};

bool Stopped(SQLRETURN rc, const Diag& d) {
  return rc == SQL_ERROR && (d.sqlstate == "HY008" || d.sqlstate == "S1008" || d.sqlstate == "HYT00" ||
                             d.sqlstate == "S1T00");
}

// The thread's keys as its connection sees them now; none when the read
// itself was stopped.
std::optional<Keys> ReadKeys(const Worker& w) {
  SQLFreeStmt(w.stmt, SQL_CLOSE);
  std::string sql = "SELECT k, v FROM vorn.ThrT WHERE k BETWEEN " + std::to_string(w.base) + " AND " +
                    std::to_string(w.base + kKeys - 1);
  auto text = Wide(sql);
  if (!SQL_SUCCEEDED(SQLExecDirectW(w.stmt, text.data(), SQL_NTS))) return std::nullopt;
  Keys keys;
  while (SQL_SUCCEEDED(SQLFetch(w.stmt))) {
    SQLINTEGER k = 0, v = 0;
    SQLGetData(w.stmt, 1, SQL_C_SLONG, &k, 0, nullptr);
    SQLGetData(w.stmt, 2, SQL_C_SLONG, &v, 0, nullptr);
    keys[k] = v;
  }
  SQLFreeStmt(w.stmt, SQL_CLOSE);
  return keys;
}

// A statement's diagnostic records, the first one's state and code with
// every record's message.
Diag AllDiagnostics(SQLHSTMT stmt) {
  Diag d = OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt);
  for (SQLSMALLINT record = 2; record <= 4; ++record) {
    SQLWCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, record, state, &native, message, 512, &length))) break;
    d.message += " | " + win::ToUtf8(reinterpret_cast<const char16_t*>(message));
  }
  return d;
}

// Runs one call; answers it, with its diagnostic.
SQLRETURN Run(Worker& w, const Call& call, Diag* d) {
  SQLFreeStmt(w.stmt, SQL_CLOSE);
  SQLRETURN rc;
  if (call.endTran) {
    rc = SQLEndTran(SQL_HANDLE_DBC, w.dbc, SQL_COMMIT);
    if (rc == SQL_ERROR) *d = OdbcSession::Diagnostic(SQL_HANDLE_DBC, w.dbc);
    return rc;
  }
  if (call.catalog) {
    auto schema = Wide("vorn"), table = Wide("ThrT");
    rc = SQLColumnsW(w.stmt, nullptr, 0, schema.data(), SQL_NTS, table.data(), SQL_NTS, nullptr, 0);
    int rows = 0;
    if (SQL_SUCCEEDED(rc))
      while (SQL_SUCCEEDED(SQLFetch(w.stmt))) ++rows;
    if (rc == SQL_ERROR) *d = AllDiagnostics(w.stmt);
    else if (rows != 2) d->message = "SQLColumns found " + std::to_string(rows) + " columns";
    return rc;
  }
  if (call.timeout) SQLSetStmtAttrW(w.stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
  auto text = Wide(call.text);
  rc = SQLExecDirectW(w.stmt, text.data(), SQL_NTS);
  if (rc == SQL_ERROR) *d = AllDiagnostics(w.stmt);
  else
    while (SQL_SUCCEEDED(SQLMoreResults(w.stmt))) {
    }
  if (call.timeout) SQLSetStmtAttrW(w.stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0);
  return rc;
}

void Work(Worker& w, std::uint64_t seed, const std::atomic<bool>& stop, Findings& findings) {
  std::mt19937_64 random(seed);
  while (!stop) {
    std::optional<Call> call = MakeCall(random, w.mode, w.keys, w.base);
    if (!call) continue;
    ++w.calls;
    Diag d;
    SQLRETURN rc = Run(w, *call, &d);
    bool ran = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    std::string what = "thread " + std::to_string(w.base) + ": " +
                       (call->catalog ? "SQLColumns" : call->endTran ? "SQLEndTran" : call->text) + " -> ";
    if (Stopped(rc, d)) {
      // Stopped by a cancel or its timeout: done or not, read back.
      std::optional<Keys> now;
      for (int tries = 0; tries < 5 && !now; ++tries) now = ReadKeys(w);
      if (now) w.keys = *now;
      else findings.Add(what + "its keys could not be read back");
      continue;
    }
    if (ran && call->native == 0 && d.message.empty()) {
      w.keys = call->after;
    } else if (!ran && call->native != 0 && d.native == call->native) {
      // It failed as it must, and left nothing.
    } else {
      findings.Add(what + (ran ? "success" : d.sqlstate + " " + std::to_string(d.native) + " " + d.message) +
                   ", the model says " + std::to_string(call->native));
      if (auto now = ReadKeys(w)) w.keys = *now;
    }
  }
}

// Connects, runs a statement and disconnects, again and again.
void Reconnect(const std::string& connect, const std::atomic<bool>& stop, Findings& findings, int* rounds) {
  while (!stop) {
    OdbcSession session;
    if (!SQL_SUCCEEDED(session.Connect(connect))) {
      findings.Add("connect: " + session.Last().message);
      continue;
    }
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, session.Dbc(), &stmt);
    auto text = Wide("SELECT 1");
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, text.data(), SQL_NTS)))
      findings.Add("a fresh connection: " + OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    ++*rounds;
  }
}

TEST(ThreadFuzz, ThreadsOnSharedConnectionsKeepEveryAnswerAndEveryCommit) {
  const std::uint64_t seed = EnvNumber("SV_FUZZ_SEED", kDefaultSeed);
  const auto seconds = static_cast<int>(EnvNumber("SV_FUZZ_THREAD_SECONDS", kDefaultSeconds));
  std::printf("thread fuzz: seed %llu, %d seconds\n", static_cast<unsigned long long>(seed), seconds);
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};

  // Three connections: autocommit shared by three threads, autocommit off
  // shared by three, autocommit by two.
  const std::vector<std::pair<Mode, int>> layout = {
      {Mode::kAutocommit, 3}, {Mode::kTransaction, 3}, {Mode::kAutocommit, 2}};
  std::vector<std::unique_ptr<OdbcSession>> sessions;
  std::vector<std::unique_ptr<Worker>> workers;
  for (std::size_t c = 0; c < layout.size(); ++c) {
    sessions.push_back(std::make_unique<OdbcSession>(SQL_OV_ODBC3));
    ASSERT_TRUE(SQL_SUCCEEDED(sessions[c]->Connect(db.ConnectString()))) << sessions[c]->Last().message;
    if (layout[c].first == Mode::kTransaction) {
      ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttrW(sessions[c]->Dbc(), SQL_ATTR_AUTOCOMMIT,
                                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
    }
    for (int t = 0; t < layout[c].second; ++t) {
      auto w = std::make_unique<Worker>();
      w->base = static_cast<int>(workers.size() + 1) * 100;
      w->mode = layout[c].first;
      w->dbc = sessions[c]->Dbc();
      SQLAllocHandle(SQL_HANDLE_STMT, w->dbc, &w->stmt);
      w->driverStmt = DriverCancel::DriverHandle(w->dbc, w->stmt);
      workers.push_back(std::move(w));
    }
  }
  ASSERT_TRUE(sessions[0]->Ok("CREATE TABLE vorn.ThrT (k integer PRIMARY KEY, v integer NOT NULL)"));
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, sessions[1]->Dbc(), SQL_COMMIT), SQL_SUCCESS);
  DriverCancel cancel;
  ASSERT_TRUE(cancel.Loaded());

  std::atomic<bool> stop{false};
  Findings findings;
  int reconnects[2] = {0, 0};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < workers.size(); ++i)
    threads.emplace_back([&, i] { Work(*workers[i], seed * 131 + i, stop, findings); });
  for (int& rounds : reconnects)
    threads.emplace_back([&] { Reconnect(db.ConnectString(), stop, findings, &rounds); });
  threads.emplace_back([&] {
    std::mt19937_64 random(seed);
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 3000));
      if (SQLHSTMT s = workers[random() % workers.size()]->driverStmt) cancel(s);
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();

  // What is still open is committed; every connection goes on.
  for (std::size_t c = 0; c < sessions.size(); ++c) {
    if (layout[c].first == Mode::kTransaction) {
      EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sessions[c]->Dbc(), SQL_COMMIT), SQL_SUCCESS);
    } else {
      sessions[c]->Exec("COMMIT");  // a transaction a thread's BEGIN left open
    }
    EXPECT_EQ(sessions[c]->Value("SELECT 1"), "1") << "connection " << c << " goes on";
  }
  int calls = 0;
  for (const auto& w : workers) {
    calls += w->calls;
    std::string committed = db.Text("SELECT coalesce(string_agg(k || '=' || v, ' ' ORDER BY k), '') FROM vorn.ThrT "
                                    "WHERE k BETWEEN " + std::to_string(w->base) + " AND " +
                                    std::to_string(w->base + kKeys - 1));
    std::string model;
    for (const auto& [k, v] : w->keys) {
      if (!model.empty()) model += ' ';
      model += std::to_string(k);
      model += '=';
      model += std::to_string(v);
    }
    EXPECT_EQ(committed, model) << "thread " << w->base << ": what it committed, against the model";
    SQLFreeHandle(SQL_HANDLE_STMT, w->stmt);
  }
  std::printf("thread fuzz: %d calls, %d and %d connections made\n", calls, reconnects[0], reconnects[1]);
  EXPECT_GT(calls, 100) << "the threads ran";
  EXPECT_EQ(findings.Count(), 0) << findings.Report();
}

}  // namespace
