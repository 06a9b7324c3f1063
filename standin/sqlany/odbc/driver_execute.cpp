#include <sys/stat.h>

// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/fault.h"
#include "win/machine.h"
#include "win/text.h"

#include "driver_execute.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch_results.h"
#include "batch_run.h"
#include "database_file.h"
#include "driver_diagnostics.h"
#include "driver_parameters.h"
#include "driver_queries.h"
#include "driver_state.h"
#include "driver_text.h"
#include "odbc_escapes.h"
#include "sql_tokens.h"
#include "statement_rewrite.h"
#include "statement_savepoint.h"

namespace sqlany::driver {

namespace {

constexpr const char* kNulInStatement = "Syntax error: the statement holds a NUL character";
constexpr const char* kQuoteLeftOpen = "Syntax error: a quote, body or comment is never closed";

// A text the engine cannot read whole goes no further (sql_tokens.h):
// false, with the engine's syntax error on the statement.
bool QuotesClosed(SQLHSTMT stmt, const std::string& text) {
  if (!sqlany::LeavesQuoteOpen(text)) return true;
  PostOwn(stmt, "42000", -131, kQuoteLeftOpen);
  return false;
}

// The database file follows the database: a checkpoint makes it as large as
// the database's pages, ALTER DBSPACE SYSTEM ADD adds its pages at once, and
// ALTER DBSPACE TRANSLOG ADD those of the log its header names.
void FollowDatabaseFile(SQLHSTMT stmt, const sqlany::RewrittenStatement& statement) {
  if (!statement.checkpoint && !statement.dbspacePages && !statement.dbspaceBytes && !statement.translogPages) return;
  SQLHANDLE dbc = ConnectionOfStatement(stmt);
  auto connection = ConnectionOf(dbc);
  if (!connection) return;
  std::string path = connection->target.databaseFile;
  if (path.empty()) {
    auto file = QueryValue(dbc, u"SELECT current_setting('sqlany.database_file', true)");
    if (!file || file->empty() || win::MapPath(win::FromUtf8(*file), path) != 0) return;
  }
  std::uint64_t page = connection->target.pageSize ? connection->target.pageSize : 4096;
  std::string error;
  if (statement.checkpoint) {
    auto bytes = QueryValue(dbc, u"SELECT pg_database_size(current_database())");
    if (bytes) {
      std::uint64_t size = std::strtoull(bytes->c_str(), nullptr, 10);
      sqlany::GrowDatabaseFile(path, (size + page - 1) / page * page, &error);
    }
  }
  // A size that no file could have is not grown to.
  auto grow = [&](const std::string& file, std::uint64_t pages) {
    struct stat st{};
    std::uint64_t add = 0, size = 0;
    if (::stat(file.c_str(), &st) != 0 || __builtin_mul_overflow(pages, page, &add) ||
        __builtin_add_overflow(static_cast<std::uint64_t>(st.st_size), add, &size))
      return;
    sqlany::GrowDatabaseFile(file, size, &error);
  };
  if (statement.dbspacePages || statement.dbspaceBytes) {
    auto bytes = static_cast<std::uint64_t>(statement.dbspaceBytes);
    grow(path, static_cast<std::uint64_t>(statement.dbspacePages) + bytes / page + (bytes % page ? 1 : 0));
  }
  sqlany::DatabaseFileHeader header;
  std::string log;
  if (statement.translogPages && sqlany::ReadDatabaseFile(path, &header, &error) && !header.logPath.empty() &&
      win::MapPath(win::FromUtf8(header.logPath), log) == 0)
    grow(log, static_cast<std::uint64_t>(statement.translogPages));
}

// The statement's ODBC escapes translated into the engine's SQL
// (odbc_escapes.h); false, with the engine's diagnostic, for a broken one.
// A {call} asks the catalog whether it names a procedure.
sqlany::ProcedureTest ProceduresOf(SQLHDBC dbc) {
  return [dbc](const std::string& name) {
    return QueryValue(dbc, win::FromUtf8(sqlany::ProcedureQuery(name))) == "1";
  };
}

bool TranslatedEscapes(SQLHSTMT stmt, std::string* sql) {
  auto error = sqlany::TranslateEscapes(sql, ProceduresOf(ConnectionOfStatement(stmt)));
  if (!error) return true;
  PostOwn(stmt, error->sqlstate, error->native, error->message);
  return false;
}

// The engine refuses a positional INSERT whose value count differs from the
// table's column count, which PostgreSQL would take, filling the missing
// columns with their defaults. False, with the engine's diagnostic on the
// statement, for one that does not fit; nothing is sent then.
bool PositionalInsertsFit(SQLHSTMT stmt, const sqlany::RewrittenStatement& statement) {
  for (const auto& insert : statement.positionalInserts) {
    std::u16string query = win::FromUtf8(sqlany::ColumnCountQuery(insert));
    auto columns = QueryValue(ConnectionOfStatement(stmt), query);
    if (!columns) continue;  // no such table: the INSERT says so itself
    std::size_t count = std::strtoull(columns->c_str(), nullptr, 10);
    for (std::size_t values : insert.valueCounts) {
      if (values == count) continue;
      PostOwn(stmt, "21S01", -207, "Wrong number of values for INSERT");
      return false;
    }
  }
  return true;
}

// LOAD TABLE (load_table.h): the engine commits the connection's work
// first; the rows loaded are the statement's row count.
SQLRETURN ExecuteLoad(SQLHSTMT stmt, const sqlany::RewrittenStatement& statement) {
  SQLHANDLE dbc = ConnectionOfStatement(stmt);
  auto connection = ConnectionOf(dbc);
  if (!connection) {
    PostOwn(stmt, "08003", -101, "Not connected to a database");
    return SQL_ERROR;
  }
  SQLRETURN rc = Psqlodbc().SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  if (!SQL_SUCCEEDED(rc)) return rc;
  sqlany::LoadOutcome outcome = sqlany::RunTableLoad(connection->target, *statement.load);
  if (!outcome.ok) {
    PostOwn(stmt, outcome.sqlstate, outcome.native, outcome.message);
    return SQL_ERROR;
  }
  {
    std::lock_guard<std::mutex> guard(State().lock);
    State().loadedRows[stmt] = static_cast<SQLLEN>(outcome.rows);
  }
  FollowDatabaseFile(stmt, statement);
  return SQL_SUCCESS;
}

// Whether the connection's database is one that is thrown away after use
// (dbbackup's copies say so), asked once a connection.
bool OnThrowAwayDatabase(SQLHDBC dbc) {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().connections.find(dbc);
    if (it == State().connections.end()) return false;
    if (it->second.throwAway) return *it->second.throwAway;
  }
  bool throwAway = QueryValue(dbc, u"SELECT current_setting('sqlany.throw_away', true)") == "on";
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().connections.find(dbc);
  if (it != State().connections.end()) it->second.throwAway = throwAway;
  return throwAway;
}

// In autocommit, and in no transaction the application's text began.
bool InAutocommit(SQLHDBC dbc) { return !StatementSavepoint::InTransaction(dbc); }

// A batch through psqlODBC (batch_run.h): its first part on the
// application's statement and each later one on a statement of its own,
// whose results the application reads after the first part's
// (batch_results.h); the driver's questions beside them; the transaction
// that holds the parts by autocommit switched off for them.
class DriverBatch : public sqlany::BatchConnection {
 public:
  explicit DriverBatch(SQLHSTMT stmt) : stmt_(stmt), dbc_(ConnectionOfStatement(stmt)) {}
  ~DriverBatch() override { FreeParts(later_); }
  DriverBatch(const DriverBatch&) = delete;
  DriverBatch& operator=(const DriverBatch&) = delete;

  bool Run(const std::string& sql) override {
    const auto& p = Psqlodbc();
    SQLHSTMT on = stmt_;
    if (ranFirst_) {
      if (p.SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &on) != SQL_SUCCESS) {
        Refuse("HY001", -78, "Dynamic memory exhausted");
        return false;
      }
      later_.push_back(on);
      TakeRunAttributes(stmt_, on);
    } else {
      ClearOwn(stmt_);
      p.SQLFreeStmt(stmt_, SQL_CLOSE);
      ranFirst_ = true;
    }
    std::vector<SQLWCHAR> text = WideStatement(sql);
    rc_ = p.SQLExecDirectW(on, text.data(), SQL_NTS);
    sqlany::CancelsArrived(dbc_);  // before the next part or the commit
    bool ran = SQL_SUCCEEDED(rc_) || rc_ == SQL_NO_DATA;
    if (!ran && on != stmt_) CarryDiagnostics(on, stmt_);  // a later part's failure is the batch's
    return ran;
  }
  void StartOver() override {
    FreeParts(later_);
    later_.clear();
    ranFirst_ = false;
  }
  // The later parts, whose results follow the first's.
  std::vector<SQLHSTMT> TakeLater() { return std::exchange(later_, {}); }
  std::optional<std::string> Ask(const std::string& sql, bool* failed) override {
    std::optional<TextRows> rows = QueryRows(dbc_, win::FromUtf8(sql));
    *failed = !rows;
    return FirstValue(rows);
  }
  std::optional<std::string> AskGuarded(const std::string& sql) override {
    if (!began_) return FirstValue(QueryRowsAsIs(dbc_, win::FromUtf8(sql)));
    sqlany::RunOwnStatement(dbc_, u"SAVEPOINT sqlany_question");
    std::optional<TextRows> rows = QueryRowsAsIs(dbc_, win::FromUtf8(sql));
    if (!rows) sqlany::RunOwnStatement(dbc_, u"ROLLBACK TO SAVEPOINT sqlany_question");
    sqlany::RunOwnStatement(dbc_, u"RELEASE SAVEPOINT sqlany_question");
    return FirstValue(rows);
  }
  void Refuse(const std::string& sqlstate, int native, const std::string& message) override {
    ClearOwn(stmt_);
    PostOwn(stmt_, sqlstate, native, message);
    rc_ = SQL_ERROR;
  }
  bool Begin() override {
    if (!InAutocommit(dbc_)) return false;
    began_ = SQL_SUCCEEDED(Autocommit(SQL_AUTOCOMMIT_OFF));
    return began_;
  }
  bool End(bool commit) override {
    const auto& p = Psqlodbc();
    SQLRETURN rc = p.SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    Diagnostic why;
    bool refused = commit && !SQL_SUCCEEDED(rc) && ReadDiagnostic(SQL_HANDLE_DBC, dbc_, 1, &why) == SQL_SUCCESS;
    if (!SQL_SUCCEEDED(rc)) p.SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    Autocommit(SQL_AUTOCOMMIT_ON);
    began_ = false;
    if (refused) Refuse(why.sqlstate, why.native, Unprefixed(why.message));
    else if (commit && !SQL_SUCCEEDED(rc)) Refuse("HY000", -300, "Run time SQL error -- the batch did not commit");
    return SQL_SUCCEEDED(rc);
  }

  SQLRETURN Answer() const { return rc_; }

 private:
  SQLRETURN Autocommit(SQLULEN mode) {
    return Psqlodbc().SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0);
  }

  SQLHSTMT stmt_;
  SQLHDBC dbc_;
  SQLRETURN rc_ = SQL_SUCCESS;
  bool began_ = false;
  bool ranFirst_ = false;
  std::vector<SQLHSTMT> later_;
};

// The statements of a batch the driver runs itself: one without parameters
// and without transaction control (which the driver's parts would cut).
std::optional<std::vector<std::string>> BatchOf(SQLHSTMT stmt, const std::string& sent,
                                                const sqlany::RewrittenStatement& statement) {
  if (statement.transactionControl || statement.load || !BindingsOf(stmt).empty()) return std::nullopt;
  return sqlany::ReadBatch(sent);
}

SQLRETURN RunAsBatch(SQLHSTMT stmt, const std::vector<std::string>& statements) {
  SQLHANDLE dbc = ConnectionOfStatement(stmt);
  DriverBatch batch(stmt);
  bool throwAway = InAutocommit(dbc) && OnThrowAwayDatabase(dbc);
  if (!sqlany::RunBatch(statements, batch, throwAway)) return SQL_ERROR;
  KeepLaterParts(stmt, batch.TakeLater());
  return batch.Answer();
}

// Prepares the statement's text anew with the casts, its bindings made
// again around it: psqlODBC keeps the parameter types it learnt from an
// earlier execution.
SQLRETURN PrepareAgain(SQLHSTMT stmt, const std::string& text, const Bindings& bindings) {
  const auto& p = Psqlodbc();
  std::vector<SQLWCHAR> sql = WideStatement(text);
  SQLRETURN rc = p.SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  if (SQL_SUCCEEDED(rc)) rc = p.SQLPrepareW(stmt, sql.data(), SQL_NTS);
  for (const auto& [number, b] : bindings)
    if (SQL_SUCCEEDED(rc))
      rc = p.SQLBindParameter(stmt, number, b.direction, b.cType, b.sqlType, b.size, b.digits, b.value, b.capacity,
                              b.length);
  return rc;
}

}  // namespace

SQLRETURN ExecDirect(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  {
    std::lock_guard<std::mutex> guard(State().lock);
    State().prepared.erase(stmt);  // what it prepared is gone
    State().undescribed.erase(stmt);
  }
  std::optional<std::string> given = StatementIn(text, length);
  std::string sent = given.value_or("");
  bool translated = given && QuotesClosed(stmt, sent) && TranslatedEscapes(stmt, &sent);
  sqlany::RewrittenStatement statement = sqlany::RewriteStatement(translated ? sent : "");
  SQLRETURN rc;
  if (!given) {
    PostOwn(stmt, "42000", -131, kNulInStatement);
    rc = SQL_ERROR;
  } else if (!translated || !LengthsAreLengths(stmt)) {
    rc = SQL_ERROR;
  } else if (statement.load) {
    rc = ExecuteLoad(stmt, statement);
  } else {
    SQLHDBC dbc = ConnectionOfStatement(stmt);
    StatementSavepoint savepoint(dbc, statement.transactionControl);
    if (auto batch = BatchOf(stmt, sent, statement)) {
      rc = RunAsBatch(stmt, *batch);
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) FollowDatabaseFile(stmt, statement);
    } else if (!PositionalInsertsFit(stmt, statement)) {
      rc = SQL_ERROR;
    } else {
      std::string text = statement.transactionControl ? WithStatementSavepoints(dbc, statement.text) : statement.text;
      if (statement.transactionControl) savepoint.Follow(text);
      // A text that set the savepoint again in its course cannot run again whole.
      bool again = text == statement.text;
      Bindings bindings = BindingsOf(stmt);
      std::set<SQLUSMALLINT> untyped;
      for (;;) {
        Casts casts = CastsOf(bindings, untyped);
        std::vector<SQLWCHAR> sql = WideStatement(WithCasts(text, casts));
        rc = p.SQLExecDirectW(stmt, sql.data(), SQL_NTS);
        auto number = again ? UntypedParameter(stmt, rc, text, bindings, casts) : std::nullopt;
        if (!number) break;
        untyped.insert(*number);
        savepoint.Undo();
      }
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) FollowDatabaseFile(stmt, statement);
    }
    rc = savepoint.Close(rc, stmt);
  }
  // Kill points: every statement, and the statements of one first word.
  std::string original = given.value_or("");
  std::size_t from = original.find_first_not_of(" \t\r\n");
  std::size_t to = from == std::string::npos ? from : original.find_first_of(" \t\r\n(", from);
  win::fault::PassKillPoint("Statement");
  if (from != std::string::npos) win::fault::PassKillPoint("Statement:" + original.substr(from, to - from));
  return rc;
}

SQLRETURN Prepare(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  std::optional<std::string> given = StatementIn(text, length);
  if (!given) {
    PostOwn(stmt, "42000", -131, kNulInStatement);
    return SQL_ERROR;
  }
  std::string original = *given;
  if (!QuotesClosed(stmt, original) || !TranslatedEscapes(stmt, &original)) return SQL_ERROR;
  sqlany::RewrittenStatement statement = sqlany::RewriteStatement(original);
  // A check asks the server first: in a savepoint of its own, should it fail.
  if (!statement.positionalInserts.empty()) {
    StatementSavepoint savepoint(ConnectionOfStatement(stmt));
    if (!PositionalInsertsFit(stmt, statement)) return savepoint.Close(SQL_ERROR);
  }
  // The driver runs a load only when it is executed directly.
  std::string sent = statement.load ? original : statement.text;
  if (statement.transactionControl) sent = WithStatementSavepoints(ConnectionOfStatement(stmt), sent);
  PreparedText prepared{sent, CastsOf(BindingsOf(stmt), {}), {}, statement.transactionControl};
  std::vector<SQLWCHAR> sql = WideStatement(WithCasts(prepared.text, prepared.casts));
  SQLRETURN rc = p.SQLPrepareW(stmt, sql.data(), SQL_NTS);
  std::lock_guard<std::mutex> guard(State().lock);
  if (SQL_SUCCEEDED(rc)) {
    State().prepared[stmt] = std::move(prepared);
    State().undescribed.insert(stmt);
  } else {
    State().prepared.erase(stmt);
    State().undescribed.erase(stmt);
  }
  return rc;
}

SQLRETURN Execute(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!LengthsAreLengths(stmt)) return SQL_ERROR;
  Bindings bindings = BindingsOf(stmt);
  std::optional<PreparedText> prepared;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().prepared.find(stmt);
    if (it != State().prepared.end()) prepared = it->second;
    State().undescribed.erase(stmt);
  }
  StatementSavepoint savepoint(ConnectionOfStatement(stmt), prepared && prepared->transactionControl);
  if (!prepared) return savepoint.Close(p.SQLExecute(stmt), stmt);
  if (prepared->transactionControl) savepoint.Follow(prepared->text);
  for (;;) {
    Casts casts = CastsOf(bindings, prepared->untyped);
    if (casts != prepared->casts) {
      SQLRETURN rc = PrepareAgain(stmt, WithCasts(prepared->text, casts), bindings);
      prepared->casts = casts;
      if (!SQL_SUCCEEDED(rc)) {
        std::lock_guard<std::mutex> guard(State().lock);
        if (State().prepared.count(stmt)) State().prepared[stmt] = *prepared;
        return savepoint.Close(rc, stmt);
      }
    }
    SQLRETURN rc = p.SQLExecute(stmt);
    // A text of control may have set the savepoint again in its course.
    auto number = prepared->transactionControl ? std::nullopt
                                               : UntypedParameter(stmt, rc, prepared->text, bindings, casts);
    if (number) {
      prepared->untyped.insert(*number);
      savepoint.Undo();
      continue;
    }
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().prepared.count(stmt)) State().prepared[stmt] = *prepared;
    return savepoint.Close(rc, stmt);
  }
}

SQLRETURN NativeSql(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out, SQLINTEGER outCapacity,
                    SQLINTEGER* outLength) {
  std::string given = StatementIn(in, inLength).value_or("");
  auto error = sqlany::TranslateEscapes(&given, ProceduresOf(dbc));
  if (error) {
    PostOwn(dbc, error->sqlstate, error->native, error->message);
    return SQL_ERROR;
  }
  std::u16string text = win::FromUtf8(sqlany::RewriteStatement(given).text);
  if (outLength) *outLength = static_cast<SQLINTEGER>(text.size());
  bool cut = CopyWide(text, out, outCapacity > 0 ? static_cast<std::size_t>(outCapacity) : 0);
  return cut && out ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace sqlany::driver
