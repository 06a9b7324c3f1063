// The driver's own queries: run on the connection beside the application's
// statements, on a statement of the driver's, their values read as text.
// The driver asks the catalog and the connection's settings through them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "psqlodbc.h"

namespace sqlany::driver {

// The rows of a query run on the connection, beside the application's
// statements, each value as text (none for NULL); none when it failed.
using TextRows = std::vector<std::vector<std::optional<std::u16string>>>;

// Fetches the rest of a result of `columns` columns into rows; answers the
// fetch that ended it (SQL_NO_DATA at its end).
SQLRETURN FetchRows(SQLHSTMT stmt, SQLSMALLINT columns, TextRows* rows);

// The rows of a query; a failure leaves the transaction as the engine left it.
std::optional<TextRows> QueryRowsAsIs(SQLHDBC dbc, const std::u16string& sql);

// The rows of a query; a failure rolls back to the savepoint of the call
// it serves, so nothing is left aborted.
std::optional<TextRows> QueryRows(SQLHDBC dbc, const std::u16string& sql);

// The first value of the first row, as UTF-8; none for a failed query, no
// row or NULL.
std::optional<std::string> FirstValue(const std::optional<TextRows>& rows);

// The first value of a query's first row, as UTF-8; none for no row, NULL
// or a failure.
std::optional<std::string> QueryValue(SQLHDBC dbc, const std::u16string& sql);

}  // namespace sqlany::driver
