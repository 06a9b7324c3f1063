// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_queries.h"

#include "driver_text.h"
#include "statement_savepoint.h"

namespace sqlany::driver {

namespace {

// Reads one column of the current row through SQLGetData in pieces of up to 255 characters plus a
// terminator. SQL_SUCCESS_WITH_INFO means more follows, so the loop appends the piece and asks
// again until SQL_SUCCESS or SQL_NO_DATA. A 600-character value comes in pieces of 255, 255 and
// 90. NULL or a failed read gives none.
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

}  // namespace

SQLRETURN FetchRows(SQLHSTMT stmt, SQLSMALLINT columns, TextRows* rows) {
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = Psqlodbc().SQLFetch(stmt))) {
    auto& row = rows->emplace_back();
    for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(ColumnText(stmt, static_cast<SQLUSMALLINT>(c)));
  }
  return rc;
}

std::optional<TextRows> QueryRowsAsIs(SQLHDBC dbc, const std::u16string& sql) {
  const auto& p = Psqlodbc();
  SQLHANDLE stmt = nullptr;
  if (!dbc || p.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return std::nullopt;
  std::vector<SQLWCHAR> in = WideText(sql);
  std::optional<TextRows> rows;
  SQLSMALLINT columns = 0;
  // A statement that runs and reports its column count gives rows, possibly none. The code
  // FetchRows answers is not looked at, so rows read before a failing fetch are kept.
  if (SQL_SUCCEEDED(p.SQLExecDirectW(stmt, in.data(), SQL_NTS)) && SQL_SUCCEEDED(p.SQLNumResultCols(stmt, &columns))) {
    rows.emplace();
    FetchRows(stmt, columns, &*rows);
  }
  p.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

std::optional<TextRows> QueryRows(SQLHDBC dbc, const std::u16string& sql) {
  std::optional<TextRows> rows = QueryRowsAsIs(dbc, sql);
  // Only a failed query on a connection with an active savepoint rolls back to it; a success
  // leaves the savepoint as it was.
  if (auto* savepoint = StatementSavepoint::Active(dbc); !rows && savepoint) savepoint->Undo();
  return rows;
}

std::optional<std::string> FirstValue(const std::optional<TextRows>& rows) {
  // Each check guards the dereference after it, so a failed query, an empty result, a row without
  // columns and a NULL first value all answer none.
  if (!rows || rows->empty() || rows->front().empty() || !rows->front().front()) return std::nullopt;
  return win::ToUtf8(*rows->front().front());
}

std::optional<std::string> QueryValue(SQLHDBC dbc, const std::u16string& sql) {
  return FirstValue(QueryRows(dbc, sql));
}

}  // namespace sqlany::driver
