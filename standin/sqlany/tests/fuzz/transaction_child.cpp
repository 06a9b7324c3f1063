/*
 * Plays transaction scenarios from the parent against the driver on two connections, A and B, and
 * reports where they differ from a model of what each should see and what is committed.
 * RunTransactionChild reads one scenario per frame and writes back Runner::Run's answer: empty, or
 * the difference. Play resets the table through a third connection, the observer, which stays in
 * autocommit. It then sets each connection's autocommit and, for each step, runs Do and then
 * Check. Lock waits and deadlocks run statements on other threads through Later. After a
 * difference, all three connections are reopened.
 */
#include "transaction_child.h"

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <future>
#include <thread>
#include <vector>

// The stand-in's headers before the ODBC ones, whose macros would rename its types.
#include "win/text.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "fuzz_child.h"
#include "transaction_model.h"

namespace sqlany_fuzz {

namespace {

using namespace std::chrono_literals;

// Named by index as in Of (0 is A, 1 is B); used only in difference texts.
const char* const kConnNames[] = {"A", "B"};
// Fault skips diagnostic records whose message starts with this.
constexpr const char* kManagerPrefix = "[unixODBC]";
// Long enough for a lock wait's other party, short enough that a wait that
// never ends is seen as such and not as the parent's hang.
constexpr auto kWaitEnds = 8s;
// How long the other party of a deadlock loser that is not rolled back must stay blocked, to show
// that the loser kept its locks.
constexpr auto kStillBlocked = 3s;
// A waiter that answers within this time has not waited, and the lock steps report that.
constexpr auto kStarted = 400ms;      // for a statement to reach its lock wait
// Bounds each statement run through Later. The future from std::async waits for its task when
// destroyed, so a step that returns early still waits for that statement.
constexpr SQLULEN kSafetyTimeout = 20;  // seconds, on every statement that may wait

// Appends a 0 so that every text can be passed with SQL_NTS.
std::vector<SQLWCHAR> Wide(const std::string& text) {
  std::u16string w = win::FromUtf8(text);
  std::vector<SQLWCHAR> out(w.begin(), w.end());
  out.push_back(0);
  return out;
}

// What a call answered: its return code and its diagnostics.
struct Answer {
  SQLRETURN rc = SQL_SUCCESS;
  // One entry per diagnostic record, in record order; the three vectors always have the same
  // length.
  std::vector<std::string> states, messages;
  std::vector<SQLINTEGER> natives;

  // SQL_NO_DATA counts as success: in ODBC 3 a searched UPDATE or DELETE that touches no row
  // answers it.
  bool Ok() const { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }
  // The first record's state, which Deadlock reads to tell class 40 from other states; empty when
  // there are no records.
  std::string State() const { return states.empty() ? "" : states[0]; }
  std::string Show() const {
    if (Ok()) return "success";
    std::string out = "SQL_ERROR";
    for (std::size_t i = 0; i < states.size(); ++i)
      out += " [" + states[i] + " " + std::to_string(natives[i]) + " " + messages[i].substr(0, 200) + "]";
    return out;
  }
  // Every error of the driver has a native code and a SQLSTATE of its own
  // (the driver manager's have no native code, and are not the driver's).
  std::string Fault() const {
    if (Ok()) return "";
    if (states.empty()) return "an error without a diagnostic";
    for (std::size_t i = 0; i < states.size(); ++i) {
      // rfind at 0 tests for the prefix.
      if (messages[i].rfind(kManagerPrefix, 0) == 0) continue;
      if (natives[i] == 0) return "an error without a native code";
      if (states[i].size() != 5 || states[i] == "00000") return "an error without a SQLSTATE";
    }
    return "";
  }
};

// Collects up to 10 records and stops at the first that cannot be read; a success or SQL_NO_DATA
// collects none.
Answer Diagnosed(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  Answer a;
  a.rc = rc;
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return a;
  for (SQLSMALLINT record = 1; record <= 10; ++record) {
    SQLWCHAR state[6] = {0}, message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length))) break;
    a.states.push_back(win::ToUtf8(reinterpret_cast<const char16_t*>(state)));
    a.natives.push_back(native);
    a.messages.push_back(win::ToUtf8(reinterpret_cast<const char16_t*>(message)));
  }
  return a;
}

// One connection handle, made again by each Open. It uses the Runner's environment and frees its
// own dbc.
class Connection {
 public:
  Connection(SQLHENV env, const std::string& connect) : env_(env), connect_(connect) {}
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(bool autocommit) {
    // Opening closes first, so Runner can call Open to get a fresh connection after a difference.
    Close();
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    auto text = Wide(connect_);
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc_, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT)))
      return false;
    return SetAutocommit(autocommit).Ok();
  }
  void Close() {
    if (!dbc_) return;
    // Rolls back first, since ODBC refuses SQLDisconnect while a manual-commit transaction is
    // open.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
  }

  Answer SetAutocommit(bool on) {
    SQLRETURN rc = SQLSetConnectAttrW(
        dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    return Diagnosed(rc, SQL_HANDLE_DBC, dbc_);
  }
  Answer EndTran(bool commit) {
    return Diagnosed(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_);
  }
  // Runs a text; timeout: SQL_ATTR_QUERY_TIMEOUT in seconds (0: none).
  Answer Exec(const std::string& sql, SQLULEN timeout = 0) {
    SQLHSTMT stmt = nullptr;
    // Each call has its own statement handle and frees it, so Exec calls from Later threads on A
    // and B share no statement.
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    // The timeout belongs to this statement alone, so the next Exec starts without one.
    if (timeout) SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    auto text = Wide(sql);
    Answer a = Diagnosed(SQLExecDirectW(stmt, text.data(), SQL_NTS), SQL_HANDLE_STMT, stmt);
    // A batch's later results are read, as a client reads them.
    while (a.Ok() && SQL_SUCCEEDED(SQLMoreResults(stmt))) {
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return a;
  }
  // The table's rows as this connection sees them, or the failure.
  std::optional<Rows> Read(Answer* failed) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    auto text = Wide(std::string("SELECT k, v FROM ") + kTable + " ORDER BY k");
    SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    std::optional<Rows> rows;
    if (SQL_SUCCEEDED(rc)) {
      rows.emplace();
      // rc keeps the fetch's last answer. It must be SQL_NO_DATA once all rows are read; anything
      // else drops the rows as a failure.
      while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        SQLINTEGER k = 0, v = 0;
        SQLLEN kl = 0, vl = 0;
        SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, &kl);
        SQLGetData(stmt, 2, SQL_C_SLONG, &v, 0, &vl);
        (*rows)[k] = v;
      }
      if (rc != SQL_NO_DATA) rows.reset();
    }
    // The diagnostic comes from the same statement, after the failing execute or fetch.
    if (!rows) *failed = Diagnosed(rc, SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
  }
  // An INSERT of the rows as one parameter array: column-wise, or row-wise
  // as an application that binds at offsets from 0 and gives the rows'
  // address as the bind offset.
  Answer InsertArray(const std::vector<std::pair<int, int>>& rows, bool offset, std::string* rowFault) {
    // One row of a row-wise array. With SQL_ATTR_PARAM_BIND_TYPE set to sizeof(Row), the driver
    // finds row i's fields at the bind offset, plus i * sizeof(Row), plus each field's offset.
    struct Row {
      SQLLEN pad;  // no field at address 0: a null address is a null buffer
      SQLINTEGER k;
      SQLLEN kLength;
      SQLINTEGER v;
      SQLLEN vLength;
    };
    const std::size_t n = rows.size();
    std::vector<Row> rowWise(n);
    std::vector<SQLINTEGER> ks(n), vs(n);
    // Every length is the 4 bytes of a SQLINTEGER, so no value is null.
    std::vector<SQLLEN> kl(n, sizeof(SQLINTEGER)), vl(n, sizeof(SQLINTEGER));
    // 9999 is no status the driver writes, so a row it left untouched shows up in rowFault.
    std::vector<SQLUSMALLINT> status(n, 9999);
    // The bind offset is the array's address, and the bound addresses are only field offsets. If k
    // sits at offset 8 and the array is at 0x1000, row 1's k is read at 0x1008.
    SQLULEN processed = 0, bindOffset = reinterpret_cast<SQLULEN>(rowWise.data());
    for (std::size_t i = 0; i < n; ++i) {
      ks[i] = rowWise[i].k = rows[i].first;
      vs[i] = rowWise[i].v = rows[i].second;
      rowWise[i].kLength = rowWise[i].vLength = sizeof(SQLINTEGER);
    }
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    SQLSetStmtAttrW(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
    SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttrW(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    if (offset) {
      SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
      SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &bindOffset, 0);
      // Turns a field offset into the pointer SQLBindParameter takes; it points at a row only once
      // the bind offset is added.
      auto at = [](std::size_t field) { return reinterpret_cast<SQLPOINTER>(field); };
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, at(offsetof(Row, k)), 0,
                       static_cast<SQLLEN*>(at(offsetof(Row, kLength))));
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, at(offsetof(Row, v)), 0,
                       static_cast<SQLLEN*>(at(offsetof(Row, vLength))));
    } else {
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ks.data(), 0, kl.data());
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, vs.data(), 0, vl.data());
    }
    auto text = Wide(std::string("INSERT INTO ") + kTable + " (k, v) VALUES (?, ?)");
    SQLRETURN rc = SQLPrepareW(stmt, text.data(), SQL_NTS);
    // Execute runs only after a successful prepare; otherwise the prepare's failure is the answer.
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
    Answer a = Diagnosed(rc, SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (a.Ok()) {
      // Checked only for a successful call. All n rows must be processed and each must have a
      // success status, or rowFault reads, for example, "rows processed 2 of 3 row 3 status 9999".
      if (processed != n) *rowFault = "rows processed " + std::to_string(processed) + " of " + std::to_string(n);
      for (std::size_t i = 0; i < n; ++i)
        if (status[i] != SQL_PARAM_SUCCESS && status[i] != SQL_PARAM_SUCCESS_WITH_INFO)
          *rowFault += " row " + std::to_string(i + 1) + " status " + std::to_string(status[i]);
    }
    return a;
  }

 private:
  SQLHENV env_;
  std::string connect_;
  SQLHDBC dbc_ = nullptr;
};

// A difference: its kind (the line that groups it), and what was seen.
struct Difference {
  std::string kind, detail;
};

// Keeps the three connections across scenarios and replaces them after a difference.
class Runner {
 public:
  // Env() runs from the initializers. env_ is declared before the connections, so it is already
  // null when the first call allocates it.
  explicit Runner(const std::string& connect) : observer_(Env(), connect), a_(Env(), connect), b_(Env(), connect) {}
  // The connections close before the environment they were made from is freed.
  ~Runner() {
    a_.Close();
    b_.Close();
    observer_.Close();
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // All three start in autocommit; Play sets each scenario's own mode for A and B.
  bool Start() { return observer_.Open(true) && a_.Open(true) && b_.Open(true); }

  std::string Run(const Scenario& scenario) {
    std::string answer = Play(scenario);
    // After a difference the connections' state is unknown: new ones.
    if (!answer.empty() || fresh_) {
      // Each Open closes first, which rolls back whatever the old connection held.
      a_.Open(true);
      b_.Open(true);
      observer_.Open(true);
    }
    return answer;
  }

 private:
  SQLHENV Env() {
    if (!env_) {
      SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
      SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    return env_;
  }
  Connection& Of(int conn) { return conn == 0 ? a_ : b_; }

  std::string Play(const Scenario& scenario) {
    fresh_ = false;
    // Builds one multi-row INSERT. The first row follows the space after VALUES and the rest
    // follow a comma, so rows {1:10, 2:20} give "VALUES (1, 10), (2, 20)".
    std::string setup = std::string("DELETE FROM ") + kTable + "; INSERT INTO " + kTable + " VALUES ";
    for (const auto& [k, v] : InitialRows())
      setup += (setup.back() == ' ' ? "(" : ", (") + std::to_string(k) + ", " + std::to_string(v) + ")";
    // Runs on the observer in autocommit, so the reset is committed before A and B act.
    Answer a = observer_.Exec(setup);
    if (!a.Ok()) return "the fuzz's table cannot be reset\n" + a.Show();
    for (int c = 0; c < 2; ++c)
      if (!(a = Of(c).SetAutocommit(scenario.autocommit[c])).Ok()) return "autocommit cannot be set\n" + a.Show();
    Model model(scenario);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      // Steps the model says do not run are skipped without any call.
      if (!Runs(model, step)) continue;  // what a lost deadlock or a shorter script left out
      std::fprintf(stderr, "txn step %zu\n", i + 1);  // for the parent, should the step end the child
      std::optional<Difference> d = Do(model, step);
      // Check runs only after the step itself agreed, so each report names exactly one step.
      if (!d) d = Check(model);
      // The first line is the kind alone, followed by the step's number (counting from 1), its
      // text, and what was seen.
      if (d) return d->kind + "\nat step " + std::to_string(i + 1) + ": " + ShowStep(step) + "\n" + d->detail;
    }
    // Each connection ends its transaction, a BEGIN's included.
    for (int c = 0; c < 2; ++c) {
      // A text BEGIN is ended with text ROLLBACK. SQLEndTran then rolls back any manual-commit
      // transaction, so no lock is left for the next reset.
      if (model.Of(c).begun) Of(c).Exec("ROLLBACK");
      Of(c).EndTran(false);
    }
    return "";
  }

  // A call's answer against the model's expectation.
  static std::optional<Difference> Expect(const char* what, bool expected, const Answer& got) {
    // A malformed diagnostic is reported first, whatever the model expected.
    if (std::string f = got.Fault(); !f.empty()) return Difference{f, got.Show()};
    if (expected && !got.Ok()) return Difference{std::string(what) + " fails where the model expects success", got.Show()};
    if (!expected && got.Ok())
      return Difference{std::string(what) + " succeeds where the model expects an error", ""};
    return std::nullopt;
  }

  static bool NamesDriverSavepoint(const std::vector<Statement>& statements) {
    for (const auto& s : statements)
      if (s.op == Op::kSavepoint && s.name == "sqlany_statement") return true;
    return false;
  }

  std::optional<Difference> Do(Model& model, const Step& step) {
    const int w = step.conn;
    switch (step.kind) {
      case StepKind::kExec: {
        // The model as it was before the unit, restored if the driver refuses the savepoint's
        // name.
        Model before = model;
        bool expected = model.Unit(w, step.statements);
        Answer got = Of(w).Exec(Text(step.statements));
        // The driver may refuse its own savepoint's name to the application.
        if (expected && !got.Ok() && NamesDriverSavepoint(step.statements) && got.Fault().empty()) {
          model = before;
          std::vector<Statement> refused = step.statements;
          refused.push_back({Op::kDivideByZero, 0, 0, ""});
          model.Unit(w, refused);
          return std::nullopt;
        }
        return Expect(step.statements.size() > 1 ? "a batch" : "a statement", expected, got);
      }
      case StepKind::kAutocommit:
        model.SetAutocommit(w, step.on);
        return Expect("SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)", true, Of(w).SetAutocommit(step.on));
      case StepKind::kEndTran:
        model.EndTransaction(w, step.on);
        return Expect("SQLEndTran", true, Of(w).EndTran(step.on));
      case StepKind::kParamArray: {
        std::vector<Statement> inserts;
        // The model treats the array as a batch of these single-row inserts and expects the same
        // of it.
        for (const auto& [k, v] : step.rows) inserts.push_back({Op::kInsert, k, v, ""});
        bool expected = model.Unit(w, inserts);
        std::string rowFault;
        Answer got = Of(w).InsertArray(step.rows, step.offset, &rowFault);
        if (auto d = Expect("a parameter array", expected, got)) return d;
        // A successful call is still a difference when any row was unprocessed or did not succeed.
        if (!rowFault.empty()) return Difference{"a parameter array's row statuses are not success", rowFault};
        return std::nullopt;
      }
      case StepKind::kLockWait:
        switch (step.end) {
          case LockEnd::kHolderCommits: return HolderCommits(model, step);
          case LockEnd::kTimeout: {
            model.Unit(w, {{Op::kDivideByZero, 0, 0, ""}});  // fails, and changes nothing
            // Runs with a one-second query timeout while the other connection holds the row, so
            // the statement must fail.
            return Expect("a statement waiting for a lock past its query timeout", false, Of(w).Exec(WaiterText(step), 1));
          }
          case LockEnd::kDeadlock: return Deadlock(model, step);
        }
    }
    return std::nullopt;
  }

  std::future<Answer> Later(int conn, const std::string& sql) {
    Connection* c = &Of(conn);
    // The lambda copies sql and the Connection pointer; Runner owns the connection for the task's
    // whole run.
    return std::async(std::launch::async, [c, sql] { return c->Exec(sql, kSafetyTimeout); });
  }

  std::optional<Difference> HolderCommits(Model& model, const Step& step) {
    const int w = step.conn, h = 1 - w;
    std::future<Answer> waiter = Later(w, WaiterText(step));
    // The waiter must still be running after kStarted; otherwise it did not wait for the holder's
    // lock.
    if (waiter.wait_for(kStarted) == std::future_status::ready)
      return Difference{"a write of a row another transaction changed does not wait for it", waiter.get().Show()};
    Answer committed = step.asText ? Of(h).Exec("COMMIT") : Of(h).EndTran(true);
    model.EndTransaction(h, true);
    // If the wait does not end within kWaitEnds, both connections roll back, which frees the
    // waiter before its future is destroyed on return.
    if (waiter.wait_for(kWaitEnds) != std::future_status::ready) {
      fresh_ = true;
      Of(h).EndTran(false);
      Difference d{"a lock wait does not end when the holder commits", committed.Show()};
      Of(w).EndTran(false);
      return d;
    }
    // The commit's answer is judged only after the waiter returned, so the wait is settled first
    // either way.
    if (auto d = Expect(step.asText ? "COMMIT" : "SQLEndTran", true, committed)) return d;
    // The waiter's statement is modelled as setting step.key to step.value, after the holder's
    // commit.
    bool expected = model.Unit(w, {{Op::kUpdate, step.key, step.value, ""}});
    return Expect("a statement that waited for a lock", expected, waiter.get());
  }

  std::optional<Difference> Deadlock(Model& model, const Step& step) {
    const int w = step.conn, h = 1 - w;
    std::future<Answer> answers[2];
    // The waiter starts alone, so it is blocked on the holder's lock before the holder's own
    // statement closes the cycle.
    answers[w] = Later(w, WaiterText(step));
    if (answers[w].wait_for(kStarted) == std::future_status::ready)
      return Difference{"a write of a row another transaction changed does not wait for it", answers[w].get().Show()};
    answers[h] = Later(h, HolderText(step));
    int loser = -1;
    // Polls each answer 20ms at a time until one is ready or kWaitEnds has passed; the first ready
    // connection becomes the candidate loser.
    for (auto until = std::chrono::steady_clock::now() + kWaitEnds; loser < 0 && std::chrono::steady_clock::now() < until;)
      for (int c = 0; c < 2 && loser < 0; ++c)
        if (answers[c].wait_for(20ms) == std::future_status::ready) loser = c;
    if (loser < 0) {
      fresh_ = true;
      Of(h).EndTran(false);
      Of(w).EndTran(false);
      return Difference{"a deadlock is not found", ""};
    }
    // The first to answer may be the winner: the loser's rollback lets it go on before the loser returns.
    Answer first = answers[loser].get();
    // A success means this connection won, so the other is the loser and must answer within
    // kWaitEnds.
    if (first.Ok()) {
      loser = 1 - loser;
      if (answers[loser].wait_for(kWaitEnds) != std::future_status::ready) {
        fresh_ = true;
        Of(h).EndTran(false);
        Of(w).EndTran(false);
        return Difference{"a deadlock's winner goes on, its loser waits on", first.Show()};
      }
    }
    const int winner = 1 - loser;
    // The loser's answer: the first one read if it failed, otherwise the other's.
    Answer lost = first.Ok() ? answers[loser].get() : first;
    if (lost.Ok()) return Difference{"a deadlock ends with two successes", ""};
    if (first.Ok()) {  // the winner's answer, already read, as one that is ready
      // get() has consumed the winner's future, so its answer goes into a ready one that is read
      // below as in the other case.
      std::promise<Answer> answered;
      answered.set_value(first);
      answers[winner] = answered.get_future();
    }
    if (auto d = Expect("a deadlock's loser", false, lost)) return d;
    const std::string lostState = kConnNames[loser] + std::string(" answered ") + lost.Show();
    // Class 40: the loser's transaction is rolled back, and its locks gone.
    // Any other state keeps its transaction: the winner waits until it ends.
    bool rolledBack = lost.State().rfind("40", 0) == 0;
    if (rolledBack) {
      model.EndTransaction(loser, false);
      // After class 40 the winner must end within kWaitEnds. If it does not, the loser is rolled
      // back to free it, and the report says so.
      if (answers[winner].wait_for(kWaitEnds) != std::future_status::ready) {
        fresh_ = true;
        Of(loser).EndTran(false);
        answers[winner].wait();
        return Difference{"a deadlock's loser answers class 40 (rolled back) but keeps its locks: the other stays blocked",
                          lostState + "; " + kConnNames[winner] + " went on only after " + kConnNames[loser] +
                              "'s SQLEndTran(SQL_ROLLBACK)"};
      }
    } else {
      // This loser failed only its statement, so the model records a failing unit and keeps its
      // transaction open.
      model.Unit(loser, {{Op::kDivideByZero, 0, 0, ""}});
      // A winner that answers within kStillBlocked shows the loser released its locks; otherwise
      // the loser's rollback must now free the winner.
      if (answers[winner].wait_for(kStillBlocked) == std::future_status::ready)
        return Difference{"a deadlock's loser keeps its transaction but not its locks", lostState};
      model.EndTransaction(loser, false);
      if (auto d = Expect("SQLEndTran", true, Of(loser).EndTran(false))) return d;
      answers[winner].wait();
    }
    const Step& s = step;
    // The waiter writes step.key with step.value, and the holder writes otherKey with value + 1.
    // With key 3, otherKey 5 and value 40, the waiter sets 3 to 40 and the holder sets 5 to 41.
    bool expected = model.Unit(winner, {{Op::kUpdate, winner == w ? s.key : s.otherKey,
                                         winner == w ? s.value : s.value + 1, ""}});
    return Expect("a deadlock's winner", expected, answers[winner].get());
  }

  // What each connection sees and what is committed, against the model.
  std::optional<Difference> Check(const Model& model) {
    // A and B must each read the rows the model says it sees, including its own uncommitted
    // changes.
    for (int c = 0; c < 2; ++c) {
      Answer failed;
      auto rows = Of(c).Read(&failed);
      if (!rows) return Difference{"a connection is unusable afterwards", kConnNames[c] + std::string(": ") + failed.Show()};
      if (*rows != model.View(c))
        return Difference{"a connection's own rows differ from the model's",
                          kConnNames[c] + std::string(" sees ") + ShowRows(*rows) + ", the model " + ShowRows(model.View(c)) +
                              " (committed: " + ShowRows(model.Committed()) + ")"};
    }
    Answer failed;
    // The observer's read is compared with the model's committed rows.
    auto committed = observer_.Read(&failed);
    if (!committed) return Difference{"the committed rows cannot be read", failed.Show()};
    if (*committed != model.Committed())
      return Difference{"the committed rows differ from the model's",
                        "committed " + ShowRows(*committed) + ", the model " + ShowRows(model.Committed())};
    return std::nullopt;
  }

  SQLHENV env_ = nullptr;
  Connection observer_, a_, b_;
  bool fresh_ = false;
};

}  // namespace

int RunTransactionChild(const std::string& connect, int in, int out) {
  Runner runner(connect);
  // Returns 2 when the connections cannot open, a frame holds no scenario, or an answer cannot be
  // written.
  if (!runner.Start()) return 2;
  // One scenario per frame. The loop ends, returning 0, when no frame comes.
  while (auto frame = ReadFrame(in)) {
    auto scenario = DecodeScenario(*frame);
    if (!scenario) return 2;
    if (!WriteFrame(out, runner.Run(*scenario))) return 2;
  }
  return 0;
}

}  // namespace sqlany_fuzz
