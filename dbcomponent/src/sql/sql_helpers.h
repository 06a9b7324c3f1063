// The SQL helpers every part of the component sends its statements through,
// and the install's process-wide state they work on. Single-threaded: the
// component is called from one thread at a time, and nothing here is guarded.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "classlib/odbc_connection.h"
#include "schemora/database_login.h"

namespace schemora {

// The install's open database connection, and the `DatabaseLogin` row it
// is logged in as (kNoLoginRow: none). The install opens, switches and
// deletes it; ExecSql and ExecuteIfAbsent work on it and need it open.
inline constexpr int kNoLoginRow = kDatabaseLoginCount;
struct InstallConnectionState {
  std::unique_ptr<classlib::OdbcConnection> connection;
  int loginRow = kNoLoginRow;
};
InstallConnectionState& InstallConnection();

// The names of the tables the install's scripts create (CREATE TABLE through
// ExecuteIfAbsent), in order, for the life of the loaded library. Nothing
// removes a name; a script passed twice lists its tables twice. It has no
// fixed limit, so no name is ever lost.
std::vector<std::u16string>& CreatedTableList();

// Runs one statement on InstallConnection: 0, or the failure's ODBC return
// code after logging the database error text ("Database", "E").
int ExecSql(const std::u16string& statement);

// Runs one statement on `connection`: 0, or the failure's ODBC return code
// rc, after logging the database error text and then `message` with
// " ==> rc=<rc> " appended.
int ExecSqlWithMessage(const std::u16string& statement, std::u16string message, classlib::OdbcConnection& connection);

}  // namespace schemora
