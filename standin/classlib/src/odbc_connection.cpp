/*
 * Manages one ODBC connection handle on a process-wide environment. Open refuses bad states before
 * it allocates anything, strips an optional "ODBC;" prefix, connects through the driver manager,
 * and keeps a password-free copy of the connect string. Transactions switch autocommit off until
 * Commit or Rollback turns it back on. Close rolls back any open transaction before it disconnects
 * and frees the handle, and the destructor calls it.
 */
#include "classlib/odbc_connection.h"

#include <mutex>

#include "classlib/database_exception.h"
#include "odbc_api.h"

namespace classlib {

CLASSLIB_IMPLEMENT_RUNTIME(OdbcConnection, ObjectBase)

void* SharedEnvironment() {
  // A single environment is shared by every connection and is allocated on the first call.
  static SQLHENV env = nullptr;
  static std::once_flag once;
  // The stand-in has pointed unixODBC at the machine's files when it was
  // loaded (win/environment.h).
  std::call_once(once, [] {
    // If allocation fails, env stays null. call_once does not run the lambda again, so every later
    // call also returns null.
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
      env = nullptr;
      return;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  });
  return env;
}

namespace {

[[noreturn]] void Fail(const std::string& sqlstate, const std::u16string& message) {
  // Errors raised by this code, not by the driver, carry a native code of 0 and the origin
  // "[classlib]".
  throw DatabaseException(SQL_ERROR, sqlstate, 0, u"[classlib]", message);
}

// The connect string without its password.
std::u16string WithoutPassword(const std::u16string& connect) {
  std::u16string out;
  std::size_t start = 0;
  while (start < connect.size()) {
    std::size_t end = connect.find(u';', start);
    if (end == std::u16string::npos) end = connect.size();
    std::u16string pair = connect.substr(start, end - start);
    // A pair without '=' is its whole key. Keys compare case-insensitively, so "pwd=x" is dropped
    // as well. Empty pairs from ";;" are skipped. "DSN=a;UID=u;PWD=p" becomes "DSN=a;UID=u;".
    std::u16string key = pair.substr(0, pair.find(u'='));
    std::string upper = win::ToUtf8(key);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "PWD" && upper != "PASSWORD" && !pair.empty()) out += pair + u";";
    start = end + 1;
  }
  return out;
}

}  // namespace

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { Close(); }

bool OdbcConnection::Open(const std::u16string& connect, unsigned options) {
  // These checks throw before any handle is allocated, so a refusal leaves nothing to free.
  if (IsOpen()) Fail("08002", u"The connection is already open");
  if (options & openExclusive) Fail("HYC00", u"Exclusive access is not supported");
  SQLHENV env = SharedEnvironment();
  if (!env) Fail("HY001", u"No ODBC environment");
  SQLHDBC dbc = nullptr;
  if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
    throw ExceptionFromHandle(SQL_ERROR, SQL_HANDLE_ENV, env);
  // Set before connecting, so the access mode applies from the start of the session.
  if (options & openReadOnly)
    SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  std::u16string text = connect;
  // The prefix is stripped only when it matches "ODBC;" exactly.
  if (text.size() >= 5 && win::ToUtf8(text.substr(0, 5)) == "ODBC;") text.erase(0, 5);
  std::vector<SQLWCHAR> in = odbc::Wide(text);
  std::vector<SQLWCHAR> out(1024);
  SQLSMALLINT outLength = 0;
  // noOdbcDialog stops the driver from asking for missing values. Without it the driver may
  // complete the connect string.
  SQLUSMALLINT completion = (options & noOdbcDialog) ? SQL_DRIVER_NOPROMPT : SQL_DRIVER_COMPLETE;
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, in.data(), SQL_NTS, out.data(),
                                   static_cast<SQLSMALLINT>(out.size()), &outLength, completion);
  // Overwrites the wide copy of the connect string, which may hold a password, once the call has
  // returned.
  std::fill(in.begin(), in.end(), 0);
  // SQL_NO_DATA means the connection ended without being made. The handle is freed and false is
  // returned instead of throwing.
  if (rc == SQL_NO_DATA) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return false;
  }
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostics live on the handle, so the exception is built before the handle is freed.
    DatabaseException e = ExceptionFromHandle(rc, SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw e;
  }
  dbc_ = dbc;
  // The prefix is put back and the password left out, so GetConnect and Dump never show the
  // password.
  connect_ = u"ODBC;" + WithoutPassword(text);
  return true;
}

bool OdbcConnection::OpenDataSource(const std::u16string& dataSource, bool exclusive, bool readOnly,
                                    const std::u16string& connect, bool useCursorLib) {
  std::u16string rest = connect;
  if (rest.size() >= 5 && win::ToUtf8(rest.substr(0, 5)) == "ODBC;") rest.erase(0, 5);
  // "Probe" with connect "ODBC;UID=u" gives "DSN=Probe;UID=u". An empty data source passes only
  // the rest.
  std::u16string text = dataSource.empty() ? rest : u"DSN=" + dataSource + u";" + rest;
  unsigned options = 0;
  if (exclusive) options |= openExclusive;
  if (readOnly) options |= openReadOnly;
  if (useCursorLib) options |= OdbcConnection::useCursorLib;
  return Open(text, options);
}

void OdbcConnection::Close() {
  if (!dbc_) return;
  SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
  // Uncommitted work is rolled back before disconnecting. The flag is cleared even if the rollback
  // fails.
  if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  inTransaction_ = false;
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  dbc_ = nullptr;
  connect_.clear();
}

void OdbcConnection::ExecuteSql(const std::u16string& sql) {
  if (!dbc_) Fail("08003", u"The connection is not open");
  SQLHSTMT stmt = nullptr;
  // Each call uses its own statement handle, which is freed on both the success and the failure
  // path.
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt);
  if (!SQL_SUCCEEDED(rc)) throw ExceptionFromHandle(rc, SQL_HANDLE_DBC, dbc_);
  std::vector<SQLWCHAR> text = odbc::Wide(sql);
  rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
  // SQL_NO_DATA counts as success, for example a statement that affects no rows.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    DatabaseException e = ExceptionFromHandle(rc, SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    throw e;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

bool OdbcConnection::BeginTransaction() {
  if (!dbc_ || inTransaction_) return false;
  SQLRETURN rc = SQLSetConnectAttrW(static_cast<SQLHDBC>(dbc_), SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  // Stays false when the driver refuses to turn autocommit off, so Commit and Rollback then do
  // nothing.
  inTransaction_ = SQL_SUCCEEDED(rc);
  return inTransaction_;
}

namespace {
bool EndTransaction(void* dbc, bool* inTransaction, SQLSMALLINT how) {
  if (!dbc || !*inTransaction) return false;
  bool ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc), how));
  // Autocommit is turned back on and the flag cleared even when ending the transaction failed.
  // Only the SQLEndTran result is returned.
  SQLSetConnectAttrW(static_cast<SQLHDBC>(dbc), SQL_ATTR_AUTOCOMMIT,
                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  *inTransaction = false;
  return ok;
}
}  // namespace

bool OdbcConnection::Commit() { return EndTransaction(dbc_, &inTransaction_, SQL_COMMIT); }
bool OdbcConnection::Rollback() { return EndTransaction(dbc_, &inTransaction_, SQL_ROLLBACK); }

void OdbcConnection::Dump(DumpContext& dc) const {
  ObjectBase::Dump(dc);
  dc << "connect = " << connect_ << "\n"
     << "open = " << (IsOpen() ? "yes" : "no") << ", in transaction = "
     << (inTransaction_ ? "yes" : "no") << "\n";
}

}  // namespace classlib
