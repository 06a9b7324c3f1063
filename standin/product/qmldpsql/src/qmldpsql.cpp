// The product's SQL access library over ODBC (see qmldpsql.h).
#include "qmldpsql.h"

#include <algorithm>
#include <cstring>

#include "classlib/database_exception.h"
#include "classlib/odbc_connection.h"
#include "win/fault.h"
#include "win/loader.h"
#include "win/text.h"

// The ODBC headers after the stand-in's (their macros would rename its types).
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace {

// tabulor's reader of a stored login (cdecl), bound by name at run time:
// user name and password buffers of 128 UTF-16 characters each.
using GetLoginFunction = int (*)(const char16_t* loginKey, char16_t* userName, char16_t* password);
// Both the user name and password buffers are made this long and zero-filled before the reader
// runs. The user name is then cut at its first zero character.
constexpr std::size_t kStoredLoginChars = 128;

// Set only by QMSQLSetWriteHook. BeforeWrite calls it ahead of every Insert, Modify and Delete on
// any connection, passing g_writeHookContext back unchanged.
QMSQLWriteHook g_writeHook = nullptr;
void* g_writeHookContext = nullptr;

template <typename Text>
void Wipe(Text& text) {
  // Overwrites each element with zero in place and keeps the size. Passwords, bound values and
  // fetched cells are cleared this way before their memory is released.
  std::fill(text.begin(), text.end(), typename Text::value_type{});
}

// Only ASCII letters and underscore may start a name; digits are allowed from the second character
// on, through IsNameChar.
bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); }

// A plain identifier, or owner.name of two.
bool IsPlainName(const char16_t* text) {
  if (!text) return false;
  std::u16string_view name(text);
  // Only the first dot splits the name. For "a.b.c" the parts are "a" and "b.c", and the second
  // fails because a dot is no name character, so three-part names are refused. An empty side, as
  // in ".t" or "t.", fails too.
  std::size_t dot = name.find(u'.');
  auto part = [](std::u16string_view p) {
    return !p.empty() && IsNameStart(p[0]) && std::all_of(p.begin(), p.end(), IsNameChar);
  };
  if (dot == std::u16string_view::npos) return part(name);
  return part(name.substr(0, dot)) && part(name.substr(dot + 1));
}

// The ? markers of a filter, outside its string literals.
std::size_t MarkerCount(std::u16string_view filter) {
  std::size_t markers = 0;
  bool quoted = false;
  // Each apostrophe flips the quoted state, so a doubled quote inside a literal ('it''s') flips
  // twice and changes nothing. "name = '?'" counts 0 markers; "a = ? AND b = '?'" counts 1.
  for (char16_t c : filter) {
    if (c == u'\'') quoted = !quoted;
    if (c == u'?' && !quoted) ++markers;
  }
  return markers;
}

// The appended zero lets the result be passed with SQL_NTS. An embedded zero in the text therefore
// ends it for the driver.
std::vector<SQLWCHAR> Wide(std::u16string_view text) {
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// One statement handle, freed with its scope.
class Statement {
 public:
  // A failed allocation leaves the handle null; every caller checks Get() before using it.
  explicit Statement(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = nullptr;
  }
  ~Statement() {
    // Closes any open cursor before the handle itself is freed.
    if (stmt_) SQLFreeStmt(stmt_, SQL_CLOSE);
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT Get() const { return stmt_; }

 private:
  SQLHSTMT stmt_ = nullptr;
};

// The parameters of one statement, bound in order; the copies live as long
// as the statement runs and are wiped afterwards.
class Parameters {
 public:
  using Value = CQMSQLStmt::CAttrValueList::Value;
  using Kind = CQMSQLStmt::CAttrValueList::Kind;

  // Only a pointer is kept, so the Value must outlive Bind and the execution. Callers add entries
  // from lists that stay alive for the whole run.
  void Add(const Value& value) { values_.push_back(&value); }
  std::size_t Count() const { return values_.size(); }

  // Binds values_[i] as parameter i+1, so the ? markers must appear in the SQL in the order Add
  // was called. The driver reads the slot buffers at SQLExecute, so slots_ is sized once here,
  // before any address is taken, and not touched again until destruction.
  SQLRETURN Bind(SQLHSTMT stmt) {
    slots_.resize(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const Value& v = *values_[i];
      Slot& s = slots_[i];
      auto number = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN rc;
      if (v.kind == Kind::Integer) {
        s.integer = v.integer;
        // A length of 0 is not SQL_NULL_DATA, so an integer is always sent as a value, never as
        // NULL.
        s.length = 0;
        rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &s.integer, 0, &s.length);
      } else if (v.kind == Kind::Text) {
        // Copies the UTF-16 text as raw bytes and then appends one zero character; the length
        // excludes that character. For u"abc": 6 bytes plus 2 zero bytes, buffer 8, length 6,
        // column size 3.
        s.bytes.assign(reinterpret_cast<const unsigned char*>(v.text.data()),
                       reinterpret_cast<const unsigned char*>(v.text.data() + v.text.size()));
        s.bytes.resize(s.bytes.size() + sizeof(SQLWCHAR), 0);
        s.length = static_cast<SQLLEN>(v.text.size() * sizeof(SQLWCHAR));
        rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                              std::max<SQLULEN>(1, v.text.size()), 0, s.bytes.data(),
                              static_cast<SQLLEN>(s.bytes.size()), &s.length);
      } else {
        s.bytes = v.bytes;
        // The buffer holds at least one byte while the length stays at the real size, so an empty
        // byte string is sent as zero bytes, not as NULL.
        s.bytes.resize(std::max<std::size_t>(1, s.bytes.size()), 0);
        s.length = static_cast<SQLLEN>(v.bytes.size());
        rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY,
                              std::max<SQLULEN>(1, v.bytes.size()), 0, s.bytes.data(),
                              static_cast<SQLLEN>(s.bytes.size()), &s.length);
      }
      // Stops at the first bind that fails and returns its code; Run then reads the diagnostics
      // from the statement.
      if (!SQL_SUCCEEDED(rc)) return rc;
    }
    return SQL_SUCCESS;
  }

  ~Parameters() {
    // Wipes only the copies held in the slots; the Values pointed to belong to the caller's lists.
    for (Slot& s : slots_) Wipe(s.bytes);
  }

 private:
  // There is one slot per parameter: integer serves Integer values, bytes serves Text and Bytes,
  // and length is the octet indicator the driver reads at execution.
  struct Slot {
    SQLINTEGER integer = 0;
    std::vector<unsigned char> bytes;
    SQLLEN length = 0;
  };
  std::vector<const Value*> values_;
  std::vector<Slot> slots_;
};

}  // namespace

CQMSQLLog::~CQMSQLLog() = default;

void CQMSQLError::Clear() {
  code = QMSQL_OK;
  sqlState.clear();
  nativeError = 0;
  text.clear();
}

// ------------------------------------------------------------------ CQMSQL

struct CQMSQL::Impl {
  // The log is not owned and may be null, in which case Report writes nothing.
  CQMSQLLog* log = nullptr;
  SQLHDBC dbc = nullptr;
  // Holds the mode asked for at Init. inTransaction is true only between BeginTransaction and the
  // matching Commit or Rollback.
  bool autoCommit = true;
  bool inTransaction = false;

  void Report(const std::u16string& line) const {
    if (log) log->Write(line);
  }
  bool SetAutoCommit(bool on) const {
    return SQL_SUCCEEDED(SQLSetConnectAttrW(
        dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
  }
  // inTransaction is cleared even when SQLEndTran fails, and an autocommit connection is switched
  // back to autocommit. A failed commit therefore leaves no transaction open to retry. Returns
  // QMSQL_ERR_ARGUMENT when no transaction is open.
  int EndTransaction(SQLSMALLINT how) {
    if (!dbc) return QMSQL_ERR_NOT_CONNECTED;
    if (!inTransaction) return QMSQL_ERR_ARGUMENT;
    bool ended = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, how));
    inTransaction = false;
    if (autoCommit) SetAutoCommit(true);
    return ended ? QMSQL_OK : QMSQL_ERR_DATABASE;
  }
};

// The log pointer is stored as is and is not owned.
CQMSQL::CQMSQL(CQMSQLLog* log) : impl_(std::make_unique<Impl>()) { impl_->log = log; }

// Close rolls back any uncommitted work before disconnecting.
CQMSQL::~CQMSQL() { Close(); }

int CQMSQL::Init(const char16_t* dataSource, const char16_t* logicalUser, bool autoCommit) {
  // Closing first means a failed Init always leaves the object closed, even if it was open before.
  Close();
  if (!dataSource || !logicalUser || !*dataSource || !*logicalUser) return QMSQL_ERR_ARGUMENT;
  std::u16string key(logicalUser);
  // Every login failure logs the key and a reason, never the user name or password, and returns
  // QMSQL_ERR_LOGIN.
  auto fail = [&](const std::string& why) {
    impl_->Report(u"QMSQL Init: cannot log in as the stored login " + key + u": " + win::FromUtf8(why));
    return QMSQL_ERR_LOGIN;
  };
  if (win::fault::Check(kQmsqlInitFault)) return fail("fault");

  win::HMODULE tabulor = win::LoadLibraryW(u"tabulor.dll");
  if (!tabulor) return fail("the database access library cannot be loaded");
  // A missing export leaves getLogin null, which is turned into rc -1 and the "no VXdb_GetLogin"
  // reason.
  auto getLogin = reinterpret_cast<GetLoginFunction>(win::GetProcAddress(tabulor, "VXdb_GetLogin"));
  std::u16string user(kStoredLoginChars, u'\0'), password(kStoredLoginChars, u'\0');
  int rc = getLogin ? getLogin(key.c_str(), user.data(), password.data()) : -1;
  // The library is released right after the single call; the function pointer is not used again.
  win::FreeLibrary(tabulor);
  if (rc != 0) {
    Wipe(password);
    return fail(getLogin ? "it cannot be read (rc=" + std::to_string(rc) + ")" : "no VXdb_GetLogin");
  }
  // The password keeps its full 128 characters, but Wide(password.c_str()) stops at its first
  // zero.
  user.resize(std::char_traits<char16_t>::length(user.c_str()));

  SQLHENV env = classlib::SharedEnvironment();
  SQLHDBC dbc = nullptr;
  // The environment comes from classlib and is shared; each CQMSQL allocates its own connection
  // handle from it.
  if (!env || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    Wipe(password);
    return fail("no ODBC connection handle");
  }
  std::vector<SQLWCHAR> dsn = Wide(dataSource), uid = Wide(user), pwd = Wide(password.c_str());
  SQLRETURN connected = SQLConnectW(dbc, dsn.data(), SQL_NTS, uid.data(), SQL_NTS, pwd.data(), SQL_NTS);
  // The password copies are wiped right after the connect call and before its outcome is checked,
  // so they are cleared on both paths.
  Wipe(pwd);
  Wipe(password);
  if (!SQL_SUCCEEDED(connected)) {
    // The diagnostics live on the handle, so they are read before the handle is freed.
    classlib::DatabaseException e = classlib::ExceptionFromHandle(connected, SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return fail("the data source refused it (SQLSTATE " + e.SqlState() + ", native " + std::to_string(e.NativeError()) +
                ")");
  }
  // The handle is stored only after a successful connect, and IsOpen turns true from this point.
  impl_->dbc = dbc;
  impl_->autoCommit = autoCommit;
  // In manual-commit mode autocommit stays off for the whole connection. If it cannot be turned
  // off, the connection is closed again.
  if (!autoCommit && !impl_->SetAutoCommit(false)) {
    Close();
    return fail("manual commit cannot be set");
  }
  return QMSQL_OK;
}

void CQMSQL::Close() {
  if (!impl_->dbc) return;
  // Before disconnecting, rolls back an open transaction, and in manual-commit mode any
  // uncommitted work, so nothing is committed on close.
  if (impl_->inTransaction || !impl_->autoCommit) SQLEndTran(SQL_HANDLE_DBC, impl_->dbc, SQL_ROLLBACK);
  impl_->inTransaction = false;
  SQLDisconnect(impl_->dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, impl_->dbc);
  impl_->dbc = nullptr;
}

bool CQMSQL::IsOpen() const { return impl_->dbc != nullptr; }

int CQMSQL::BeginTransaction() {
  if (!impl_->dbc) return QMSQL_ERR_NOT_CONNECTED;
  if (impl_->inTransaction) return QMSQL_ERR_ARGUMENT;
  // In autocommit mode, autocommit is turned off for the transaction; EndTransaction turns it back
  // on. A second BeginTransaction while one is open is refused.
  if (impl_->autoCommit && !impl_->SetAutoCommit(false)) return QMSQL_ERR_DATABASE;
  impl_->inTransaction = true;
  return QMSQL_OK;
}

int CQMSQL::Commit() { return impl_->EndTransaction(SQL_COMMIT); }
int CQMSQL::Rollback() { return impl_->EndTransaction(SQL_ROLLBACK); }
bool CQMSQL::InTransaction() const { return impl_->inTransaction; }
// Null when closed; statements cast it back to SQLHDBC.
void* CQMSQL::Handle() const { return impl_->dbc; }
CQMSQLLog* CQMSQL::Log() const { return impl_->log; }

// ------------------------------------------------------------ CQMSQLResult

struct CQMSQLResult::Impl {
  // A cell starts as NULL. Its bytes are as ReadCell stored them: a 4-byte native integer, raw
  // binary, or UTF-16 text with no terminator.
  struct Cell {
    bool null = true;
    std::vector<unsigned char> bytes;
  };
  std::vector<std::vector<Cell>> rows;
  // The first row is current as soon as Search returns; NextRow advances this index.
  std::size_t current = 0;

  void Reset() {
    for (auto& row : rows)
      for (auto& cell : row) Wipe(cell.bytes);
    rows.clear();
    current = 0;
  }
};

CQMSQLResult::CQMSQLResult() : impl_(std::make_unique<Impl>()) {}
CQMSQLResult::~CQMSQLResult() { impl_->Reset(); }

const unsigned char* CQMSQLResult::GetRawData(int column, std::uint32_t* length) const {
  // Returns null with length 0 when there is no current row, the column is out of range, or the
  // cell is NULL. A non-NULL empty value returns a static zero byte with length 0, so an empty
  // value can be told apart from NULL.
  if (length) *length = 0;
  if (impl_->current >= impl_->rows.size()) return nullptr;
  const auto& row = impl_->rows[impl_->current];
  if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return nullptr;
  const Impl::Cell& cell = row[static_cast<std::size_t>(column)];
  if (cell.null) return nullptr;
  if (length) *length = static_cast<std::uint32_t>(cell.bytes.size());
  static const unsigned char kEmpty = 0;
  return cell.bytes.empty() ? &kEmpty : cell.bytes.data();
}

int CQMSQLResult::NextRow() {
  // With 2 rows, the first call moves to row 1 and returns QMSQL_OK. The second moves to 2, past
  // the end, and returns QMSQL_NO_MORE_ROWS; later calls leave current at 2.
  if (impl_->current < impl_->rows.size()) ++impl_->current;
  return impl_->current < impl_->rows.size() ? QMSQL_OK : QMSQL_NO_MORE_ROWS;
}

int CQMSQLResult::RowCount() const { return static_cast<int>(impl_->rows.size()); }

// ---------------------------------------------------------------- the lists

void CQMSQLStmt::CAttrList::Pushback(const char16_t* name) { names_.emplace_back(name ? name : u""); }

void CQMSQLStmt::CAttrList::Populate(const char16_t* const* names) {
  // Adds names until the first null entry; a null array adds nothing.
  for (; names && *names; ++names) Pushback(*names);
}

CQMSQLStmt::CAttrValueList::~CAttrValueList() {
  for (Value& v : values_) {
    Wipe(v.text);
    Wipe(v.bytes);
    v.integer = 0;
  }
}

void CQMSQLStmt::CAttrValueList::Pushback(const char16_t* name, std::int32_t value) {
  Value v;
  // A null name becomes empty, which IsPlainName later refuses.
  v.name = name ? name : u"";
  v.kind = Kind::Integer;
  v.integer = value;
  values_.push_back(std::move(v));
}

void CQMSQLStmt::CAttrValueList::Pushback(const char16_t* name, const char16_t* text) {
  Value v;
  v.name = name ? name : u"";
  v.kind = Kind::Text;
  v.text = text ? text : u"";
  values_.push_back(std::move(v));
}

void CQMSQLStmt::CAttrValueList::Pushback(const char16_t* name, const unsigned char* bytes, std::uint32_t length) {
  Value v;
  v.name = name ? name : u"";
  v.kind = Kind::Bytes;
  // Null bytes leave the value empty whatever length says.
  if (bytes) v.bytes.assign(bytes, bytes + length);
  values_.push_back(std::move(v));
}

// -------------------------------------------------------------- CQMSQLStmt

// One call: what a failure line names.
struct CQMSQLStmt::Call {
  const char* operation;
  std::u16string table;
  CQMSQLError* error;
};

CQMSQLStmt::CQMSQLStmt(CQMSQL* connection, bool reportErrors, CQMSQLError* error)
    : connection_(connection), reportErrors_(reportErrors), error_(error) {}

CQMSQLStmt::~CQMSQLStmt() = default;

// Builds "QMSQL <operation> <table>: <reason>", adding SQLSTATE and native code when a state is
// known; no bound value is ever part of the line. Writes into the per-call error if given,
// otherwise the one from the constructor, and logs only when reportErrors_ is set. It returns the
// code so callers can return Fail(...) directly.
int CQMSQLStmt::Fail(Call& call, int code, const std::string& sqlState, long nativeError) {
  static const char* const kWhy[] = {"not connected", "login", "bad argument", "refused by the database"};
  const char* why =
      code >= QMSQL_ERR_NOT_CONNECTED && code <= QMSQL_ERR_DATABASE ? kWhy[code - QMSQL_ERR_NOT_CONNECTED] : "failed";
  std::u16string line = u"QMSQL " + win::FromUtf8(call.operation) + u" " + call.table + u": " + win::FromUtf8(why);
  if (!sqlState.empty())
    line += u" (SQLSTATE " + win::FromUtf8(sqlState) + u", native " + win::FromUtf8(std::to_string(nativeError)) + u")";
  if (CQMSQLError* error = call.error ? call.error : error_) {
    error->code = code;
    error->sqlState = sqlState;
    error->nativeError = nativeError;
    error->text = line;
  }
  if (reportErrors_ && connection_ && connection_->Log()) connection_->Log()->Write(line);
  return code;
}

namespace {

// Runs a prepared statement with its parameters; the diagnostics of a
// failure in `state` and `native`.
SQLRETURN Run(SQLHSTMT stmt, const std::u16string& sql, Parameters& parameters, std::string* state, long* native) {
  std::vector<SQLWCHAR> text = Wide(sql);
  // Prepare, bind and execute run in that order and stop at the first failure. SQL_NO_DATA, as
  // from an UPDATE or DELETE that matches nothing, gets no diagnostics.
  SQLRETURN rc = SQLPrepareW(stmt, text.data(), SQL_NTS);
  if (SQL_SUCCEEDED(rc)) rc = parameters.Bind(stmt);
  if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    classlib::DatabaseException e = classlib::ExceptionFromHandle(rc, SQL_HANDLE_STMT, stmt);
    *state = e.SqlState();
    *native = e.NativeError();
  }
  return rc;
}

bool IsIntegerType(SQLSMALLINT type) { return type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT; }
bool IsBinaryType(SQLSMALLINT type) { return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY; }

// One column of the current row: integers as 4 bytes, binary as stored,
// the rest as UTF-16 text. False when the driver fails.
bool ReadCell(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, bool* null, std::vector<unsigned char>* out) {
  *null = false;
  out->clear();
  if (IsIntegerType(type)) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_SLONG, &value, sizeof value, &indicator))) return false;
    *null = indicator == SQL_NULL_DATA;
    if (!*null) out->assign(reinterpret_cast<unsigned char*>(&value), reinterpret_cast<unsigned char*>(&value + 1));
    return true;
  }
  // Every column that is neither integer nor binary is fetched as UTF-16 text through the driver's
  // SQL_C_WCHAR conversion.
  SQLSMALLINT cType = IsBinaryType(type) ? SQL_C_BINARY : SQL_C_WCHAR;
  // The driver ends each text chunk with a zero character, so only sizeof chunk minus 2 bytes of
  // each text chunk are data.
  std::size_t terminator = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
  unsigned char chunk[4096];
  for (;;) {
    SQLLEN indicator = 0;
    // Each repeated SQLGetData call continues where the previous one stopped.
    // SQL_SUCCESS_WITH_INFO means more data remains; SQL_SUCCESS ends the value.
    SQLRETURN rc = SQLGetData(stmt, column, cType, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (indicator == SQL_NULL_DATA) {
      *null = true;
      break;
    }
    std::size_t room = sizeof chunk - terminator;
    // Example: a text of 10000 bytes reports 10000, then 5906, then 1812. The first two calls take
    // room (4094) each and the last takes 1812 with SQL_SUCCESS, giving 10000 bytes in total.
    std::size_t n = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room
                        ? room
                        : static_cast<std::size_t>(indicator);
    out->insert(out->end(), chunk, chunk + n);
    if (rc == SQL_SUCCESS) break;
  }
  // Clears the stack buffer so fetched values do not stay in it.
  std::fill(std::begin(chunk), std::end(chunk), 0);
  return true;
}

}  // namespace

int CQMSQLStmt::Search(const char16_t* table, const CAttrList& attributes, const char16_t* filter, CQMSQLResult& result,
                       CQMSQLError* error, const CAttrValueList* filterValues) {
  Call call{"Search", table ? table : u"", error};
  // The result is emptied first, so every failure leaves it with no rows.
  result.impl_->Reset();
  if (!connection_ || !connection_->IsOpen()) return Fail(call, QMSQL_ERR_NOT_CONNECTED, "", 0);
  // Table and column names are spliced into the SQL, so they must pass IsPlainName. The filter is
  // free text, but its ? markers must match the filter values one to one.
  bool namesOk = IsPlainName(table) && !attributes.Names().empty() &&
                 std::all_of(attributes.Names().begin(), attributes.Names().end(),
                             [](const std::u16string& n) { return IsPlainName(n.c_str()); });
  std::u16string where = filter ? filter : u"";
  std::size_t values = filterValues ? filterValues->Values().size() : 0;
  if (!namesOk || MarkerCount(where) != values) return Fail(call, QMSQL_ERR_ARGUMENT, "", 0);
  // The fault key is kQmsqlSearchFault, a colon and the table name as the caller gave it.
  if (win::fault::Check(std::string(kQmsqlSearchFault) + ":" + win::ToUtf8(call.table)))
    return Fail(call, QMSQL_ERR_DATABASE, "", 0);

  std::u16string sql = u"SELECT ";
  // Example: columns {secret, id, name}, table QMSqlProbe and filter "name = ?" give "SELECT
  // secret, id, name FROM QMSqlProbe WHERE name = ?".
  for (std::size_t i = 0; i < attributes.Names().size(); ++i) sql += (i ? u", " : u"") + attributes.Names()[i];
  sql += u" FROM " + call.table;
  if (!where.empty()) sql += u" WHERE " + where;
  Parameters parameters;
  if (filterValues)
    for (const auto& v : filterValues->Values()) parameters.Add(v);

  Statement stmt(static_cast<SQLHDBC>(connection_->Handle()));
  if (!stmt.Get()) return Fail(call, QMSQL_ERR_DATABASE, "", 0);
  std::string state;
  long native = 0;
  SQLRETURN rc = Run(stmt.Get(), sql, parameters, &state, &native);
  if (!SQL_SUCCEEDED(rc)) return Fail(call, QMSQL_ERR_DATABASE, state, native);

  auto columns = static_cast<SQLUSMALLINT>(attributes.Names().size());
  // SQLDescribeColW's result is not checked; a column it leaves undescribed keeps SQL_WVARCHAR and
  // is read as text.
  std::vector<SQLSMALLINT> types(columns, SQL_WVARCHAR);
  for (SQLUSMALLINT c = 0; c < columns; ++c) {
    SQLWCHAR name[128];
    SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeColW(stmt.Get(), static_cast<SQLUSMALLINT>(c + 1), name, 128, &nameLength, &types[c], &size, &digits,
                    &nullable);
  }
  // All rows are read into memory. A failure part-way clears the rows already read before
  // reporting.
  for (;;) {
    rc = SQLFetch(stmt.Get());
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      classlib::DatabaseException e = classlib::ExceptionFromHandle(rc, SQL_HANDLE_STMT, stmt.Get());
      result.impl_->Reset();
      return Fail(call, QMSQL_ERR_DATABASE, e.SqlState(), e.NativeError());
    }
    std::vector<CQMSQLResult::Impl::Cell> row(columns);
    for (SQLUSMALLINT c = 0; c < columns; ++c)
      if (!ReadCell(stmt.Get(), static_cast<SQLUSMALLINT>(c + 1), types[c], &row[c].null, &row[c].bytes)) {
        // ReadCell signals only false, so SQL_ERROR is passed to read the statement's own
        // diagnostics.
        classlib::DatabaseException e = classlib::ExceptionFromHandle(SQL_ERROR, SQL_HANDLE_STMT, stmt.Get());
        result.impl_->Reset();
        return Fail(call, QMSQL_ERR_DATABASE, e.SqlState(), e.NativeError());
      }
    result.impl_->rows.push_back(std::move(row));
  }
  // A query that matches nothing returns QMSQL_NO_MORE_ROWS, not an error.
  return result.impl_->rows.empty() ? QMSQL_NO_MORE_ROWS : QMSQL_OK;
}

namespace {

bool NamesOk(const CQMSQLStmt::CAttrValueList& list) {
  return std::all_of(list.Values().begin(), list.Values().end(),
                     [](const auto& v) { return IsPlainName(v.name.c_str()); });
}

// " WHERE k1 = ? AND k2 = ?" with the keys' parameters.
std::u16string KeyCondition(const CQMSQLStmt::CAttrValueList& keys, Parameters& parameters) {
  // Example: keys id and modnumber give " WHERE id = ? AND modnumber = ?". Their parameters follow
  // any already added, matching where the condition sits in the SQL.
  std::u16string where;
  for (const auto& k : keys.Values()) {
    where += (where.empty() ? u" WHERE " : u" AND ") + k.name + u" = ?";
    parameters.Add(k);
  }
  return where;
}

// What a changing statement did: the rows it changed, or its diagnostics.
struct Change {
  bool ok = false;
  std::string state;
  long native = 0;
  SQLLEN changed = 0;
};

// ok is true on success or SQL_NO_DATA. changed is read only on success, so it stays 0 for
// SQL_NO_DATA. A failed statement allocation returns ok false with no SQLSTATE.
Change RunChange(CQMSQL& connection, const std::u16string& sql, Parameters& parameters) {
  Change change;
  Statement stmt(static_cast<SQLHDBC>(connection.Handle()));
  if (!stmt.Get()) return change;
  SQLRETURN rc = Run(stmt.Get(), sql, parameters, &change.state, &change.native);
  change.ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (SQL_SUCCEEDED(rc)) SQLRowCount(stmt.Get(), &change.changed);
  return change;
}

// The write hook, then the operation's fault: true when the fault fires.
bool BeforeWrite(const char* operation, const char* fault, const std::u16string& table) {
  // The hook runs before the fault check, so it sees the attempt even when the fault then fails
  // it.
  if (g_writeHook) g_writeHook(operation, table.c_str(), g_writeHookContext);
  return win::fault::Check(std::string(fault) + ":" + win::ToUtf8(table)).has_value();
}

}  // namespace

int CQMSQLStmt::Insert(const char16_t* table, const CAttrValueList& values, CQMSQLError* error) {
  Call call{"Insert", table ? table : u"", error};
  if (!connection_ || !connection_->IsOpen()) return Fail(call, QMSQL_ERR_NOT_CONNECTED, "", 0);
  // Insert needs at least one value, and every column name must be plain.
  if (!IsPlainName(table) || values.Values().empty() || !NamesOk(values)) return Fail(call, QMSQL_ERR_ARGUMENT, "", 0);
  if (BeforeWrite(call.operation, kQmsqlInsertFault, call.table)) return Fail(call, QMSQL_ERR_DATABASE, "", 0);

  std::u16string names, markers;
  Parameters parameters;
  for (const auto& v : values.Values()) {
    names += (names.empty() ? u"" : u", ") + v.name;
    markers += markers.empty() ? u"?" : u", ?";
    parameters.Add(v);
  }
  // Example: id and modnumber into QMSqlProbe give "INSERT INTO QMSqlProbe (id, modnumber) VALUES
  // (?, ?)".
  Change change = RunChange(*connection_, u"INSERT INTO " + call.table + u" (" + names + u") VALUES (" + markers + u")",
                            parameters);
  return change.ok ? QMSQL_OK : Fail(call, QMSQL_ERR_DATABASE, change.state, change.native);
}

int CQMSQLStmt::Modify(const char16_t* table, const CAttrValueList& keys, const CAttrValueList& values, int* count,
                       CQMSQLError* error) {
  Call call{"Modify", table ? table : u"", error};
  if (count) *count = 0;
  if (!connection_ || !connection_->IsOpen()) return Fail(call, QMSQL_ERR_NOT_CONNECTED, "", 0);
  if (!IsPlainName(table) || keys.Values().empty() || values.Values().empty() || !NamesOk(keys) || !NamesOk(values))
    return Fail(call, QMSQL_ERR_ARGUMENT, "", 0);
  if (BeforeWrite(call.operation, kQmsqlModifyFault, call.table)) return Fail(call, QMSQL_ERR_DATABASE, "", 0);

  std::u16string set;
  Parameters parameters;
  // The SET values are added before the keys because they come first in "UPDATE t SET a = ?, b = ?
  // WHERE k = ?".
  for (const auto& v : values.Values()) {
    set += (set.empty() ? u"" : u", ") + v.name + u" = ?";
    parameters.Add(v);
  }
  Change change =
      RunChange(*connection_, u"UPDATE " + call.table + u" SET " + set + KeyCondition(keys, parameters), parameters);
  if (!change.ok) return Fail(call, QMSQL_ERR_DATABASE, change.state, change.native);
  if (count) *count = static_cast<int>(change.changed);
  // No matching row gives count 0 and QMSQL_NO_MORE_ROWS. With a version column among the keys,
  // this is how a stale row shows.
  return change.changed > 0 ? QMSQL_OK : QMSQL_NO_MORE_ROWS;
}

int CQMSQLStmt::Delete(const char16_t* table, const CAttrValueList& keys, int* count, CQMSQLError* error) {
  Call call{"Delete", table ? table : u"", error};
  if (count) *count = 0;
  if (!connection_ || !connection_->IsOpen()) return Fail(call, QMSQL_ERR_NOT_CONNECTED, "", 0);
  // At least one key is required, so Delete never runs without a WHERE condition.
  if (!IsPlainName(table) || keys.Values().empty() || !NamesOk(keys)) return Fail(call, QMSQL_ERR_ARGUMENT, "", 0);
  if (BeforeWrite(call.operation, kQmsqlDeleteFault, call.table)) return Fail(call, QMSQL_ERR_DATABASE, "", 0);

  Parameters parameters;
  Change change = RunChange(*connection_, u"DELETE FROM " + call.table + KeyCondition(keys, parameters), parameters);
  if (!change.ok) return Fail(call, QMSQL_ERR_DATABASE, change.state, change.native);
  if (count) *count = static_cast<int>(change.changed);
  return change.changed > 0 ? QMSQL_OK : QMSQL_NO_MORE_ROWS;
}

// The hook is global, shared by all connections and statements.
SV_API void QMSQLSetWriteHook(QMSQLWriteHook hook, void* context) {
  g_writeHook = hook;
  g_writeHookContext = context;
}
