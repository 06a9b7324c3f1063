// The product's bulk-copy library (vavivid.h) over ODBC: a copy session is
// one connection to the machine's data source whose "ServerName" value
// names the server (HKLM, then HKCU "SOFTWARE\ODBC\ODBC.INI"), and a copy
// inserts the file's rows through it with parameters, batch by batch.
#include "vavivid.h"

// The stand-in's headers before the ODBC ones, whose BOOL macro would
// rename the stand-in's type.
#include "win/machine.h"
#include "win/registry_key.h"
#include "win/text.h"

#include <sql.h>
#include <sqlext.h>
#undef BOOL

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every exported call holds this for its whole work, so the shared environment, the session map
// and each connection are used by one call at a time.
std::mutex sessionsLock;

// The map takes handles from next, which only grows, so a cleaned-up handle number is never given
// out again.
struct Sessions {
  SQLHENV environment = SQL_NULL_HENV;
  std::map<int, SQLHDBC> open;
  int next = 0;
};

Sessions& TheSessions() {
  static auto* sessions = new Sessions;  // outlives every static
  return *sessions;
}

// Allocates the environment on first use and asks for ODBC 3 behaviour; if allocation fails, the
// result is null and the next call tries again.
SQLHENV Environment() {
  Sessions& s = TheSessions();
  if (!s.environment && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.environment)))
    SQLSetEnvAttr(s.environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return s.environment;
}

// Callers hold sessionsLock; an unknown or cleaned-up handle gives nullopt.
std::optional<SQLHDBC> Session(int handle) {
  auto it = TheSessions().open.find(handle);
  if (it == TheSessions().open.end()) return std::nullopt;
  return it->second;
}

// Folds ASCII letters only.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// The data source of the server: the first whose ServerName is its name,
// compared without regard to case.
std::optional<std::u16string> DataSourceOf(const std::u16string& server) {
  // HKLM is searched fully before HKCU; a key without a ServerName text is skipped.
  for (win::HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    auto sources = win::RegistryKey::Open(hive, u"SOFTWARE\\ODBC\\ODBC.INI");
    for (const std::u16string& name : sources.SubKeys()) {
      auto key = win::RegistryKey::Open(sources.get(), name);
      auto value = key.Text(u"ServerName");
      if (value && Upper(*value) == Upper(server)) return name;
    }
  }
  return std::nullopt;
}

// "name" or "owner.name" of letters, digits, "_", "$", "#", each part
// beginning with a letter or "_": the only table names put into a statement.
bool PlainTableName(const std::string& name) {
  // partStart is true at the start and after a dot: "dbo.Calls" passes, "1a" fails on its first
  // character, "a..b" fails on its second dot and "a." fails the final check.
  bool partStart = true;
  for (char c : name) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool other = (c >= '0' && c <= '9') || c == '$' || c == '#';
    if (c == '.' && !partStart) {
      partStart = true;
      continue;
    }
    if (!(letter || (other && !partStart))) return false;
    partStart = false;
  }
  // At most one dot, so "a.b.c" fails even though each part is well formed.
  return !partStart && std::count(name.begin(), name.end(), '.') <= 1;
}

// Splits on the whole delimiter string and keeps empty fields: with "|", "a||b|" gives
// {"a","","b",""}.
std::vector<std::string> Fields(const std::string& line, const std::string& delimiter) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = line.find(delimiter, start);
    fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return fields;
    start = at + delimiter.size();
  }
}

// One row through the statement prepared for its number of fields.
class RowInserter {
 public:
  RowInserter(SQLHDBC dbc, std::string table) : dbc_(dbc), table_(std::move(table)) {}
  ~RowInserter() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  // Each field is bound as character input, and an empty field is bound as SQL NULL; the bound
  // buffers are the fields and the local lengths, which stay alive until SQLExecute returns.
  bool Insert(std::vector<std::string>& fields) {
    // A row whose field count differs from the prepared one prepares a new INSERT, so rows of
    // varying width each get a matching number of markers.
    if (fields.size() != prepared_ && !Prepare(fields.size())) return false;
    std::vector<SQLLEN> lengths(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      lengths[i] = fields[i].empty() ? SQL_NULL_DATA : static_cast<SQLLEN>(fields[i].size());
      SQLRETURN rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                      SQL_VARCHAR, fields[i].size() + 1, 0, fields[i].data(),
                                      static_cast<SQLLEN>(fields[i].size()), &lengths[i]);
      if (!SQL_SUCCEEDED(rc)) return false;
    }
    return SQL_SUCCEEDED(SQLExecute(stmt_));
  }

 private:
  // prepared_ is zeroed first, so a failed prepare makes the next row prepare again; old bindings
  // are reset. Example: a count of 3 gives "INSERT INTO t VALUES (?, ?, ?)".
  bool Prepare(std::size_t count) {
    if (!stmt_ && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_))) return false;
    std::string sql = "INSERT INTO " + table_ + " VALUES (";
    for (std::size_t i = 0; i < count; ++i) sql += i ? ", ?" : "?";
    sql += ")";
    prepared_ = 0;
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) return false;
    prepared_ = count;
    return true;
  }
  SQLHDBC dbc_;
  std::string table_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::size_t prepared_ = 0;
};

bool EndBatch(SQLHDBC dbc, SQLSMALLINT completion) {
  return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, completion));
}

// Rows are committed every batchRows rows, and *committed counts only committed rows. Example:
// with batchRows 2, five rows are committed at rows 2 and 4 and at the end, for a total of 5. A
// failed insert rolls back only the open batch.
int Copy(SQLHDBC dbc, const std::string& table, std::ifstream& file, int batchRows,
         const std::string& delimiter, int* committed) {
  RowInserter inserter(dbc, table);
  std::string line;
  int inBatch = 0;
  while (std::getline(file, line)) {
    // A trailing carriage return is dropped so CRLF files split the same way; lines that are then
    // empty are skipped and do not count toward a batch.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields = Fields(line, delimiter);
    if (!inserter.Insert(fields)) {
      EndBatch(dbc, SQL_ROLLBACK);
      return DBL_E_COPY;
    }
    if (++inBatch == batchRows) {
      if (!EndBatch(dbc, SQL_COMMIT)) return DBL_E_COPY;
      *committed += inBatch;
      inBatch = 0;
    }
  }
  // A read error, unlike end of file, rolls back the open batch and gives DBL_E_FILE.
  if (file.bad()) {
    EndBatch(dbc, SQL_ROLLBACK);
    return DBL_E_FILE;
  }
  if (!EndBatch(dbc, SQL_COMMIT)) return DBL_E_COPY;
  *committed += inBatch;
  return DBL_OK;
}

}  // namespace

SV_API int CDECL_CALL DBL_BulkCopyInit(const char* serverName, const char* userName,
                                       const char* password, int* handle) {
  if (!serverName || !userName || !password || !handle) return DBL_E_ARGUMENT;
  std::lock_guard<std::mutex> guard(sessionsLock);
  auto dataSource = DataSourceOf(win::ToWide(serverName));
  SQLHENV environment = Environment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!dataSource || !environment || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &dbc)))
    return DBL_E_CONNECT;
  std::string dsn = win::ToUtf8(*dataSource), user(userName), secret(password);
  SQLRETURN rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(dsn.data()), SQL_NTS,
                            reinterpret_cast<SQLCHAR*>(user.data()), SQL_NTS,
                            reinterpret_cast<SQLCHAR*>(secret.data()), SQL_NTS);
  // The password copy is overwritten once SQLConnect has returned.
  std::fill(secret.begin(), secret.end(), '\0');
  // Autocommit off makes each batch in Copy a transaction ended by SQLEndTran; if it cannot be
  // set, the connection is undone.
  if (!SQL_SUCCEEDED(rc) ||
      !SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return DBL_E_CONNECT;
  }
  Sessions& sessions = TheSessions();
  *handle = sessions.next++;
  sessions.open[*handle] = dbc;
  return DBL_OK;
}

SV_API int CDECL_CALL DBL_BulkCopy(int handle, const char* table, const char* dataFile,
                                   int batchRows, int option, const char* delimiter, int* rows) {
  // Checked before taking the lock: a non-empty delimiter, a positive batch size, character mode,
  // and a table name that PlainTableName accepts, because the name is put into the statement text.
  if (!table || !dataFile || !delimiter || !*delimiter || !rows || batchRows <= 0 ||
      option != DBL_OPTION_CHARACTER || !PlainTableName(table))
    return DBL_E_ARGUMENT;
  std::lock_guard<std::mutex> guard(sessionsLock);
  auto dbc = Session(handle);
  if (!dbc) return DBL_E_HANDLE;
  std::string host;
  if (win::MapPathA(dataFile, host) != 0) return DBL_E_FILE;
  std::ifstream file(host, std::ios::binary);
  if (!file) return DBL_E_FILE;
  int committed = 0;
  int rc = Copy(*dbc, table, file, batchRows, delimiter, &committed);
  if (*rows != -1) *rows = committed;
  return rc;
}

SV_API int CDECL_CALL DBL_BulkCopyCleanup(int handle) {
  std::lock_guard<std::mutex> guard(sessionsLock);
  auto dbc = Session(handle);
  if (!dbc) return DBL_E_HANDLE;
  // Uncommitted rows are rolled back before the connection is closed and freed.
  SQLEndTran(SQL_HANDLE_DBC, *dbc, SQL_ROLLBACK);
  SQLDisconnect(*dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, *dbc);
  TheSessions().open.erase(handle);
  return DBL_OK;
}
