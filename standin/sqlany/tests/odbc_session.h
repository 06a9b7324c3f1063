// A connection through the machine's driver manager, for the engine tests:
// the application's view of the driver.
#pragma once
#include "win/text.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <optional>
#include <string>
#include <vector>

namespace sqlany_test {

// A text as the wide ODBC calls take it, with its terminator.
inline std::vector<SQLWCHAR> Wide(const std::string& text) {
  std::u16string w = win::FromUtf8(text);
  std::vector<SQLWCHAR> out(w.begin(), w.end());
  out.push_back(0);
  return out;
}

struct Diag {
  std::string sqlstate;
  int native = 0;
  std::string message;
};

class OdbcSession {
 public:
  // odbcVersion: SQL_OV_ODBC2 (the system's) or SQL_OV_ODBC3.
  explicit OdbcSession(long odbcVersion = SQL_OV_ODBC2) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbcVersion), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  ~OdbcSession() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;

  SQLRETURN Connect(const std::string& connect, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT) {
    auto in = Wide(connect);
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr, completion);
    connected_ = SQL_SUCCEEDED(rc);
    if (!connected_) last_ = Diagnostic(SQL_HANDLE_DBC, dbc_);
    return rc;
  }
  SQLRETURN ConnectDsn(const std::string& dsn, const std::string& user, const std::string& password) {
    auto d = Wide(dsn), u = Wide(user), p = Wide(password);
    SQLRETURN rc = SQLConnectW(dbc_, d.data(), SQL_NTS, u.data(), SQL_NTS, p.data(), SQL_NTS);
    connected_ = SQL_SUCCEEDED(rc);
    if (!connected_) last_ = Diagnostic(SQL_HANDLE_DBC, dbc_);
    return rc;
  }

  // Runs a statement; the row count (ODBC SQLRowCount) when asked.
  SQLRETURN Exec(const std::string& sql, SQLLEN* rowCount = nullptr) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    auto text = Wide(sql);
    SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    if (rc == SQL_ERROR) last_ = Diagnostic(SQL_HANDLE_STMT, stmt);
    if (rowCount) SQLRowCount(stmt, rowCount);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
  }
  // Runs a statement that must succeed; a test failure names it otherwise.
  bool Ok(const std::string& sql) {
    SQLRETURN rc = Exec(sql);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return true;
    ADD_FAILURE() << sql << "\n -> " << last_.sqlstate << " " << last_.native << " " << last_.message;
    return false;
  }
  // The rows of a query as text (empty optional for NULL).
  std::vector<std::vector<std::optional<std::string>>> Rows(const std::string& sql) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    auto text = Wide(sql);
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, text.data(), SQL_NTS))) {
      last_ = Diagnostic(SQL_HANDLE_STMT, stmt);
      ADD_FAILURE() << sql << "\n -> " << last_.sqlstate << " " << last_.native << " " << last_.message;
    } else {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::optional<std::string>> row;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
          char buffer[4096];
          SQLLEN length = 0;
          SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &length);
          if (length == SQL_NULL_DATA) row.emplace_back();
          else row.emplace_back(buffer);
        }
        rows.push_back(row);
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
  }
  // The one value of a result (nullopt for no row); a result of several
  // rows or columns fails the test, as its rest would go unseen.
  std::optional<std::string> Value(const std::string& sql) {
    auto rows = Rows(sql);
    if (rows.size() > 1 || (!rows.empty() && rows[0].size() > 1))
      ADD_FAILURE() << sql << ": one value read of " << rows.size() << " rows of " << rows[0].size() << " columns";
    if (rows.empty() || rows[0].empty()) return std::nullopt;
    return rows[0][0];
  }
  std::string Info(SQLUSMALLINT type) {
    SQLWCHAR buffer[256];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, type, buffer, sizeof buffer, &length))) return "<failed>";
    return win::ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), length / 2));
  }

  const Diag& Last() const { return last_; }
  SQLHDBC Dbc() const { return dbc_; }

  static Diag Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    Diag d;
    SQLWCHAR state[6] = {0}, message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 1024, &length))) {
      d.sqlstate = win::ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(state), 5));
      d.native = native;
      d.message = win::ToUtf8(reinterpret_cast<const char16_t*>(message));
    }
    return d;
  }

 private:
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
  Diag last_;
};

}  // namespace sqlany_test
