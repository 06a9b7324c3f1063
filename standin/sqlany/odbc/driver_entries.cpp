// The driver's ODBC entry points: the wide-character ones and those without
// text. The driver manager converts every ANSI and ODBC 2 call to these, so
// each hook lives in one place. Handles are psqlODBC's own; the driver keeps
// beside them what SQL Anywhere adds: the connection's engine and database,
// its own diagnostics for a refused connection, and the native codes.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/machine.h"
#include "win/fault.h"
#include "win/text.h"

#include "connect_attributes.h"
#include "database_file.h"
#include "native_codes.h"
#include "odbc_escapes.h"
#include "parameter_rules.h"
#include "psqlodbc.h"
#include "sql_tokens.h"
#include "statement_rewrite.h"
#include "statement_savepoint.h"
#include "batch_run.h"
#include "throwaway_batch.h"

using sqlany::ParameterBinding;
using sqlany::Psqlodbc;
using sqlany::StatementSavepoint;

namespace {

constexpr const char* kMessagePrefix = "[Adaptive Server Anywhere]";
constexpr const char* kNulInStatement = "Syntax error: the statement holds a NUL character";
constexpr const char* kEngineVersion = "07.00.0000";

// ------------------------------------------------------------ text

std::u16string WideIn(const SQLWCHAR* text, SQLINTEGER length) {
  if (!text) return {};
  const auto* t = reinterpret_cast<const char16_t*>(text);
  if (length == SQL_NTS) return std::u16string(t);
  return std::u16string(t, static_cast<std::size_t>(length < 0 ? 0 : length));
}

std::string Utf8In(const SQLWCHAR* text, SQLINTEGER length) { return win::ToUtf8(WideIn(text, length)); }

// A text as psqlODBC takes it: SQLWCHARs with a terminator.
std::vector<SQLWCHAR> WideText(const std::u16string& text) {
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// The text with each NUL and each half of a surrogate pair without its
// other half as U+FFFD.
std::u16string WholeCharacters(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ++i;
      continue;
    }
    if (c == 0 || high || low) text[i] = 0xFFFD;
  }
  return text;
}

// A statement's text as the driver passes it on: half a surrogate pair is
// U+FFFD, as the engine's conversion makes it (psqlODBC would take the
// character after it for the other half, a quote included). None for a
// text that holds a NUL, which the layers below would take for its end.
std::optional<std::string> StatementIn(const SQLWCHAR* text, SQLINTEGER length) {
  std::u16string wide = WideIn(text, length);
  if (wide.find(u'\0') != std::u16string::npos) return std::nullopt;
  return win::ToUtf8(WholeCharacters(std::move(wide)));
}

// Copies text into a buffer of `capacity` characters with a terminator;
// true when it was cut short.
bool CopyWide(const std::u16string& text, SQLWCHAR* buffer, std::size_t capacity) {
  if (!buffer || capacity == 0) return !text.empty();
  std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(SQLWCHAR));
  buffer[n] = 0;
  return n < text.size();
}

// ------------------------------------------------------------ state

struct OwnDiagnostic {
  std::string sqlstate;
  int native;
  std::string message;
};

struct Connection {
  sqlany::ConnectTarget target;      // without its password
  std::optional<bool> throwAway;     // its database is thrown away after use, once asked
};

using Bindings = std::map<SQLUSMALLINT, ParameterBinding>;
// The parameters cast in a text psqlODBC is given, by number, with the
// engine's type of each; see "parameter types" below.
using Casts = std::map<SQLUSMALLINT, std::string>;

// What a statement was prepared with and the parameters bound to it.
struct PreparedText {
  std::string text;                  // the PostgreSQL text, before casts
  Casts casts;                       // the casts in what psqlODBC prepared
  std::set<SQLUSMALLINT> untyped;    // the parameters whose type the text does not fix
  bool transactionControl = false;   // may end the transaction or move in it
};

// The declared lengths of a result's character columns, which psqlODBC
// cannot see (see "describing" below): by column, none for another column.
using ResultLengths = std::map<SQLUSMALLINT, std::optional<long>>;

struct DriverState {
  std::mutex lock;
  std::map<SQLHANDLE, Connection> connections;
  std::map<SQLHANDLE, SQLHANDLE> statementConnection;
  std::map<SQLHANDLE, std::vector<OwnDiagnostic>> own;
  std::map<SQLHANDLE, SQLLEN> loadedRows;  // the row count of a statement's load
  std::map<SQLHANDLE, Bindings> parameters;
  std::map<SQLHANDLE, PreparedText> prepared;
  std::set<SQLHANDLE> undescribed;           // prepared, and neither run nor described yet
  std::map<SQLHANDLE, SQLPOINTER> dataAsked;  // the parameter SQLParamData asked data for
  std::map<SQLHANDLE, ResultLengths> declared;  // of the statement's current result
};

DriverState& State() {
  static DriverState* state = new DriverState;  // lives as long as any handle may
  return *state;
}

void ClearOwn(SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().own.erase(handle);
}

void PostOwn(SQLHANDLE handle, const std::string& sqlstate, int native, const std::string& message) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().own[handle].push_back({sqlstate, native, std::string(kMessagePrefix) + message});
}

// Each call on a handle begins without the diagnostics of the one before,
// the driver's own included: the handle is a call's first argument, or
// its second after a handle type.
template <typename... Rest>
void ClearOwnOfCall(SQLHANDLE handle, Rest...) {
  ClearOwn(handle);
}
template <typename... Rest>
void ClearOwnOfCall(SQLSMALLINT, SQLHANDLE handle, Rest...) {
  ClearOwn(handle);
}

std::optional<std::vector<OwnDiagnostic>> OwnOf(SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().own.find(handle);
  if (it == State().own.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<Connection> ConnectionOf(SQLHANDLE dbc) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().connections.find(dbc);
  if (it == State().connections.end()) return std::nullopt;
  return it->second;
}

// What the driver keeps of a statement's last execution: its own
// diagnostics and a load's row count.
void ForgetExecution(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().own.erase(stmt);
  State().loadedRows.erase(stmt);
  State().declared.erase(stmt);
}

// Everything the driver keeps of a handle that is freed.
void ForgetHandle(SQLHANDLE handle) {
  std::lock_guard<std::mutex> guard(State().lock);
  DriverState& s = State();
  s.own.erase(handle);
  s.connections.erase(handle);
  s.statementConnection.erase(handle);
  s.loadedRows.erase(handle);
  s.parameters.erase(handle);
  s.prepared.erase(handle);
  s.undescribed.erase(handle);
  s.dataAsked.erase(handle);
  s.declared.erase(handle);
}

std::optional<SQLLEN> LoadedRows(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().loadedRows.find(stmt);
  if (it == State().loadedRows.end()) return std::nullopt;
  return it->second;
}

SQLHANDLE ConnectionOfStatement(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().statementConnection.find(stmt);
  return it == State().statementConnection.end() ? nullptr : it->second;
}

// ------------------------------------------------------------ diagnostics

struct Diagnostic {
  std::string sqlstate;
  int native = 0;
  std::u16string message;
};

// PostgreSQL details a refused row with every value it holds ("Failing row
// contains (...)"), where the engine names only the column; a row may hold a
// password. The detail goes, up to what psqlODBC appends after it (";\n..."),
// so no value of a row reaches a message or a log.
std::u16string WithoutFailingRow(std::u16string message) {
  std::size_t at = message.find(u"\nDETAIL:");
  while (at != std::u16string::npos) {
    std::size_t text = message.find_first_not_of(u' ', at + 8);
    if (text != std::u16string::npos && message.compare(text, 20, u"Failing row contains") == 0) {
      std::size_t tail = message.rfind(u";\n");
      message.erase(at, tail != std::u16string::npos && tail > text ? tail - at : std::u16string::npos);
      break;
    }
    at = message.find(u"\nDETAIL:", at + 1);
  }
  return message;
}

// One diagnostic record as the application sees it: psqlODBC's, with the
// engine's native code and SQLSTATE, and no row's values.
SQLRETURN ReadDiagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, Diagnostic* out) {
  if (auto own = OwnOf(handle)) {
    if (record < 1 || static_cast<std::size_t>(record) > own->size()) return SQL_NO_DATA;
    const auto& d = (*own)[record - 1];
    *out = {d.sqlstate, d.native, win::FromUtf8(d.message)};
    return SQL_SUCCESS;
  }
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_NO_DATA;
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  std::vector<SQLWCHAR> text(1024);
  SQLSMALLINT length = 0;
  SQLRETURN rc = p.SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
    text.resize(static_cast<std::size_t>(length) + 1);
    rc = p.SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                          static_cast<SQLSMALLINT>(text.size()), &length);
  }
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  std::u16string message = WithoutFailingRow(reinterpret_cast<const char16_t*>(text.data()));
  sqlany::EngineError mapped = sqlany::MapDiagnostic(Utf8In(state, SQL_NTS), win::ToUtf8(message));
  *out = {mapped.sqlstate, mapped.native, win::FromUtf8(kMessagePrefix) + message};
  return SQL_SUCCESS;
}

// ------------------------------------------------------------ connections

SQLRETURN Connect(SQLHDBC dbc, sqlany::ConnectParameters parameters, SQLUSMALLINT completion) {
  ClearOwn(dbc);
  const auto& p = Psqlodbc();
  if (!p.loaded) {
    PostOwn(dbc, "08001", -100, "Database server not found: psqlODBC cannot be loaded");
    return SQL_ERROR;
  }
  auto dsn = parameters.find("DSN");
  if (dsn != parameters.end() && !dsn->second.empty()) sqlany::AddDataSourceValues(dsn->second, &parameters);
  sqlany::ConnectTarget target;
  sqlany::ConnectFailure failure;
  if (!sqlany::ResolveTarget(parameters, &target, &failure)) {
    // Where the engine would ask for a user ID and the user can be asked,
    // nobody answers here: as a cancelled login.
    if (failure.needsLogin && completion != SQL_DRIVER_NOPROMPT) return SQL_NO_DATA;
    PostOwn(dbc, failure.sqlstate, failure.native, failure.message);
    return SQL_ERROR;
  }
  std::u16string text = win::FromUtf8(sqlany::PsqlodbcConnectString(target));
  std::fill(target.password.begin(), target.password.end(), '\0');
  target.password.clear();
  std::vector<SQLWCHAR> in = WideText(text);
  SQLRETURN rc = p.SQLDriverConnectW(dbc, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT);
  std::fill(in.begin(), in.end(), 0);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().connections[dbc] = Connection{target, std::nullopt};
  }
  return rc;
}

// ------------------------------------------------------------ database file

// One text value of a query run on the connection, beside the application's
// statements.

// The rows of a query run on the connection, beside the application's
// statements, each value as text (none for NULL); none when it failed.
using TextRows = std::vector<std::vector<std::optional<std::u16string>>>;

std::optional<std::u16string> ColumnText(SQLHSTMT stmt, SQLUSMALLINT column) {
  const auto& p = Psqlodbc();
  std::vector<SQLWCHAR> buffer(256);
  std::u16string text;
  for (;;) {
    SQLLEN length = 0;
    SQLRETURN rc = p.SQLGetData(stmt, column, SQL_C_WCHAR, buffer.data(),
                                static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &length);
    if (rc == SQL_NO_DATA) return text;
    if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA) return std::nullopt;
    text += reinterpret_cast<const char16_t*>(buffer.data());
    if (rc == SQL_SUCCESS) return text;
  }
}

// Fetches the rest of a result of `columns` columns into rows; answers the
// fetch that ended it (SQL_NO_DATA at its end).
SQLRETURN FetchRows(SQLHSTMT stmt, SQLSMALLINT columns, TextRows* rows) {
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = Psqlodbc().SQLFetch(stmt))) {
    auto& row = rows->emplace_back();
    for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(ColumnText(stmt, static_cast<SQLUSMALLINT>(c)));
  }
  return rc;
}

// The rows of a query; a failure leaves the transaction as the engine left it.
std::optional<TextRows> QueryRowsAsIs(SQLHDBC dbc, const std::u16string& sql) {
  const auto& p = Psqlodbc();
  SQLHANDLE stmt = nullptr;
  if (!dbc || p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return std::nullopt;
  std::vector<SQLWCHAR> in = WideText(sql);
  std::optional<TextRows> rows;
  SQLSMALLINT columns = 0;
  if (SQL_SUCCEEDED(p.SQLExecDirectW(stmt, in.data(), SQL_NTS)) && SQL_SUCCEEDED(p.SQLNumResultCols(stmt, &columns))) {
    rows.emplace();
    FetchRows(stmt, columns, &*rows);
  }
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

// The rows of a query; a failure rolls back to the savepoint of the call
// it serves, so nothing is left aborted.
std::optional<TextRows> QueryRows(SQLHDBC dbc, const std::u16string& sql) {
  std::optional<TextRows> rows = QueryRowsAsIs(dbc, sql);
  if (auto* savepoint = StatementSavepoint::Active(dbc); !rows && savepoint) savepoint->Undo();
  return rows;
}

std::optional<std::string> FirstValue(const std::optional<TextRows>& rows) {
  if (!rows || rows->empty() || rows->front().empty() || !rows->front().front()) return std::nullopt;
  return win::ToUtf8(*rows->front().front());
}

// The first value of a query's first row, as UTF-8; none for no row, NULL
// or a failure.
std::optional<std::string> QueryValue(SQLHDBC dbc, const std::u16string& sql) {
  return FirstValue(QueryRows(dbc, sql));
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

bool InAutocommit(SQLHDBC dbc) {
  SQLUINTEGER mode = SQL_AUTOCOMMIT_OFF;
  return SQL_SUCCEEDED(Psqlodbc().SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr)) &&
         mode == SQL_AUTOCOMMIT_ON;
}

std::vector<SQLWCHAR> WideStatement(const std::string& text) { return WideText(win::FromUtf8(text)); }

// ------------------------------------------------------------ parameter types

// The engine takes a parameter with the type its binding gives. PostgreSQL
// types a parameter by where it stands, psqlODBC sending text (and a few
// other types) untyped: one that stands alone (SELECT ?) is text, so
// psqlODBC sends a binary value's bytes as text, which fails on a NUL byte;
// one whose place fixes no type (? IS NULL) fails the statement (42P18).
// So a parameter bound as binary is cast to bytea in the text psqlODBC is
// given (a no-op where it is a binary column's), and one whose type the
// statement does not fix, as the server says, is cast to its binding's type
// and the statement run again. Only such a statement costs the server's
// answer once more (a prepared one once); where the statement fixes the
// type, the value converts to it, as the engine converts it (a text bound
// for an integer column), which a cast would forbid.
Bindings BindingsOf(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().parameters.find(stmt);
  return it == State().parameters.end() ? Bindings{} : it->second;
}

Casts CastsOf(const Bindings& bindings, const std::set<SQLUSMALLINT>& untyped) {
  Casts casts;
  for (const auto& [number, binding] : bindings) {
    if (binding.Binary()) casts[number] = "bytea";
    else if (untyped.count(number) && binding.direction != SQL_PARAM_OUTPUT)
      if (auto type = sqlany::PostgresType(binding.sqlType)) casts[number] = *type;
  }
  return casts;
}

// psqlODBC gives {? = call f(...)} the server without its first marker,
// which takes the value.
bool ReturnsIntoFirstParameter(const std::string& sql) {
  std::size_t at = sql.find_first_not_of(" \t\r\n");
  return at != std::string::npos && sql.compare(at, 2, "{?") == 0;
}

// After a call that failed: the parameter (counted from 1, as bound) whose
// type the statement did not fix, as the server named it, when casting it
// to its binding's type is something not tried yet.
std::optional<SQLUSMALLINT> UntypedParameter(SQLHSTMT stmt, SQLRETURN rc, const std::string& sql,
                                             const Bindings& bindings, const Casts& casts) {
  if (rc != SQL_ERROR || sqlany::IsBatch(sql)) return std::nullopt;
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLWCHAR text[512] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(Psqlodbc().SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, text, 512, &length)) ||
      Utf8In(state, SQL_NTS) != "42P18")
    return std::nullopt;
  std::string message = Utf8In(text, SQL_NTS);
  std::size_t at = message.find("parameter $");
  if (at == std::string::npos) return std::nullopt;
  unsigned long n = std::strtoul(message.c_str() + at + 11, nullptr, 10);
  if (ReturnsIntoFirstParameter(sql)) ++n;
  if (n == 0 || n > 0xFFFF) return std::nullopt;
  auto number = static_cast<SQLUSMALLINT>(n);
  auto b = bindings.find(number);
  if (b == bindings.end() || casts.count(number) || CastsOf(bindings, {number}).count(number) == 0)
    return std::nullopt;
  return number;
}

// Whether each bound parameter's length, as the statement is about to run,
// is one (parameter_rules.h); false, with the diagnostic, when one is none.
bool LengthsAreLengths(SQLHSTMT stmt) {
  for (const auto& [number, b] : BindingsOf(stmt)) {
    if (!b.length || b.direction == SQL_PARAM_OUTPUT || sqlany::IsLength(b, *b.length)) continue;
    PostOwn(stmt, "HY090", -155, "Invalid string or buffer length");
    return false;
  }
  return true;
}

// A batch through psqlODBC (batch_run.h): its parts on the application's
// statement, the driver's questions beside it, the transaction that holds
// the parts by autocommit switched off for them.
class DriverBatch : public sqlany::BatchConnection {
 public:
  explicit DriverBatch(SQLHSTMT stmt) : stmt_(stmt), dbc_(ConnectionOfStatement(stmt)) {}

  bool Run(const std::string& sql) override {
    const auto& p = Psqlodbc();
    ClearOwn(stmt_);
    p.SQLFreeStmt(stmt_, SQL_CLOSE);  // a part's result goes with the next part
    std::vector<SQLWCHAR> text = WideStatement(sql);
    rc_ = p.SQLExecDirectW(stmt_, text.data(), SQL_NTS);
    return SQL_SUCCEEDED(rc_) || rc_ == SQL_NO_DATA;
  }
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
    if (refused) Refuse(why.sqlstate, why.native, win::ToUtf8(why.message).substr(std::strlen(kMessagePrefix)));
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
  return sqlany::RunBatch(statements, batch, throwAway) ? batch.Answer() : SQL_ERROR;
}

void ForgetParameters(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().parameters.erase(stmt);
}

// The text with each of the given parameter markers (counted from 1,
// outside strings, names and comments) as CAST(? AS type).
std::string WithCasts(const std::string& sql, const Casts& casts) {
  if (casts.empty()) return sql;
  std::string out;
  std::size_t marker = 0;
  for (const auto& t : sqlany::Tokenize(sql)) {
    bool isMarker = t.kind == sqlany::TokenKind::Punct && t.text == "?";
    auto cast = isMarker ? casts.find(static_cast<SQLUSMALLINT>(++marker)) : casts.end();
    if (cast != casts.end()) out += "CAST(? AS " + cast->second + ")";
    else out += t.text;
  }
  return out;
}

// ------------------------------------------------------------ information

std::string LibraryFileName() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LibraryFileName), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    return path.substr(path.find_last_of('/') + 1);
  }
  return "libsqlany_odbc.so";
}

std::optional<std::string> EngineInfo(SQLHDBC dbc, SQLUSMALLINT type) {
  switch (type) {
    case SQL_DRIVER_NAME: return LibraryFileName();
    case SQL_DRIVER_VER: return std::string(kEngineVersion);
    case SQL_DBMS_NAME: return std::string("Adaptive Server Anywhere");
    case SQL_DBMS_VER: return std::string(kEngineVersion);
    case SQL_SERVER_NAME:
      if (auto c = ConnectionOf(dbc)) return c->target.engineName;
      return std::nullopt;
    case SQL_DATABASE_NAME:
      if (auto c = ConnectionOf(dbc)) return c->target.databaseName;
      return std::nullopt;
    default: return std::nullopt;
  }
}

SQLRETURN WriteInfoText(const std::string& value, SQLPOINTER buffer, SQLSMALLINT bytes,
                        SQLSMALLINT* length) {
  std::u16string wide = win::FromUtf8(value);
  if (length) *length = static_cast<SQLSMALLINT>(wide.size() * sizeof(SQLWCHAR));
  bool cut = CopyWide(wide, static_cast<SQLWCHAR*>(buffer),
                      buffer ? static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR) : 0);
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// ------------------------------------------------------------ catalog calls

// The engine finds catalog names without regard to case; PostgreSQL's
// catalog, which psqlODBC searches, compares them with case. Each name
// argument is therefore looked up case-blind among the names the catalog
// holds, and psqlODBC is given one that finds them as they are stored, so
// the results carry the names as created, never the caller's spelling.
enum class NameKind { kSchema, kTable, kColumn, kProcedure };

const char16_t* NamesOf(NameKind kind) {
  switch (kind) {
    case NameKind::kSchema: return u"SELECT nspname::text FROM pg_catalog.pg_namespace";
    case NameKind::kTable:
      return u"SELECT relname::text FROM pg_catalog.pg_class WHERE relkind IN ('r', 'v', 'm', 'f', 'p')";
    case NameKind::kColumn:
      return u"SELECT attname::text FROM pg_catalog.pg_attribute WHERE attnum > 0 AND NOT attisdropped";
    case NameKind::kProcedure: return u"SELECT proname::text FROM pg_catalog.pg_proc";
  }
  return u"";
}

// A search pattern (% and _, escape \) goes as it stands when it finds
// every stored name it matches case-blind, else lower-cased when that does
// (every name made through the driver is lower-case), else as the one such
// name, escaped. Names of differing case made past the driver that one
// pattern matches together are found only in the first two ways.
constexpr const char16_t* kPatternChoice = uR"sql(
WITH a(p) AS (SELECT CAST(? AS text)),
     s AS (SELECT DISTINCT n FROM (%NAMES%) AS names(n), a WHERE lower(n) LIKE lower(p) ESCAPE '\')
SELECT CASE
  WHEN NOT EXISTS (SELECT FROM s, a WHERE n NOT LIKE p ESCAPE '\') THEN p
  WHEN NOT EXISTS (SELECT FROM s, a WHERE n NOT LIKE lower(p) ESCAPE '\') THEN lower(p)
  WHEN (SELECT count(*) FROM s) = 1 THEN (SELECT regexp_replace(n, '([\\%_])', '\\\1', 'g') FROM s)
  ELSE lower(p) END
FROM a)sql";

// An ordinary argument names one object: it goes as given when that is
// stored (or nothing matches), else as the one stored name equal to it
// case-blind, else lower-cased when that is stored.
constexpr const char16_t* kNameChoice = uR"sql(
WITH a(p) AS (SELECT CAST(? AS text)),
     s AS (SELECT DISTINCT n FROM (%NAMES%) AS names(n), a WHERE lower(n) = lower(p))
SELECT CASE
  WHEN NOT EXISTS (SELECT FROM s) OR EXISTS (SELECT FROM s, a WHERE n = p) THEN p
  WHEN (SELECT count(*) FROM s) = 1 THEN (SELECT n FROM s)
  WHEN EXISTS (SELECT FROM s, a WHERE n = lower(p)) THEN lower(p)
  ELSE p END
FROM a)sql";

// Only letters have a case: an argument without any ("%", "") goes
// unchanged without a look-up.
bool HasCase(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7f;
  });
}

// The stored spelling to give for an argument, or nothing when it goes as
// given (also when the look-up fails: psqlODBC then answers as it would).
std::optional<std::u16string> StoredSpelling(SQLHDBC dbc, NameKind kind, bool pattern,
                                             const std::u16string& given) {
  const auto& p = Psqlodbc();
  std::u16string sql = pattern ? kPatternChoice : kNameChoice;
  sql.replace(sql.find(u"%NAMES%"), 7, NamesOf(kind));
  SQLHANDLE stmt = nullptr;
  if (!dbc || p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return std::nullopt;
  std::vector<SQLWCHAR> value = WideText(given);
  SQLLEN valueBytes = static_cast<SQLLEN>(given.size() * sizeof(SQLWCHAR));
  std::vector<SQLWCHAR> text = WideText(sql);
  std::optional<std::u16string> chosen;
  bool ran = SQL_SUCCEEDED(p.SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                              given.size() + 1, 0, value.data(), valueBytes, &valueBytes)) &&
             SQL_SUCCEEDED(p.SQLExecDirectW(stmt, text.data(), SQL_NTS));
  if (auto* savepoint = StatementSavepoint::Active(dbc); !ran && savepoint) savepoint->Undo();
  if (ran && SQL_SUCCEEDED(p.SQLFetch(stmt))) {
    // An escaped name is at most twice as long as the pattern it matched.
    std::vector<SQLWCHAR> out(given.size() * 2 + 2);
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(p.SQLGetData(stmt, 1, SQL_C_WCHAR, out.data(),
                                   static_cast<SQLLEN>(out.size() * sizeof(SQLWCHAR)), &length)) &&
        length >= 0 && static_cast<std::size_t>(length) < out.size() * sizeof(SQLWCHAR)) {
      std::u16string spelling(reinterpret_cast<const char16_t*>(out.data()),
                              static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
      if (spelling != given) chosen = std::move(spelling);
    }
  }
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return chosen;
}

// One name argument of a catalog call: the caller's, or the stored spelling
// that psqlODBC is given in its place.
class CatalogName {
 public:
  enum Use { kPattern, kName };

  CatalogName(SQLHSTMT stmt, NameKind kind, Use use, SQLWCHAR* text, SQLSMALLINT length)
      : text_(text), length_(length) {
    if (!text) return;
    std::u16string given = WideIn(text, length);
    // A character that no text of the database can hold (a NUL, half a
    // surrogate pair) is the replacement character, as the engine's
    // conversion makes it: it names nothing, and the call finds nothing.
    std::u16string whole = WholeCharacters(given);
    if (whole != given) Give(whole);
    // An identifier argument (SQL_ATTR_METADATA_ID) is psqlODBC's to fold.
    SQLULEN identifiers = SQL_FALSE;
    Psqlodbc().SQLGetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, &identifiers, 0, nullptr);
    if (identifiers == SQL_TRUE || !HasCase(whole)) return;
    if (auto stored = StoredSpelling(ConnectionOfStatement(stmt), kind, use == kPattern, whole)) Give(*stored);
  }
  CatalogName(const CatalogName&) = delete;
  CatalogName& operator=(const CatalogName&) = delete;

  SQLWCHAR* Text() const { return text_; }
  SQLSMALLINT Length() const { return length_; }

 private:
  void Give(const std::u16string& name) {
    own_.assign(name.begin(), name.end());
    own_.push_back(0);
    text_ = own_.data();
    length_ = SQL_NTS;
  }

  SQLWCHAR* text_;
  SQLSMALLINT length_;
  std::vector<SQLWCHAR> own_;
};

// ------------------------------------------------------------ character columns

// A character column of n characters is of the domain svcompat.sa_varchar_<n>
// over citext, a long one citext itself (statement_rewrite_types.cpp):
// psqlODBC sees neither length nor type, and answers its largest size and
// the domain's name. The engine answers the declared length and its own
// type name, as psqlODBC does for varchar(n); here from the catalog.
constexpr long kLongVarcharLength = 32767;  // as the engine's catalog gives it

struct ColumnOf {
  std::u16string schema, table, column;
};

// The query that gives, for each of the columns that is a character
// column (through any domain over one), its number in the list and its
// length, -1 for a long one. It reads only the catalog, so never fails.
std::u16string DeclaredLengthsQuery(const std::vector<ColumnOf>& columns) {
  std::string list;
  for (std::size_t k = 0; k < columns.size(); ++k)
    list += (k ? ", (" : "(") + std::to_string(k) + ", " + sqlany::StringLiteral(win::ToUtf8(columns[k].schema)) +
            ", " + sqlany::StringLiteral(win::ToUtf8(columns[k].table)) + ", " +
            sqlany::StringLiteral(win::ToUtf8(columns[k].column)) + ")";
  return win::FromUtf8(R"sql(
WITH RECURSIVE chain(k, typ, depth) AS (
  SELECT w.k, a.atttypid, 0
  FROM (VALUES )sql" + list + R"sql() AS w(k, s, t, c)
  JOIN pg_catalog.pg_namespace n ON n.nspname = w.s
  JOIN pg_catalog.pg_class r ON r.relnamespace = n.oid AND r.relname = w.t
  JOIN pg_catalog.pg_attribute a ON a.attrelid = r.oid AND a.attname = w.c
  UNION ALL
  SELECT c.k, t.typbasetype, c.depth + 1 FROM chain c JOIN pg_catalog.pg_type t ON t.oid = c.typ
  WHERE t.typtype = 'd' AND c.depth < 16)
SELECT DISTINCT ON (c.k) c.k,
       CASE WHEN t.typname = 'citext' THEN -1 ELSE substring(t.typname FROM '^sa_varchar_([0-9]+)$')::integer END
FROM chain c JOIN pg_catalog.pg_type t ON t.oid = c.typ JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
WHERE (n.nspname = 'svcompat' AND t.typname ~ '^sa_varchar_[0-9]+$') OR (n.nspname = 'public' AND t.typname = 'citext')
ORDER BY c.k, c.depth)sql");
}

// The declared length of each of the columns that is a character column,
// by its number in the list (kLongVarcharLength for a long one).
std::map<std::size_t, long> DeclaredLengths(SQLHDBC dbc, const std::vector<ColumnOf>& columns) {
  std::map<std::size_t, long> lengths;
  if (columns.empty()) return lengths;
  auto rows = QueryRows(dbc, DeclaredLengthsQuery(columns));
  for (const auto& row : rows.value_or(TextRows{})) {
    if (row.size() != 2 || !row[0] || !row[1]) continue;
    long n = std::strtol(win::ToUtf8(*row[1]).c_str(), nullptr, 10);
    lengths[std::strtoul(win::ToUtf8(*row[0]).c_str(), nullptr, 10)] = n < 0 ? kLongVarcharLength : n;
  }
  return lengths;
}

std::string CharacterTypeName(long length) { return length == kLongVarcharLength ? "long varchar" : "varchar"; }

// psqlODBC counts a varchar(n) in UTF-16 code units of two bytes.
long OctetLength(long length) { return length * static_cast<long>(sizeof(SQLWCHAR)); }

// The default as written: without the cast to the character type that
// PostgreSQL adds (''::citext, 'a'::svcompat.sa_varchar_10).
std::u16string DefaultAsWritten(const std::u16string& text) {
  std::size_t at = text.rfind(u"::");
  if (at == std::u16string::npos) return text;
  std::u16string type = text.substr(at + 2);
  bool domain = type.rfind(u"svcompat.sa_varchar_", 0) == 0 && type.size() > 20 &&
                std::all_of(type.begin() + 20, type.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  return domain || type == u"citext" || type == u"public.citext" ? text.substr(0, at) : text;
}

std::u16string AttributeText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR text[256] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(Psqlodbc().SQLColAttributeW(stmt, column, field, text, sizeof text, &length, nullptr))) return {};
  return reinterpret_cast<const char16_t*>(text);
}

// The declared length of a column of the statement's result, when it is
// one of the engine's character types. psqlODBC names the type of a column
// of citext "unknown"; the column of the table behind it says which. Found
// for every column of the result at the first asking.
std::optional<long> ResultCharacterLength(SQLHSTMT stmt, SQLUSMALLINT column) {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().declared.find(stmt);
    if (it != State().declared.end()) {
      auto c = it->second.find(column);
      return c == it->second.end() ? std::nullopt : c->second;
    }
  }
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(Psqlodbc().SQLNumResultCols(stmt, &count))) return std::nullopt;
  std::vector<ColumnOf> columns;
  std::vector<SQLUSMALLINT> numbers;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++c) {
    if (AttributeText(stmt, c, SQL_DESC_TYPE_NAME) != u"unknown") continue;
    ColumnOf of{AttributeText(stmt, c, SQL_DESC_SCHEMA_NAME), AttributeText(stmt, c, SQL_DESC_BASE_TABLE_NAME),
                AttributeText(stmt, c, SQL_DESC_BASE_COLUMN_NAME)};
    if (of.table.empty() || of.column.empty()) continue;
    columns.push_back(std::move(of));
    numbers.push_back(c);
  }
  ResultLengths declared;
  for (const auto& [k, length] : DeclaredLengths(ConnectionOfStatement(stmt), columns)) declared[numbers[k]] = length;
  std::lock_guard<std::mutex> guard(State().lock);
  State().declared[stmt] = declared;
  auto c = declared.find(column);
  return c == declared.end() ? std::nullopt : c->second;
}

// SQLColumns as psqlODBC answers it, with the engine's lengths, type names
// and defaults of the character columns. psqlODBC's answer is read whole on
// a statement of the driver's, corrected, and given to the application as
// the result of a query of those rows, each column of the type psqlODBC
// gave it.
struct ResultColumn {
  std::u16string name;
  std::string type;  // the engine's type of its values
};

struct ResultCopy {
  std::vector<ResultColumn> columns;
  TextRows rows;
};

std::string ResultColumnType(SQLHSTMT stmt, SQLUSMALLINT column) {
  std::string name = win::ToUtf8(AttributeText(stmt, column, SQL_DESC_TYPE_NAME));
  static const std::set<std::string> kPlain = {"int2", "int4", "int8", "oid", "text", "bool"};
  if (kPlain.count(name)) return name;
  SQLLEN length = 0;
  if (name == "varchar" &&
      SQL_SUCCEEDED(Psqlodbc().SQLColAttributeW(stmt, column, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length)) &&
      length > 0)
    return "varchar(" + std::to_string(length) + ")";
  return "text";
}

std::optional<ResultCopy> ReadResult(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(p.SQLNumResultCols(stmt, &count)) || count <= 0) return std::nullopt;
  ResultCopy copy;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c)
    copy.columns.push_back({AttributeText(stmt, c, SQL_DESC_NAME), ResultColumnType(stmt, c)});
  if (FetchRows(stmt, count, &copy.rows) != SQL_NO_DATA) return std::nullopt;
  return copy;
}

// The rows as the result of a query run on the statement.
SQLRETURN GiveResult(SQLHSTMT stmt, const ResultCopy& copy) {
  auto quotedName = [](const std::u16string& name) {
    std::string out = "\"";
    for (char c : win::ToUtf8(name)) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  std::string select, names = "sqlany_row", values;
  for (std::size_t c = 0; c < copy.columns.size(); ++c) {
    select += (c ? ", CAST(r.c" : "CAST(r.c") + std::to_string(c) + " AS " + copy.columns[c].type + ") AS " +
              quotedName(copy.columns[c].name);
    names += ", c" + std::to_string(c);
  }
  auto row = [&](std::size_t number, const std::vector<std::optional<std::u16string>>* cells) {
    std::string out = "(" + std::to_string(number);
    for (std::size_t c = 0; c < copy.columns.size(); ++c) {
      bool value = cells && c < cells->size() && (*cells)[c];
      out += ", " + (value ? sqlany::StringLiteral(win::ToUtf8(*(*cells)[c])) : std::string("NULL"));
    }
    return out + ")";
  };
  for (std::size_t r = 0; r < copy.rows.size(); ++r) values += (r ? ", " : "") + row(r, &copy.rows[r]);
  std::string sql = "SELECT " + select + " FROM (VALUES " + (values.empty() ? row(0, nullptr) : values) + ") AS r(" +
                    names + ")" + (values.empty() ? " WHERE false" : "") + " ORDER BY r.sqlany_row";
  std::vector<SQLWCHAR> text = WideStatement(sql);
  return Psqlodbc().SQLExecDirectW(stmt, text.data(), SQL_NTS);
}

// The character columns of SQLColumns' rows in the engine's terms. The
// columns of the result are ODBC's, in its order; psqlODBC adds its own
// after them, of which DISPLAY_SIZE tells a length too.
void WithEngineCharacterTypes(SQLHDBC dbc, ResultCopy* copy) {
  enum { kSchema = 1, kTable = 2, kColumn = 3, kTypeName = 5, kSize = 6, kBuffer = 7, kDefault = 12, kOctets = 15 };
  if (copy->columns.size() <= kOctets) return;
  std::optional<std::size_t> display;
  for (std::size_t c = kOctets + 1; c < copy->columns.size(); ++c)
    if (copy->columns[c].name == u"DISPLAY_SIZE") display = c;
  std::vector<ColumnOf> columns;
  for (const auto& row : copy->rows)
    columns.push_back({row[kSchema].value_or(u""), row[kTable].value_or(u""), row[kColumn].value_or(u"")});
  for (const auto& [k, length] : DeclaredLengths(dbc, columns)) {
    auto& row = copy->rows[k];
    auto number = [](long n) { return std::optional<std::u16string>(win::FromUtf8(std::to_string(n))); };
    std::u16string type = row[kTypeName].value_or(u"");
    if (type == u"citext" || type.rfind(u"sa_varchar_", 0) == 0) row[kTypeName] = win::FromUtf8(CharacterTypeName(length));
    row[kSize] = number(length);
    row[kBuffer] = row[kOctets] = number(OctetLength(length));
    if (display) row[*display] = number(length);
    if (row[kDefault]) row[kDefault] = DefaultAsWritten(*row[kDefault]);
  }
}

// ------------------------------------------------------------ describing

// psqlODBC describes a statement prepared and not yet run by asking the
// server, which parses it: in a transaction, one that does not parse would
// abort the transaction there, so its first description runs in a
// savepoint, as the statement itself would.
template <typename Call>
SQLRETURN Describing(SQLHSTMT stmt, Call call) {
  bool first;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    first = State().undescribed.count(stmt) > 0;
  }
  if (!first) return call();
  StatementSavepoint savepoint(ConnectionOfStatement(stmt));
  SQLRETURN rc = savepoint.Close(call());
  std::lock_guard<std::mutex> guard(State().lock);
  if (SQL_SUCCEEDED(rc)) State().undescribed.erase(stmt);
  return rc;
}

}  // namespace

// ------------------------------------------------------------ entry points

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  if (type == SQL_HANDLE_STMT) ClearOwn(input);
  SQLRETURN rc = p.SQLAllocHandle(type, input, output);
  if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc) && output) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().statementConnection[*output] = input;
  }
  return rc;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  SQLRETURN rc = p.SQLFreeHandle(type, handle);
  if (rc == SQL_SUCCESS) ForgetHandle(handle);
  return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  SQLRETURN rc = p.SQLFreeStmt(stmt, option);
  if (option == SQL_DROP && rc == SQL_SUCCESS) ForgetHandle(stmt);
  if (option == SQL_RESET_PARAMS && SQL_SUCCEEDED(rc)) ForgetParameters(stmt);
  if (option == SQL_CLOSE && SQL_SUCCEEDED(rc)) ForgetExecution(stmt);
  return rc;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ForgetExecution(stmt);  // the next result is described anew
  return p.SQLMoreResults(stmt);
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* uid,
                              SQLSMALLINT uidLength, SQLWCHAR* pwd, SQLSMALLINT pwdLength) {
  sqlany::ConnectParameters parameters;
  parameters["DSN"] = Utf8In(dsn, dsnLength);
  std::string user = Utf8In(uid, uidLength), password = Utf8In(pwd, pwdLength);
  if (!user.empty()) parameters["UID"] = user;
  if (!password.empty()) parameters["PWD"] = password;
  SQLRETURN rc = Connect(dbc, std::move(parameters), SQL_DRIVER_NOPROMPT);
  std::fill(password.begin(), password.end(), '\0');
  return rc == SQL_NO_DATA ? SQL_ERROR : rc;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength,
                                    SQLWCHAR* out, SQLSMALLINT outCapacity,
                                    SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  std::u16string text = WideIn(in, inLength);
  SQLRETURN rc = Connect(dbc, sqlany::ParseConnectString(win::ToUtf8(text)), completion);
  if (SQL_SUCCEEDED(rc)) {
    if (outLength) *outLength = static_cast<SQLSMALLINT>(text.size());
    if (CopyWide(text, out, outCapacity > 0 ? static_cast<std::size_t>(outCapacity) : 0) && out)
      rc = SQL_SUCCESS_WITH_INFO;
  }
  std::fill(text.begin(), text.end(), u'\0');
  return rc;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ClearOwn(dbc);
  SQLRETURN rc = p.SQLDisconnect(dbc);
  if (SQL_SUCCEEDED(rc)) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().connections.erase(dbc);
  }
  return rc;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ForgetExecution(stmt);
  {
    std::lock_guard<std::mutex> guard(State().lock);
    State().prepared.erase(stmt);  // what it prepared is gone
    State().undescribed.erase(stmt);
  }
  std::optional<std::string> given = StatementIn(text, length);
  std::string sent = given.value_or("");
  bool translated = given && TranslatedEscapes(stmt, &sent);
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
    StatementSavepoint savepoint(ConnectionOfStatement(stmt), statement.transactionControl);
    if (auto batch = BatchOf(stmt, sent, statement)) {
      rc = RunAsBatch(stmt, *batch);
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) FollowDatabaseFile(stmt, statement);
    } else if (!PositionalInsertsFit(stmt, statement)) {
      rc = SQL_ERROR;
    } else {
      const std::string& text = statement.text;
      Bindings bindings = BindingsOf(stmt);
      std::set<SQLUSMALLINT> untyped;
      for (;;) {
        Casts casts = CastsOf(bindings, untyped);
        std::vector<SQLWCHAR> sql = WideStatement(WithCasts(text, casts));
        rc = p.SQLExecDirectW(stmt, sql.data(), SQL_NTS);
        auto number = UntypedParameter(stmt, rc, text, bindings, casts);
        if (!number) break;
        untyped.insert(*number);
        savepoint.Undo();
      }
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) FollowDatabaseFile(stmt, statement);
    }
    rc = savepoint.Close(rc);
  }
  // Kill points: every statement, and the statements of one first word.
  std::string original = given.value_or("");
  std::size_t from = original.find_first_not_of(" \t\r\n");
  std::size_t to = from == std::string::npos ? from : original.find_first_of(" \t\r\n(", from);
  win::fault::PassKillPoint("Statement");
  if (from != std::string::npos) win::fault::PassKillPoint("Statement:" + original.substr(from, to - from));
  return rc;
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

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ForgetExecution(stmt);
  std::optional<std::string> given = StatementIn(text, length);
  if (!given) {
    PostOwn(stmt, "42000", -131, kNulInStatement);
    return SQL_ERROR;
  }
  std::string original = *given;
  if (!TranslatedEscapes(stmt, &original)) return SQL_ERROR;
  sqlany::RewrittenStatement statement = sqlany::RewriteStatement(original);
  // A check asks the server first: in a savepoint of its own, should it fail.
  if (!statement.positionalInserts.empty()) {
    StatementSavepoint savepoint(ConnectionOfStatement(stmt));
    if (!PositionalInsertsFit(stmt, statement)) return savepoint.Close(SQL_ERROR);
  }
  // The driver runs a load only when it is executed directly.
  PreparedText prepared{statement.load ? original : statement.text, CastsOf(BindingsOf(stmt), {}), {},
                        statement.transactionControl};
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

// A parameter bound as binary after the statement was prepared, or no
// longer bound so, or one whose type the statement does not fix bound with
// another type, changes its cast: the statement is prepared again.
SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ForgetExecution(stmt);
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
  if (!prepared) return savepoint.Close(p.SQLExecute(stmt));
  for (;;) {
    Casts casts = CastsOf(bindings, prepared->untyped);
    if (casts != prepared->casts) {
      SQLRETURN rc = PrepareAgain(stmt, WithCasts(prepared->text, casts), bindings);
      prepared->casts = casts;
      if (!SQL_SUCCEEDED(rc)) {
        std::lock_guard<std::mutex> guard(State().lock);
        if (State().prepared.count(stmt)) State().prepared[stmt] = *prepared;
        return savepoint.Close(rc);
      }
    }
    SQLRETURN rc = p.SQLExecute(stmt);
    auto number = UntypedParameter(stmt, rc, prepared->text, bindings, casts);
    if (number) {
      prepared->untyped.insert(*number);
      savepoint.Undo();
      continue;
    }
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().prepared.count(stmt)) State().prepared[stmt] = *prepared;
    return savepoint.Close(rc);
  }
}

// A statement given its data at execution runs at its last SQLParamData.
SQLRETURN SQL_API SQLParamData(SQLHSTMT stmt, SQLPOINTER* value) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ClearOwn(stmt);
  StatementSavepoint savepoint(ConnectionOfStatement(stmt));
  SQLRETURN rc = savepoint.Close(p.SQLParamData(stmt, value));
  std::lock_guard<std::mutex> guard(State().lock);
  if (rc == SQL_NEED_DATA && value) State().dataAsked[stmt] = *value;
  else State().dataAsked.erase(stmt);
  return rc;
}

// The data of a parameter at execution. A length is read only for text
// and bytes: for a value of fixed size, as for the engine, what is given is
// the value (psqlODBC would take SQL_NTS there for a length); a length
// that is none of the lengths there are is refused.
SQLRETURN SQL_API SQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ClearOwn(stmt);
  std::optional<ParameterBinding> binding;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto asked = State().dataAsked.find(stmt);
    auto bound = State().parameters.find(stmt);
    if (asked != State().dataAsked.end() && bound != State().parameters.end())
      for (const auto& [number, b] : bound->second)
        if (b.value == asked->second) binding = b;
  }
  std::optional<SQLLEN> fixed = binding ? sqlany::FixedSize(sqlany::ValueCType(*binding)) : std::nullopt;
  bool dataAtExecution = length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
  bool isLength = binding ? sqlany::IsLength(*binding, length)
                          : length >= 0 || length == SQL_NTS || length == SQL_NULL_DATA || length == SQL_DEFAULT_PARAM;
  if (!isLength || dataAtExecution) {
    PostOwn(stmt, "HY090", -155, "Invalid string or buffer length");
    return SQL_ERROR;
  }
  if (fixed && length != SQL_NULL_DATA && length != SQL_DEFAULT_PARAM) length = *fixed;
  return p.SQLPutData(stmt, data, length);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction,
                                   SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN capacity,
                                   SQLLEN* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ClearOwn(stmt);
  // psqlODBC takes any number for an SQL type, and runs the statement with it.
  if (!sqlany::KnownSqlType(sqlType)) {
    PostOwn(stmt, "HY004", -759, "Invalid SQL data type");
    return SQL_ERROR;
  }
  if (!sqlany::KnownCType(cType)) {
    PostOwn(stmt, "HY003", -759, "Invalid application buffer type");
    return SQL_ERROR;
  }
  if (!sqlany::Converts(cType, sqlType)) {
    PostOwn(stmt, "07006", -157, "Restricted data type attribute violation");
    return SQL_ERROR;
  }
  SQLRETURN rc =
      p.SQLBindParameter(stmt, number, direction, cType, sqlType, size, digits, value, capacity, length);
  if (SQL_SUCCEEDED(rc)) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().parameters[stmt][number] = {direction, cType, sqlType, size, digits, value, capacity, length};
  }
  return rc;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  if (auto rows = LoadedRows(stmt)) {
    if (count) *count = *rows;
    return SQL_SUCCESS;
  }
  return p.SQLRowCount(stmt, count);
}

SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                                SQLINTEGER outCapacity, SQLINTEGER* outLength) {
  if (!Psqlodbc().loaded) return SQL_INVALID_HANDLE;
  ClearOwn(dbc);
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

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value,
                              SQLSMALLINT capacity, SQLSMALLINT* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  if (auto text = EngineInfo(dbc, type)) return WriteInfoText(*text, value, capacity, length);
  return p.SQLGetInfoW(dbc, type, value, capacity, length);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLWCHAR* sqlstate, SQLINTEGER* native, SQLWCHAR* message,
                                 SQLSMALLINT capacity, SQLSMALLINT* length) {
  Diagnostic d;
  SQLRETURN rc = ReadDiagnostic(type, handle, record, &d);
  if (rc != SQL_SUCCESS) return rc;
  if (sqlstate) CopyWide(win::FromUtf8(d.sqlstate), sqlstate, 6);
  if (native) *native = d.native;
  if (length) *length = static_cast<SQLSMALLINT>(d.message.size());
  bool cut = CopyWide(d.message, message, capacity > 0 ? static_cast<std::size_t>(capacity) : 0);
  return cut && message ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                   SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT capacity,
                                   SQLSMALLINT* length) {
  auto own = OwnOf(handle);
  if (own && record == 0) {
    if (field == SQL_DIAG_NUMBER) {
      if (info) *static_cast<SQLINTEGER*>(info) = static_cast<SQLINTEGER>(own->size());
      return SQL_SUCCESS;
    }
    if (field == SQL_DIAG_RETURNCODE) {
      if (info) *static_cast<SQLRETURN*>(info) = SQL_ERROR;
      return SQL_SUCCESS;
    }
    return SQL_NO_DATA;
  }
  bool ours = field == SQL_DIAG_SQLSTATE || field == SQL_DIAG_NATIVE || field == SQL_DIAG_MESSAGE_TEXT;
  if (own && !ours) {
    if (record < 1 || static_cast<std::size_t>(record) > own->size()) return SQL_NO_DATA;
    switch (field) {
      case SQL_DIAG_CLASS_ORIGIN:
      case SQL_DIAG_SUBCLASS_ORIGIN:
        return WriteInfoText("ISO 9075", info, capacity, length);
      case SQL_DIAG_CONNECTION_NAME:
      case SQL_DIAG_SERVER_NAME:
        return WriteInfoText("", info, capacity, length);
      case SQL_DIAG_COLUMN_NUMBER:
      case SQL_DIAG_ROW_NUMBER:
        if (info) *static_cast<SQLLEN*>(info) = -1;
        return SQL_SUCCESS;
      default:
        return SQL_NO_DATA;
    }
  }
  if (!ours) {
    const auto& p = Psqlodbc();
    if (!p.loaded) return SQL_INVALID_HANDLE;
    return p.SQLGetDiagFieldW(type, handle, record, field, info, capacity, length);
  }
  Diagnostic d;
  SQLRETURN rc = ReadDiagnostic(type, handle, record, &d);
  if (rc != SQL_SUCCESS) return rc;
  if (field == SQL_DIAG_NATIVE) {
    if (info) *static_cast<SQLINTEGER*>(info) = d.native;
    return SQL_SUCCESS;
  }
  return WriteInfoText(field == SQL_DIAG_SQLSTATE ? d.sqlstate : win::ToUtf8(d.message), info,
                       capacity, length);
}

// The catalog calls: each name argument is found case-blind (CatalogName);
// a catalog (database) name and a list of table types go as given.
// SQLColumnPrivileges and SQLSpecialColumns take the names too, though
// psqlODBC answers the first with an error and the second without rows.
#define SQLANY_NAME(kind, use, name) \
  CatalogName name##Name(stmt, NameKind::kind, CatalogName::use, name, name##Length)
#define SQLANY_GIVE(name) name##Name.Text(), name##Name.Length()
#define SQLANY_CATALOG_CALL_READY \
  const auto& p = Psqlodbc();      \
  if (!p.loaded) return SQL_INVALID_HANDLE; \
  ForgetExecution(stmt);           \
  StatementSavepoint savepoint(ConnectionOfStatement(stmt))

SQLRETURN SQL_API SQLTablesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                             SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                             SQLSMALLINT tableLength, SQLWCHAR* type, SQLSMALLINT typeLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  return savepoint.Close(p.SQLTablesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), type,
                      typeLength));
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                              SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                              SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  SQLANY_NAME(kColumn, kPattern, column);
  auto columns = [&](SQLHSTMT on) {
    return p.SQLColumnsW(on, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), SQLANY_GIVE(column));
  };
  // psqlODBC's answer, read on a statement of the driver's with the same
  // way of reading names, is given corrected; should that fail, as it is.
  SQLHDBC dbc = ConnectionOfStatement(stmt);
  SQLHANDLE own = nullptr;
  std::optional<ResultCopy> copy;
  if (dbc && p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &own) == SQL_SUCCESS) {
    SQLULEN identifiers = SQL_FALSE;
    p.SQLGetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, &identifiers, 0, nullptr);
    p.SQLSetStmtAttrW(own, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(identifiers), 0);
    if (SQL_SUCCEEDED(columns(own))) copy = ReadResult(own);
    p.SQLFreeHandle(SQL_HANDLE_STMT, own);
  }
  if (!copy) return savepoint.Close(columns(stmt));
  WithEngineCharacterTypes(dbc, &*copy);
  SQLRETURN rc = GiveResult(stmt, *copy);
  return savepoint.Close(SQL_SUCCEEDED(rc) ? rc : columns(stmt));
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                       SQLSMALLINT tableLength, SQLWCHAR* column,
                                       SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  SQLANY_NAME(kColumn, kPattern, column);
  return savepoint.Close(p.SQLColumnPrivilegesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table),
                                SQLANY_GIVE(column)));
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                      SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                      SQLSMALLINT tableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  return savepoint.Close(p.SQLTablePrivilegesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table)));
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                  SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                  SQLSMALLINT tableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return savepoint.Close(p.SQLPrimaryKeysW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table)));
}

SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT stmt, SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                  SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLWCHAR* pkTable,
                                  SQLSMALLINT pkTableLength, SQLWCHAR* fkCatalog,
                                  SQLSMALLINT fkCatalogLength, SQLWCHAR* fkSchema,
                                  SQLSMALLINT fkSchemaLength, SQLWCHAR* fkTable,
                                  SQLSMALLINT fkTableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, pkSchema);
  SQLANY_NAME(kTable, kName, pkTable);
  SQLANY_NAME(kSchema, kName, fkSchema);
  SQLANY_NAME(kTable, kName, fkTable);
  return savepoint.Close(p.SQLForeignKeysW(stmt, pkCatalog, pkCatalogLength, SQLANY_GIVE(pkSchema), SQLANY_GIVE(pkTable),
                           fkCatalog, fkCatalogLength, SQLANY_GIVE(fkSchema), SQLANY_GIVE(fkTable)));
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                 SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT accuracy) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return savepoint.Close(p.SQLStatisticsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), unique,
                          accuracy));
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT stmt, SQLUSMALLINT columnType, SQLWCHAR* catalog,
                                     SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                     SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return savepoint.Close(p.SQLSpecialColumnsW(stmt, columnType, catalog, catalogLength, SQLANY_GIVE(schema),
                              SQLANY_GIVE(table), scope, nullable));
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                 SQLSMALLINT procedureLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kProcedure, kPattern, procedure);
  return savepoint.Close(p.SQLProceduresW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(procedure)));
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                       SQLSMALLINT procedureLength, SQLWCHAR* column,
                                       SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kProcedure, kPattern, procedure);
  // psqlODBC finds no parameter by name, whatever its case.
  return savepoint.Close(p.SQLProcedureColumnsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(procedure),
                                column, columnLength));
}

#undef SQLANY_CATALOG_CALL_READY
#undef SQLANY_GIVE
#undef SQLANY_NAME

#define SQLANY_DESCRIBING(name, params, args)                              \
  SQLRETURN SQL_API name params {                                          \
    const auto& p = Psqlodbc();                                            \
    if (!p.loaded) return SQL_ERROR;                                       \
    ClearOwnOfCall args;                                                   \
    return Describing(SQLANY_FIRST args, [&] { return p.name args; });    \
  }
#define SQLANY_FIRST(handle, ...) handle
SQLANY_DESCRIBING_ENTRIES(SQLANY_DESCRIBING)
#undef SQLANY_DESCRIBING

// A result's character columns are described with their declared length
// and the engine's type name (see "character columns").
SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLWCHAR* szColName, SQLSMALLINT cbColNameMax,
                                  SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                                  SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ClearOwn(hstmt);
  return Describing(hstmt, [&] {
    SQLRETURN rc =
        p.SQLDescribeColW(hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType, pcbColDef, pibScale, pfNullable);
    if (SQL_SUCCEEDED(rc) && pcbColDef)
      if (auto length = ResultCharacterLength(hstmt, icol)) *pcbColDef = static_cast<SQLULEN>(*length);
    return rc;
  });
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField, SQLPOINTER pCharAttr,
                                   SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr, SQLLEN* pNumAttr) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ClearOwn(hstmt);
  return Describing(hstmt, [&] {
    SQLRETURN rc = p.SQLColAttributeW(hstmt, iCol, iField, pCharAttr, cbCharAttrMax, pcbCharAttr, pNumAttr);
    if (!SQL_SUCCEEDED(rc)) return rc;
    switch (iField) {
      case SQL_DESC_LENGTH: case SQL_COLUMN_PRECISION: case SQL_DESC_DISPLAY_SIZE:
      case SQL_COLUMN_LENGTH: case SQL_DESC_OCTET_LENGTH: case SQL_DESC_TYPE_NAME: case SQL_DESC_LOCAL_TYPE_NAME:
        break;
      default:
        return rc;
    }
    auto length = ResultCharacterLength(hstmt, iCol);
    if (!length) return rc;
    if (iField == SQL_DESC_TYPE_NAME || iField == SQL_DESC_LOCAL_TYPE_NAME)
      return WriteInfoText(CharacterTypeName(*length), pCharAttr, cbCharAttrMax, pcbCharAttr);
    bool octets = iField == SQL_COLUMN_LENGTH || iField == SQL_DESC_OCTET_LENGTH;
    if (pNumAttr) *pNumAttr = octets ? OctetLength(*length) : *length;
    return rc;
  });
}

// A change of a result's rows runs at the server, in a savepoint as a statement does.
#define SQLANY_ROW_CHANGING(name, params, args)                    \
  SQLRETURN SQL_API name params {                                  \
    const auto& p = Psqlodbc();                                    \
    if (!p.loaded) return SQL_ERROR;                               \
    ClearOwnOfCall args;                                           \
    StatementSavepoint savepoint(ConnectionOfStatement(SQLANY_FIRST args)); \
    return savepoint.Close(p.name args);                           \
  }
SQLANY_ROW_CHANGING_ENTRIES(SQLANY_ROW_CHANGING)
#undef SQLANY_ROW_CHANGING
#undef SQLANY_FIRST

#define SQLANY_FORWARD(name, params, args)         \
  SQLRETURN SQL_API name params {                  \
    const auto& p = Psqlodbc();                    \
    if (!p.loaded) return SQL_ERROR;               \
    ClearOwnOfCall args;                           \
    return p.name args;                            \
  }
SQLANY_FORWARDED_ENTRIES(SQLANY_FORWARD)
#undef SQLANY_FORWARD

}  // extern "C"
