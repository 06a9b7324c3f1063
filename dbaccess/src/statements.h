// Internal forms of the statement runner and the clean-up that the exports
// share.
#pragma once
#include "odbc_headers.h"

namespace tabulor {

// VXdb_ExecuteSQL; with showStatement false a failure does not print the
// statement's text (it holds a password).
int ExecuteStatement(SQLHDBC connection, SQLHSTMT statement, const char16_t* sql, int flags,
                     bool showStatement);

// Keeps the driver manager from tracing what the connection sends: its
// logon and some of its statements carry passwords.
void TraceOff(SQLHDBC connection);

// Rolls back, drops the statement, disconnects and frees the connection.
int CleanUpConnection(SQLHDBC* connection, SQLHSTMT* statement, int report);

}  // namespace tabulor
