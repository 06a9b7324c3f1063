// The driver's ODBC entry points: the wide-character ones and those without
// text. The driver manager converts every ANSI and ODBC 2 call to these, so
// each hook lives in one place. Handles are psqlODBC's own; the driver keeps
// beside them what SQL Anywhere adds: the connection's engine and database,
// its own diagnostics for a refused connection, and the native codes.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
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
#include "psqlodbc.h"
#include "sql_tokens.h"
#include "statement_rewrite.h"
#include "throwaway_batch.h"

using sqlany::Psqlodbc;

namespace {

constexpr const char* kMessagePrefix = "[Adaptive Server Anywhere]";
constexpr const char* kEngineVersion = "07.00.0000";

// ------------------------------------------------------------ text

std::u16string WideIn(const SQLWCHAR* text, SQLINTEGER length) {
  if (!text) return {};
  const auto* t = reinterpret_cast<const char16_t*>(text);
  if (length == SQL_NTS) return std::u16string(t);
  return std::u16string(t, static_cast<std::size_t>(length < 0 ? 0 : length));
}

std::string Utf8In(const SQLWCHAR* text, SQLINTEGER length) { return win::ToUtf8(WideIn(text, length)); }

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

// What a statement was prepared with and the parameters bound to it; see
// "binary parameters" below.
struct PreparedText {
  std::string text;                   // the PostgreSQL text, before casts
  std::set<SQLUSMALLINT> castBinary;  // the parameters cast in what psqlODBC prepared
};

// A parameter as the application bound it.
struct ParameterBinding {
  SQLSMALLINT direction, cType, sqlType;
  SQLULEN size;
  SQLSMALLINT digits;
  SQLPOINTER value;
  SQLLEN capacity;
  SQLLEN* length;

  bool Binary() const {
    return direction == SQL_PARAM_INPUT &&
           (sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY);
  }
};

using Bindings = std::map<SQLUSMALLINT, ParameterBinding>;

struct DriverState {
  std::mutex lock;
  std::map<SQLHANDLE, Connection> connections;
  std::map<SQLHANDLE, SQLHANDLE> statementConnection;
  std::map<SQLHANDLE, std::vector<OwnDiagnostic>> own;
  std::map<SQLHANDLE, SQLLEN> loadedRows;  // the row count of a statement's load
  std::map<SQLHANDLE, Bindings> parameters;
  std::map<SQLHANDLE, PreparedText> prepared;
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
    PostOwn(dbc, "IM003", 0, "psqlODBC cannot be loaded");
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
  std::vector<SQLWCHAR> in(text.begin(), text.end());
  in.push_back(0);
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
std::optional<std::string> QueryValue(SQLHDBC dbc, const char16_t* sql) {
  const auto& p = Psqlodbc();
  SQLHANDLE stmt = nullptr;
  if (p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return std::nullopt;
  std::optional<std::string> value;
  std::u16string text(sql);
  std::vector<SQLWCHAR> in(text.begin(), text.end());
  in.push_back(0);
  if (SQL_SUCCEEDED(p.SQLExecDirectW(stmt, in.data(), SQL_NTS)) && SQL_SUCCEEDED(p.SQLFetch(stmt))) {
    char buffer[2048];
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(p.SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length)) &&
        length != SQL_NULL_DATA)
      value = std::string(buffer);
  }
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return value;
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
  if (statement.dbspacePages || statement.dbspaceBytes) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return;
    std::uint64_t add = statement.dbspacePages ? static_cast<std::uint64_t>(statement.dbspacePages) * page
                                               : (static_cast<std::uint64_t>(statement.dbspaceBytes) + page - 1) / page * page;
    sqlany::GrowDatabaseFile(path, static_cast<std::uint64_t>(st.st_size) + add, &error);
  }
  sqlany::DatabaseFileHeader header;
  std::string log;
  if (statement.translogPages && sqlany::ReadDatabaseFile(path, &header, &error) && !header.logPath.empty() &&
      win::MapPath(win::FromUtf8(header.logPath), log) == 0) {
    struct stat st{};
    if (::stat(log.c_str(), &st) != 0) return;
    sqlany::GrowDatabaseFile(log, static_cast<std::uint64_t>(st.st_size) + statement.translogPages * page, &error);
  }
}

// The engine refuses a positional INSERT whose value count differs from the
// table's column count, which PostgreSQL would take, filling the missing
// columns with their defaults. False, with the engine's diagnostic on the
// statement, for one that does not fit; nothing is sent then.
bool PositionalInsertsFit(SQLHSTMT stmt, const sqlany::RewrittenStatement& statement) {
  for (const auto& insert : statement.positionalInserts) {
    std::u16string query = win::FromUtf8(sqlany::ColumnCountQuery(insert));
    auto columns = QueryValue(ConnectionOfStatement(stmt), query.c_str());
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

std::vector<SQLWCHAR> WideStatement(const std::string& text) {
  std::u16string wide = win::FromUtf8(text);
  std::vector<SQLWCHAR> out(wide.begin(), wide.end());
  out.push_back(0);
  return out;
}

// ------------------------------------------------------------ binary parameters

// PostgreSQL types a parameter by where it stands, and one that stands
// alone (SELECT ?) is text: psqlODBC then sends a binary value's bytes as
// text, which fails on a NUL byte, or refuses a long one as no large
// object. A parameter bound as binary is therefore cast to bytea in the
// statement psqlODBC runs, which is a no-op where it is a binary column's.
Bindings BindingsOf(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto it = State().parameters.find(stmt);
  return it == State().parameters.end() ? Bindings{} : it->second;
}

std::set<SQLUSMALLINT> BinaryParameters(const Bindings& bindings) {
  std::set<SQLUSMALLINT> binary;
  for (const auto& [number, binding] : bindings)
    if (binding.Binary()) binary.insert(number);
  return binary;
}

std::set<SQLUSMALLINT> BinaryParametersOf(SQLHANDLE stmt) { return BinaryParameters(BindingsOf(stmt)); }

// A batch without parameters in autocommit on a throw-away database, as
// the engine runs it faster there (throwaway_batch.h).
std::optional<std::string> ThrowAwayBatch(SQLHSTMT stmt, const std::string& sent) {
  SQLHANDLE dbc = ConnectionOfStatement(stmt);
  if (!dbc || !sqlany::IsBatch(sent) || !BindingsOf(stmt).empty() || !OnThrowAwayDatabase(dbc) || !InAutocommit(dbc))
    return std::nullopt;
  return sqlany::ThrowAwayBatchText(
      sent, [dbc](const std::string& sql) { return QueryValue(dbc, win::FromUtf8(sql).c_str()); });
}

void ForgetParameters(SQLHANDLE stmt) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().parameters.erase(stmt);
}

// The text with each of the given parameter markers (counted from 1,
// outside strings, names and comments) as CAST(? AS bytea).
std::string WithBinaryCasts(const std::string& sql, const std::set<SQLUSMALLINT>& binary) {
  if (binary.empty()) return sql;
  std::string out;
  std::size_t marker = 0;
  for (const auto& t : sqlany::Tokenize(sql)) {
    bool isMarker = t.kind == sqlany::TokenKind::Punct && t.text == "?";
    if (isMarker && binary.count(static_cast<SQLUSMALLINT>(++marker))) out += "CAST(? AS bytea)";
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
  std::vector<SQLWCHAR> value(given.begin(), given.end());
  value.push_back(0);
  SQLLEN valueBytes = static_cast<SQLLEN>(given.size() * sizeof(SQLWCHAR));
  std::vector<SQLWCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  std::optional<std::u16string> chosen;
  if (SQL_SUCCEEDED(p.SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                       given.size() + 1, 0, value.data(), valueBytes, &valueBytes)) &&
      SQL_SUCCEEDED(p.SQLExecDirectW(stmt, text.data(), SQL_NTS)) && SQL_SUCCEEDED(p.SQLFetch(stmt))) {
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
    // An identifier argument (SQL_ATTR_METADATA_ID) is psqlODBC's to fold.
    SQLULEN identifiers = SQL_FALSE;
    Psqlodbc().SQLGetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, &identifiers, 0, nullptr);
    if (identifiers == SQL_TRUE) return;
    std::u16string given = WideIn(text, length);
    if (!HasCase(given)) return;
    auto stored = StoredSpelling(ConnectionOfStatement(stmt), kind, use == kPattern, given);
    if (!stored) return;
    own_.assign(stored->begin(), stored->end());
    own_.push_back(0);
    text_ = own_.data();
    length_ = SQL_NTS;
  }
  CatalogName(const CatalogName&) = delete;
  CatalogName& operator=(const CatalogName&) = delete;

  SQLWCHAR* Text() const { return text_; }
  SQLSMALLINT Length() const { return length_; }

 private:
  SQLWCHAR* text_;
  SQLSMALLINT length_;
  std::vector<SQLWCHAR> own_;
};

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
  if (rc == SQL_SUCCESS) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().own.erase(handle);
    State().connections.erase(handle);
    State().statementConnection.erase(handle);
    State().loadedRows.erase(handle);
    State().parameters.erase(handle);
    State().prepared.erase(handle);
  }
  return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  SQLRETURN rc = p.SQLFreeStmt(stmt, option);
  if (option == SQL_DROP && rc == SQL_SUCCESS) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().statementConnection.erase(stmt);
    State().own.erase(stmt);
    State().loadedRows.erase(stmt);
    State().parameters.erase(stmt);
    State().prepared.erase(stmt);
  }
  if (option == SQL_RESET_PARAMS && SQL_SUCCEEDED(rc)) ForgetParameters(stmt);
  return rc;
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
  }
  std::string sent = Utf8In(text, length);
  sqlany::RewrittenStatement statement = sqlany::RewriteStatement(sent);
  SQLRETURN rc;
  if (statement.load) {
    rc = ExecuteLoad(stmt, statement);
  } else if (!PositionalInsertsFit(stmt, statement)) {
    rc = SQL_ERROR;
  } else {
    std::vector<SQLWCHAR> sql = WideStatement(WithBinaryCasts(ThrowAwayBatch(stmt, sent).value_or(statement.text),
                                                              BinaryParametersOf(stmt)));
    rc = p.SQLExecDirectW(stmt, sql.data(), SQL_NTS);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) FollowDatabaseFile(stmt, statement);
  }
  // Kill points: every statement, and the statements of one first word.
  std::size_t from = sent.find_first_not_of(" \t\r\n");
  std::size_t to = from == std::string::npos ? from : sent.find_first_of(" \t\r\n(", from);
  win::fault::PassKillPoint("Statement");
  if (from != std::string::npos) win::fault::PassKillPoint("Statement:" + sent.substr(from, to - from));
  return rc;
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ForgetExecution(stmt);
  std::string original = Utf8In(text, length);
  sqlany::RewrittenStatement statement = sqlany::RewriteStatement(original);
  if (!PositionalInsertsFit(stmt, statement)) return SQL_ERROR;
  // The driver runs a load only when it is executed directly.
  PreparedText prepared{statement.load ? original : statement.text, BinaryParametersOf(stmt)};
  std::vector<SQLWCHAR> sql = WideStatement(WithBinaryCasts(prepared.text, prepared.castBinary));
  SQLRETURN rc = p.SQLPrepareW(stmt, sql.data(), SQL_NTS);
  std::lock_guard<std::mutex> guard(State().lock);
  if (SQL_SUCCEEDED(rc)) State().prepared[stmt] = std::move(prepared);
  else State().prepared.erase(stmt);
  return rc;
}

// A parameter bound as binary after the statement was prepared, or no
// longer bound so, changes its cast: the statement is prepared again. psqlODBC
// keeps the parameter types it learnt from an earlier execution, so the
// bindings are reset and made again around it.
SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  Bindings bindings = BindingsOf(stmt);
  std::set<SQLUSMALLINT> binary = BinaryParameters(bindings);
  std::optional<std::string> again;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto it = State().prepared.find(stmt);
    if (it != State().prepared.end() && it->second.castBinary != binary) {
      again = WithBinaryCasts(it->second.text, binary);
      it->second.castBinary = binary;
    }
  }
  if (again) {
    std::vector<SQLWCHAR> sql = WideStatement(*again);
    SQLRETURN rc = p.SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    if (SQL_SUCCEEDED(rc)) rc = p.SQLPrepareW(stmt, sql.data(), SQL_NTS);
    for (const auto& [number, b] : bindings)
      if (SQL_SUCCEEDED(rc))
        rc = p.SQLBindParameter(stmt, number, b.direction, b.cType, b.sqlType, b.size, b.digits, b.value,
                                b.capacity, b.length);
    if (!SQL_SUCCEEDED(rc)) return rc;
  }
  return p.SQLExecute(stmt);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction,
                                   SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN capacity,
                                   SQLLEN* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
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
  std::u16string text = win::FromUtf8(sqlany::RewriteStatement(Utf8In(in, inLength)).text);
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
  if (!p.loaded) return SQL_INVALID_HANDLE

SQLRETURN SQL_API SQLTablesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                             SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                             SQLSMALLINT tableLength, SQLWCHAR* type, SQLSMALLINT typeLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  return p.SQLTablesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), type,
                      typeLength);
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                              SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                              SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  SQLANY_NAME(kColumn, kPattern, column);
  return p.SQLColumnsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table),
                       SQLANY_GIVE(column));
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                       SQLSMALLINT tableLength, SQLWCHAR* column,
                                       SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  SQLANY_NAME(kColumn, kPattern, column);
  return p.SQLColumnPrivilegesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table),
                                SQLANY_GIVE(column));
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                      SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                      SQLSMALLINT tableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  return p.SQLTablePrivilegesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table));
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                  SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                  SQLSMALLINT tableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return p.SQLPrimaryKeysW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table));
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
  return p.SQLForeignKeysW(stmt, pkCatalog, pkCatalogLength, SQLANY_GIVE(pkSchema), SQLANY_GIVE(pkTable),
                           fkCatalog, fkCatalogLength, SQLANY_GIVE(fkSchema), SQLANY_GIVE(fkTable));
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                 SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT accuracy) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return p.SQLStatisticsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), unique,
                          accuracy);
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT stmt, SQLUSMALLINT columnType, SQLWCHAR* catalog,
                                     SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                     SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return p.SQLSpecialColumnsW(stmt, columnType, catalog, catalogLength, SQLANY_GIVE(schema),
                              SQLANY_GIVE(table), scope, nullable);
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                 SQLSMALLINT procedureLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kProcedure, kPattern, procedure);
  return p.SQLProceduresW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(procedure));
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                       SQLSMALLINT procedureLength, SQLWCHAR* column,
                                       SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kProcedure, kPattern, procedure);
  // psqlODBC finds no parameter by name, whatever its case.
  return p.SQLProcedureColumnsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(procedure),
                                column, columnLength);
}

#undef SQLANY_CATALOG_CALL_READY
#undef SQLANY_GIVE
#undef SQLANY_NAME

#define SQLANY_FORWARD(name, params, args)         \
  SQLRETURN SQL_API name params {                  \
    const auto& p = Psqlodbc();                    \
    return p.loaded ? p.name args : SQL_ERROR;     \
  }
SQLANY_FORWARDED_ENTRIES(SQLANY_FORWARD)
#undef SQLANY_FORWARD

}  // extern "C"
