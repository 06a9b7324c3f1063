#include "engine_connection.h"

#include <cctype>

#include "odbc_registration.h"
#include "win/text.h"

// The driver manager's headers define BOOL as a macro: after every win header.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#undef BOOL

namespace svtool {

namespace {

std::vector<SQLWCHAR> Wide(const std::string& utf8) {
  std::u16string text = win::FromUtf8(utf8);
  return std::vector<SQLWCHAR>(text.begin(), text.end() + 1);  // with its NUL
}

std::size_t WideLength(const SQLWCHAR* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::string Narrow(const SQLWCHAR* text, std::size_t length) {
  return win::ToUtf8(std::u16string(text, text + length));
}

// A connection-string value in braces, which may then hold ';' ("}}" is a brace).
std::string Braced(const std::string& value) {
  std::string out = "{";
  for (char c : value) out += c == '}' ? std::string("}}") : std::string(1, c);
  return out + "}";
}

std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {}, message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 1024, &length)))
    return "no diagnostic from the driver";
  auto text = [](const SQLWCHAR* w) {
    std::string t = Narrow(w, WideLength(w));
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    return t;
  };
  return text(message) + " (" + std::to_string(native) + ", SQLSTATE " + text(state) + ")";
}

// One column of the current row as text; long values come in pieces.
bool ColumnText(SQLHSTMT stmt, SQLUSMALLINT column, std::optional<std::string>* value) {
  std::u16string text;
  SQLWCHAR buffer[2048];
  for (;;) {
    SQLLEN length = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &length);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (length == SQL_NULL_DATA) {
      *value = std::nullopt;
      return true;
    }
    text.append(buffer, buffer + WideLength(buffer));
    if (rc == SQL_SUCCESS) break;
  }
  *value = win::ToUtf8(text);
  return true;
}

}  // namespace

struct EngineConnection::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
};

EngineConnection::EngineConnection() : handles_(new Handles) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handles_->env);
  SQLSetEnvAttr(handles_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, handles_->env, &handles_->dbc);
}

EngineConnection::~EngineConnection() {
  Close();
  SQLFreeHandle(SQL_HANDLE_DBC, handles_->dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, handles_->env);
  delete handles_;
}

bool EngineConnection::Open(const std::string& database, const std::string& user, const std::string& password,
                            std::string* error) {
  Close();
  std::string text = std::string("DRIVER={") + sqlany::kDriverName + "};UID=" + user + ";PWD=" + Braced(password) +
                     ";" + database;
  std::vector<SQLWCHAR> in = Wide(text);
  SQLRETURN rc = SQLDriverConnectW(handles_->dbc, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT);
  open_ = SQL_SUCCEEDED(rc);
  if (!open_) *error = "cannot log in as " + user + ": " + Diagnostic(SQL_HANDLE_DBC, handles_->dbc);
  return open_;
}

void EngineConnection::Close() {
  if (open_) SQLDisconnect(handles_->dbc);
  open_ = false;
}

bool EngineConnection::Exec(const std::string& sql, std::string* error) { return Rows(sql, nullptr, error); }

bool EngineConnection::Rows(const std::string& sql, std::vector<EngineRow>* rows, std::string* error) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, handles_->dbc, &stmt);
  std::vector<SQLWCHAR> text = Wide(sql);
  SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
  bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (ok && rows) {
    rows->clear();
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (ok && columns > 0) {
      rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      ok = SQL_SUCCEEDED(rc);
      EngineRow row(static_cast<std::size_t>(columns));
      for (SQLSMALLINT c = 0; ok && c < columns; ++c) ok = ColumnText(stmt, static_cast<SQLUSMALLINT>(c + 1), &row[c]);
      if (ok) rows->push_back(std::move(row));
    }
  }
  if (!ok) *error = Diagnostic(SQL_HANDLE_STMT, stmt);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

bool EngineConnection::Value(const std::string& sql, std::string* value, std::string* error) {
  std::vector<EngineRow> rows;
  if (!Rows(sql, &rows, error)) return false;
  *value = !rows.empty() && !rows[0].empty() && rows[0][0] ? *rows[0][0] : "";
  return true;
}

std::string SqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string Scrub(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& s : secrets)
    for (std::size_t at; !s.empty() && (at = text.find(s)) != std::string::npos;) text.replace(at, s.size(), "****");
  return text;
}

}  // namespace svtool
