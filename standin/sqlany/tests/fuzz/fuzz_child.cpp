/*
 * Runs as the fuzz child: reads frames that each hold an 8-byte row number and then an encoded
 * input, runs the input through ODBC, and writes back a frame of fault lines, which is empty when
 * there are none. Session keeps one connection with autocommit off. Run inserts the row into
 * fz_keep.r, dispatches on the input's kind, checks that the row survived, or only that the
 * connection still answers when the text may roll back, and then rolls back. Faults gathers lines
 * from checks after each call. One Watchdog thread cancels any statement that a WatchedStatement
 * has armed for more than kCancelSeconds.
 */
#include "fuzz_child.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// The stand-in's headers before the ODBC ones, whose macros would rename its types.
#include "win/text.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "fuzz_input.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace sqlany_fuzz {

namespace {

// A diagnostic whose text starts with this comes from the driver manager, so it is exempt from the
// rule that each error carries a native code.
constexpr const char* kManagerPrefix = "[unixODBC]";

// Appends a terminator so that the buffer can also be passed with SQL_NTS. Explicit lengths
// elsewhere count only input.text's code units.
std::vector<SQLWCHAR> Wide(const std::u16string& text) {
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::vector<SQLWCHAR> Wide(const char* text) { return Wide(win::FromUtf8(text)); }

// The faults of one input, as lines.
class Faults {
 public:
  // After a call that failed: every diagnostic of the driver carries a
  // native code (the driver manager's own have none, and are not the driver's).
  void CheckCall(const char* call, SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc) {
    // Only SQL_ERROR is checked: SQL_SUCCESS_WITH_INFO, SQL_NO_DATA and SQL_NEED_DATA pass without
    // a look at their diagnostics.
    if (rc != SQL_ERROR) return;
    bool any = false;
    // Reads at most 20 records and stops at the first record that SQLGetDiagRecW cannot return.
    for (SQLSMALLINT record = 1; record <= 20; ++record) {
      SQLWCHAR state[6] = {0}, message[1024] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length))) break;
      any = true;
      std::string text = win::ToUtf8(reinterpret_cast<const char16_t*>(message));
      // rfind(prefix, 0) == 0 tests whether the text starts with the prefix.
      if (native == 0 && text.rfind(kManagerPrefix, 0) != 0)
        Add(std::string(call) + ": an error without a native code: " +
            win::ToUtf8(reinterpret_cast<const char16_t*>(state)) + " " + text.substr(0, 300));
    }
    // An error that has no record at all is a fault of its own.
    if (!any) Add(std::string(call) + ": SQL_ERROR without a diagnostic");
  }
  // Joins faults with newlines. The parent groups faults by their first line.
  void Add(const std::string& fault) { text_ += (text_.empty() ? "" : "\n") + fault; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// An input's statement that runs longer than kCancelSeconds is cancelled,
// as a client cancels one it has waited long enough for: what it asks of
// the server (a batch of thousands of statements) is the server's work,
// not a hang of the driver, which the parent finds by no answer at all.
constexpr auto kCancelSeconds = std::chrono::seconds(10);

class Watchdog {
 public:
  // thread_ is declared last, so the lock, the condition and the flags are all built before Watch
  // starts using them.
  Watchdog() : thread_([this] { Watch(); }) {}
  // Sets stop_ under the lock and then notifies, so Watch leaves its wait at once instead of after
  // up to 200 ms. The join happens before the members are destroyed.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Only one statement is watched at a time: arming replaces any earlier one and restarts its
  // clock.
  void Arm(SQLHSTMT stmt) {
    std::lock_guard<std::mutex> guard(lock_);
    stmt_ = stmt;
    since_ = std::chrono::steady_clock::now();
  }
  // Once it returns, the statement is cancelled by nobody: it may be freed.
  void Disarm() {
    std::lock_guard<std::mutex> guard(lock_);
    stmt_ = nullptr;
  }

 private:
  // Holds the lock except while waiting, so SQLCancel runs under it. Disarm therefore waits for
  // any cancel already under way, which is why the handle may be freed after Disarm. Because the
  // thread wakes every 200 ms, a cancel lands between 10 and about 10.2 s after Arm.
  void Watch() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
      wake_.wait_for(guard, std::chrono::milliseconds(200));
      if (stmt_ && std::chrono::steady_clock::now() - since_ > kCancelSeconds) {
        SQLCancel(stmt_);
        // Cleared so that a statement is cancelled once, not on every wake.
        stmt_ = nullptr;
      }
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  SQLHSTMT stmt_ = nullptr;
  std::chrono::steady_clock::time_point since_;
  bool stop_ = false;
  std::thread thread_;
};

Watchdog& TheWatchdog() {
  // A function-local static: it is built on the first watched statement, and its thread then lives
  // until the process exits.
  static Watchdog watchdog;
  return watchdog;
}

// A statement handle of an input, watched while it lives.
class WatchedStatement {
 public:
  explicit WatchedStatement(SQLHDBC dbc) {
    // If allocation fails, stmt_ stays null and nothing is armed; callers check Handle().
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = nullptr;
    if (stmt_) TheWatchdog().Arm(stmt_);
  }
  ~WatchedStatement() {
    if (!stmt_) return;
    // Disarm must come before the free, or the watchdog could cancel a freed handle.
    TheWatchdog().Disarm();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  WatchedStatement(const WatchedStatement&) = delete;
  WatchedStatement& operator=(const WatchedStatement&) = delete;
  SQLHSTMT Handle() const { return stmt_; }

 private:
  SQLHSTMT stmt_ = nullptr;
};

// Name arguments as a call takes them: each its text (null for a null one)
// and its length (SQL_NTS, or its characters).
class Arguments {
 public:
  explicit Arguments(const std::vector<CatalogArgument>& given) : given_(given) {
    for (const auto& a : given) texts_.push_back(Wide(a.text));
  }
  // A null argument is passed as a null pointer. i must be below the number of arguments given.
  SQLWCHAR* Text(std::size_t i) { return given_[i].null ? nullptr : texts_[i].data(); }
  SQLSMALLINT Length(std::size_t i) const {
    const CatalogArgument& a = given_[i];
    if (a.null) return 0;
    // Length is 0 for a null argument and SQL_NTS for a terminated one; otherwise it is the
    // character count capped at 32767, so 40000 characters are passed as 32767.
    return a.terminated ? SQL_NTS : static_cast<SQLSMALLINT>(std::min<std::size_t>(a.text.size(), 32767));
  }

 private:
  // Keeps a reference, so the vector passed in has to outlive this object.
  const std::vector<CatalogArgument>& given_;
  std::vector<std::vector<SQLWCHAR>> texts_;
};

// Reads every row and result of a statement that ran, as a client reads it.
void Drain(SQLHSTMT stmt, Faults& faults) {
  // Bounded at 50 results of 200 rows each, so a statement with endless output still finishes.
  for (int result = 0; result < 50; ++result) {
    SQLSMALLINT columns = 0;
    SQLRETURN rc = SQLNumResultCols(stmt, &columns);
    faults.CheckCall("SQLNumResultCols", SQL_HANDLE_STMT, stmt, rc);
    // A result without columns, such as an update count, is not fetched.
    for (int row = 0; columns > 0 && row < 200; ++row) {
      rc = SQLFetch(stmt);
      faults.CheckCall("SQLFetch", SQL_HANDLE_STMT, stmt, rc);
      if (!SQL_SUCCEEDED(rc)) break;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLWCHAR buffer[2048];
        SQLLEN length = 0;
        // The buffer size is passed in bytes. Truncated data returns SQL_SUCCESS_WITH_INFO, which
        // CheckCall lets pass.
        faults.CheckCall("SQLGetData", SQL_HANDLE_STMT, stmt,
                         SQLGetData(stmt, c, SQL_C_WCHAR, buffer, sizeof buffer, &length));
      }
    }
    rc = SQLMoreResults(stmt);
    faults.CheckCall("SQLMoreResults", SQL_HANDLE_STMT, stmt, rc);
    // Stops on SQL_NO_DATA, which means no more results, or on an error.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return;
  }
}

// What a client asks of a prepared statement before it runs it.
void Describe(SQLHSTMT stmt, Faults& faults) {
  SQLSMALLINT columns = 0, params = 0;
  faults.CheckCall("SQLNumResultCols", SQL_HANDLE_STMT, stmt, SQLNumResultCols(stmt, &columns));
  faults.CheckCall("SQLNumParams", SQL_HANDLE_STMT, stmt, SQLNumParams(stmt, &params));
  // Only the first 4 columns and the first 4 parameters are described.
  for (SQLUSMALLINT c = 1; c <= columns && c <= 4; ++c) {
    SQLWCHAR name[256];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    faults.CheckCall("SQLDescribeColW", SQL_HANDLE_STMT, stmt,
                     SQLDescribeColW(stmt, c, name, 256, &nameLength, &type, &size, &digits, &nullable));
  }
  for (SQLUSMALLINT p = 1; p <= params && p <= 4; ++p) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    faults.CheckCall("SQLDescribeParam", SQL_HANDLE_STMT, stmt, SQLDescribeParam(stmt, p, &type, &size, &digits, &nullable));
  }
}

// A statement that needs data at execution gets some, a few times, then
// is cancelled.
SQLRETURN GiveData(SQLHSTMT stmt, SQLRETURN rc, Faults& faults) {
  // At most 8 rounds. Rounds 0, 3 and 6 send "12ab" with SQL_NTS and the others with length 4; for
  // example, round 1 gives 1 % 3 = 1, so the length is 4.
  for (int round = 0; rc == SQL_NEED_DATA && round < 8; ++round) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    faults.CheckCall("SQLParamData", SQL_HANDLE_STMT, stmt, rc);
    if (rc == SQL_NEED_DATA) {
      char data[64] = "12ab";  // as large as a value of any fixed size
      faults.CheckCall("SQLPutData", SQL_HANDLE_STMT, stmt, SQLPutData(stmt, data, round % 3 ? 4 : SQL_NTS));
    }
  }
  // A statement still waiting for data is cancelled so that its handle can be freed.
  if (rc == SQL_NEED_DATA) SQLCancel(stmt);
  return rc;
}

SQLRETURN Execute(SQLHSTMT stmt, const Input& input, std::vector<SQLWCHAR>& text, Faults& faults) {
  // Counts UTF-16 code units without the terminator that Wide added.
  auto length = static_cast<SQLINTEGER>(input.text.size());
  SQLRETURN rc;
  // A prepared input's text already went to SQLPrepareW, so only SQLExecute is called.
  if (input.run == Run::kPrepared) {
    rc = SQLExecute(stmt);
    faults.CheckCall("SQLExecute", SQL_HANDLE_STMT, stmt, rc);
  } else {
    rc = SQLExecDirectW(stmt, text.data(), length);
    faults.CheckCall("SQLExecDirectW", SQL_HANDLE_STMT, stmt, rc);
  }
  // Every execution also passes through GiveData, which returns rc unchanged unless it is
  // SQL_NEED_DATA.
  return GiveData(stmt, rc, faults);
}

void RunStatement(SQLHDBC dbc, const Input& input, Faults& faults) {
  auto text = Wide(input.text);
  auto length = static_cast<SQLINTEGER>(input.text.size());
  // SQLNativeSqlW only translates the text on the connection, so no statement handle is allocated
  // and nothing runs.
  if (input.run == Run::kNativeSql) {
    // Room for four times the input plus 256 characters.
    std::vector<SQLWCHAR> out(input.text.size() * 4 + 256);
    SQLINTEGER outLength = 0;
    faults.CheckCall("SQLNativeSqlW", SQL_HANDLE_DBC, dbc,
                     SQLNativeSqlW(dbc, text.data(), length, out.data(), static_cast<SQLINTEGER>(out.size()),
                                   &outLength));
    return;
  }
  WatchedStatement watched(dbc);
  SQLHSTMT stmt = watched.Handle();
  if (!stmt) return faults.Add("SQLAllocHandle failed");
  SQLRETURN rc = SQL_SUCCESS;
  if (input.run == Run::kPrepared) {
    rc = SQLPrepareW(stmt, text.data(), length);
    faults.CheckCall("SQLPrepareW", SQL_HANDLE_STMT, stmt, rc);
    // metadataId also decides whether a prepared statement is described before it runs.
    if (SQL_SUCCEEDED(rc) && input.metadataId) Describe(stmt, faults);
  }
  // Runs only if prepare succeeded, or straight away for direct input. Drains only after a
  // successful execute, which includes SQL_SUCCESS_WITH_INFO.
  if (SQL_SUCCEEDED(rc)) rc = Execute(stmt, input, text, faults);
  if (SQL_SUCCEEDED(rc)) Drain(stmt, faults);
}

// A parameter's buffer: its bytes, then zeros, and never less than any
// fixed-size C type takes.
std::vector<char> Buffer(const Parameter& p) {
  // At least 64 bytes, or the value plus 8 zero bytes: a 3-byte value gets 64 bytes and a 100-byte
  // value gets 108.
  std::vector<char> buffer(std::max<std::size_t>(p.value.size() + 8, 64), '\0');
  std::memcpy(buffer.data(), p.value.data(), p.value.size());
  return buffer;
}

void RunBinding(SQLHDBC dbc, const Input& input, Faults& faults) {
  WatchedStatement watched(dbc);
  SQLHSTMT stmt = watched.Handle();
  if (!stmt) return faults.Add("SQLAllocHandle failed");
  auto text = Wide(input.text);
  std::vector<std::vector<char>> buffers;
  // indicators is sized once and buffers is filled before any bind, so the addresses given to the
  // driver stay valid until the statement is freed.
  std::vector<SQLLEN> indicators(input.parameters.size());
  for (const auto& p : input.parameters) buffers.push_back(Buffer(p));
  auto bind = [&] {
    for (std::size_t i = 0; i < input.parameters.size(); ++i) {
      const Parameter& p = input.parameters[i];
      // Reset before each bind, since the driver may write into the indicator.
      indicators[i] = static_cast<SQLLEN>(p.indicator);
      // The buffer length passed is the value's size, not the size of the larger padded buffer.
      faults.CheckCall("SQLBindParameter", SQL_HANDLE_STMT, stmt,
                       SQLBindParameter(stmt, p.number, p.direction, p.cType, p.sqlType, p.size, p.digits,
                                        buffers[i].data(), static_cast<SQLLEN>(p.value.size()), &indicators[i]));
    }
  };
  SQLRETURN rc = SQL_SUCCESS;
  // Direct input binds before it runs. Prepared input binds before or after SQLPrepareW, as
  // bindBeforePrepare says.
  if (input.run == Run::kDirect || input.bindBeforePrepare) bind();
  if (input.run == Run::kPrepared) {
    rc = SQLPrepareW(stmt, text.data(), static_cast<SQLINTEGER>(input.text.size()));
    faults.CheckCall("SQLPrepareW", SQL_HANDLE_STMT, stmt, rc);
    if (SQL_SUCCEEDED(rc) && input.metadataId) Describe(stmt, faults);
    if (!input.bindBeforePrepare) bind();
  }
  if (SQL_SUCCEEDED(rc)) rc = Execute(stmt, input, text, faults);
  if (SQL_SUCCEEDED(rc)) Drain(stmt, faults);
}

void RunCatalog(SQLHDBC dbc, const Input& input, Faults& faults) {
  WatchedStatement watched(dbc);
  SQLHSTMT stmt = watched.Handle();
  if (!stmt) return faults.Add("SQLAllocHandle failed");
  // Asks the driver to take the name arguments as identifiers. The return of this call is not
  // checked.
  if (input.metadataId) SQLSetStmtAttrW(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0);
  Arguments args(input.arguments);
  auto o = static_cast<SQLUSMALLINT>(input.option);
  auto a = [&](std::size_t i) { return args.Text(i); };
  auto l = [&](std::size_t i) { return args.Length(i); };
  // kCount calls nothing, so rc stays SQL_ERROR and CheckCall reads whatever diagnostics the
  // handle holds.
  SQLRETURN rc = SQL_ERROR;
  switch (input.catalog) {
    case Catalog::kTables: rc = SQLTablesW(stmt, a(0), l(0), a(1), l(1), a(2), l(2), a(3), l(3)); break;
    case Catalog::kColumns: rc = SQLColumnsW(stmt, a(0), l(0), a(1), l(1), a(2), l(2), a(3), l(3)); break;
    case Catalog::kPrimaryKeys: rc = SQLPrimaryKeysW(stmt, a(0), l(0), a(1), l(1), a(2), l(2)); break;
    case Catalog::kForeignKeys:
      rc = SQLForeignKeysW(stmt, a(0), l(0), a(1), l(1), a(2), l(2), a(3), l(3), a(4), l(4), a(5), l(5));
      break;
    case Catalog::kStatistics:
      // An odd option asks for unique indexes only: option 3 gives SQL_INDEX_UNIQUE, option 4
      // gives SQL_INDEX_ALL.
      rc = SQLStatisticsW(stmt, a(0), l(0), a(1), l(1), a(2), l(2), o % 2 ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL,
                          SQL_QUICK);
      break;
    case Catalog::kProcedures: rc = SQLProceduresW(stmt, a(0), l(0), a(1), l(1), a(2), l(2)); break;
    case Catalog::kProcedureColumns:
      rc = SQLProcedureColumnsW(stmt, a(0), l(0), a(1), l(1), a(2), l(2), a(3), l(3));
      break;
    case Catalog::kSpecialColumns:
      // o % 3 passes 0, 1 or 2 as the identifier type.
      rc = SQLSpecialColumnsW(stmt, o % 3, a(0), l(0), a(1), l(1), a(2), l(2), SQL_SCOPE_SESSION, SQL_NULLABLE);
      break;
    case Catalog::kTablePrivileges: rc = SQLTablePrivilegesW(stmt, a(0), l(0), a(1), l(1), a(2), l(2)); break;
    case Catalog::kColumnPrivileges:
      rc = SQLColumnPrivilegesW(stmt, a(0), l(0), a(1), l(1), a(2), l(2), a(3), l(3));
      break;
    // The option is passed through directly as the data type.
    case Catalog::kTypeInfo: rc = SQLGetTypeInfoW(stmt, input.option); break;
    case Catalog::kCount: break;
  }
  faults.CheckCall(CatalogName(input.catalog), SQL_HANDLE_STMT, stmt, rc);
  if (SQL_SUCCEEDED(rc)) Drain(stmt, faults);
}

// Uses a connection of its own on the environment, leaving the session's connection and its
// transaction alone.
void RunConnect(SQLHENV env, const Input& input, Faults& faults) {
  SQLHDBC dbc = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return faults.Add("SQLAllocHandle failed");
  SQLRETURN rc;
  // SQLConnectW is used only for prepared input with exactly three arguments; every other case
  // connects by the text.
  if (input.run == Run::kPrepared && input.arguments.size() == 3) {
    Arguments a(input.arguments);
    rc = SQLConnectW(dbc, a.Text(0), a.Length(0), a.Text(1), a.Length(1), a.Text(2), a.Length(2));
    faults.CheckCall("SQLConnectW", SQL_HANDLE_DBC, dbc, rc);
  } else {
    auto text = Wide(input.text);
    std::vector<SQLWCHAR> out(1024);
    SQLSMALLINT outLength = 0;
    auto length = static_cast<SQLSMALLINT>(std::min<std::size_t>(input.text.size(), 32767));
    // Text longer than 32767 characters does not fit the SQLSMALLINT length, so it relies on the
    // terminator that Wide appended.
    rc = SQLDriverConnectW(dbc, nullptr, text.data(), input.text.size() > 32767 ? SQL_NTS : length, out.data(),
                           static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    faults.CheckCall("SQLDriverConnectW", SQL_HANDLE_DBC, dbc, rc);
  }
  // A connection that succeeded has to be able to run a query; it is then disconnected before it
  // is freed.
  if (SQL_SUCCEEDED(rc)) {
    SQLHSTMT stmt = nullptr;
    auto one = Wide("SELECT 1");
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
      rc = SQLExecDirectW(stmt, one.data(), SQL_NTS);
      if (!SQL_SUCCEEDED(rc)) faults.Add("a new connection cannot run SELECT 1");
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// The first diagnostic of a handle, for a fault's text.
std::string DiagnosticText(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {0}, message[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT n = 0;
  // The return value is not checked. The buffers start zeroed, so a handle with no record gives an
  // empty state and message with native code 0.
  SQLGetDiagRecW(type, handle, 1, state, &native, message, 512, &n);
  return win::ToUtf8(reinterpret_cast<const char16_t*>(state)) + " " + std::to_string(native) + " " +
         win::ToUtf8(reinterpret_cast<const char16_t*>(message));
}

// Whether an input's text may roll back its transaction on purpose.
bool MayRollBack(const Input& input) {
  std::string text = win::ToUtf8(input.text);
  // Upper-cases ASCII bytes only. A match anywhere counts, including inside a string literal or a
  // name.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text.find("ROLLBACK") != std::string::npos || text.find("ABORT") != std::string::npos;
}

class Session {
 public:
  bool Open(const std::string& connect) {
    // The ODBC 3 version attribute has to be set on the environment before any connection handle
    // is allocated on it.
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return Connect(connect);
  }
  bool Connect(const std::string& connect) {
    // Reconnecting replaces the previous connection handle entirely.
    if (dbc_) {
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    auto text = Wide(connect.c_str());
    // Fails unless both the connect and turning autocommit off succeed. Autocommit off keeps each
    // Run's work in one transaction until its rollback.
    return SQL_SUCCEEDED(SQLDriverConnectW(dbc_, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT)) &&
           SQL_SUCCEEDED(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  }
  ~Session() {
    if (dbc_) {
      // Work left uncommitted is rolled back before the disconnect.
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // The first value of a query, or the failure's diagnostic.
  bool Value(const std::string& sql, std::string* value) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    auto text = Wide(sql.c_str());
    SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
    char buffer[256] = {0};
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
    if (SQL_SUCCEEDED(rc)) {
      *value = length == SQL_NULL_DATA ? "NULL" : buffer;
    } else {
      *value = DiagnosticText(SQL_HANDLE_STMT, stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return SQL_SUCCEEDED(rc);
  }
  bool Exec(const std::string& sql, std::string* diagnostic) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    auto text = Wide(sql.c_str());
    SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    // SQL_NO_DATA, which a statement touching no rows may return, counts as success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) *diagnostic = DiagnosticText(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  }

  // One input, in a transaction whose first work is the row `row`.
  std::string Run(std::uint64_t row, const Input& input) {
    Faults faults;
    // The row number marks this input's work, so its loss can be told apart from earlier inputs'
    // rows.
    std::string keep = "INSERT INTO fz_keep.r VALUES (" + std::to_string(row) + ")";
    std::string diagnostic;
    // Without this row nothing can be checked, so the input is not run at all.
    if (!Exec(keep, &diagnostic)) return "the connection is unusable: the fuzz's own row cannot be inserted: " + diagnostic;
    switch (input.kind) {
      case InputKind::kStatement: RunStatement(dbc_, input, faults); break;
      case InputKind::kBinding: RunBinding(dbc_, input, faults); break;
      case InputKind::kCatalog: RunCatalog(dbc_, input, faults); break;
      case InputKind::kConnect: RunConnect(env_, input, faults); break;
    }
    std::string value;
    // An input that may roll back on purpose can remove the row legitimately, so only a live
    // connection is required of it.
    if (!MayRollBack(input)) {
      if (!Value("SELECT count(*) FROM fz_keep.r WHERE n = " + std::to_string(row), &value))
        faults.Add("the connection is unusable afterwards: " + value);
      else if (value == "0")
        faults.Add("the transaction's earlier work is lost");
    } else if (!Value("SELECT 1", &value)) {
      faults.Add("the connection is unusable afterwards: " + value);
    }
    // Always rolls back, so fz_keep.r keeps no rows from one input to the next. A failed rollback
    // is itself checked.
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    faults.CheckCall("SQLEndTran", SQL_HANDLE_DBC, dbc_, rc);
    return faults.Text();
  }

 private:
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
};

// SV_FUZZ_LEAKS=1 checks for leaks after each input (with LeakSanitizer),
// so that the input that leaks is named, not only the child's end.
bool LeakCheckAsked() {
  const char* asked = std::getenv("SV_FUZZ_LEAKS");
  // Only a value starting with '1' turns the check on.
  return asked && *asked == '1';
}

bool LeakedSince() {
#if defined(__SANITIZE_ADDRESS__)
  // A nonzero result means leaks were found since the last check. Without AddressSanitizer the
  // check always reports none.
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

}  // namespace

bool WriteFrame(int fd, const std::string& bytes) {
  // The frame is a 4-byte length in host byte order followed by the bytes; both ends run on the
  // same machine.
  std::string frame(4, '\0');
  auto n = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(frame.data(), &n, 4);
  frame += bytes;
  for (std::size_t done = 0; done < frame.size();) {
    ssize_t w = ::write(fd, frame.data() + done, frame.size() - done);
    // Loops over partial writes. A return of 0 or -1 fails the whole frame.
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

std::optional<std::string> ReadFrame(int fd) {
  auto readAll = [fd](char* to, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      ssize_t r = ::read(fd, to + done, n - done);
      if (r <= 0) return false;
      done += static_cast<std::size_t>(r);
    }
    return true;
  };
  std::uint32_t n = 0;
  // End of input or an error, either in the length or partway through the body, gives nullopt.
  if (!readAll(reinterpret_cast<char*>(&n), 4)) return std::nullopt;
  std::string bytes(n, '\0');
  if (!readAll(bytes.data(), n)) return std::nullopt;
  return bytes;
}

// Returns 2 when the connection cannot be opened, a frame is malformed or an answer cannot be
// written. It returns 0 when the parent closes its end of the input pipe.
int RunChild(const std::string& connect, int in, int out) {
  Session session;
  if (!session.Open(connect)) return 2;
  bool checkLeaks = LeakCheckAsked();
  while (auto frame = ReadFrame(in)) {
    std::uint64_t row = 0;
    // A frame must hold at least the 8-byte row number.
    if (frame->size() < sizeof row) return 2;
    std::memcpy(&row, frame->data(), sizeof row);
    auto input = Decode(std::string_view(*frame).substr(sizeof row));
    if (!input) return 2;
    std::string faults = session.Run(row, *input);
    if (checkLeaks && LeakedSince()) {
      faults += std::string(faults.empty() ? "" : "\n") + "memory leaked (the report is in the child's log)";
      // The leak check runs only until the first leak is reported.
      checkLeaks = false;  // what is lost stays lost: only the first input that loses any is named
    }
    // A fault of the connection is not carried into the next input's result.
    if (!faults.empty() && faults.find("unusable") != std::string::npos) session.Connect(connect);
    // An empty frame tells the parent that the input had no faults.
    if (!WriteFrame(out, faults)) return 2;
  }
  return 0;
}

}  // namespace sqlany_fuzz
