/*
 * Keeps the install's connection and its list of created tables as function-local statics. Each is
 * created on first use and shared by every caller. It also runs single statements, turning a
 * database exception into a logged error and its ODBC return code.
 */
#include "sql_helpers.h"

#include "classlib/database_exception.h"
#include "database_error.h"
#include "install_log.h"
#include "win/text.h"

namespace schemora {

namespace {
constexpr int kSqlError = -1;  // SQL_ERROR
}  // namespace

InstallConnectionState& InstallConnection() {
  static InstallConnectionState state;
  return state;
}

std::vector<std::u16string>& CreatedTableList() {
  static std::vector<std::u16string> names;
  return names;
}

int ExecSql(const std::u16string& statement) {
  classlib::OdbcConnection* connection = InstallConnection().connection.get();
  // Without an open connection the statement is not attempted, and the result is -1.
  if (!connection || !connection->IsOpen()) {
    LogError(kDatabaseSource, std::string("ExecSql: the install's database connection is not open"));
    return kSqlError;
  }
  try {
    connection->ExecuteSql(statement);
    return 0;
  } catch (const classlib::DatabaseException& e) {
    LogError(kDatabaseSource, DatabaseErrorText(e));
    return e.ReturnCode();
  }
}

int ExecSqlWithMessage(const std::u16string& statement, std::u16string message, classlib::OdbcConnection& connection) {
  try {
    connection.ExecuteSql(statement);
    return 0;
  } catch (const classlib::DatabaseException& e) {
    int rc = e.ReturnCode();
    // `message` is taken by value, so appending leaves the caller's string unchanged. An rc of -1
    // appends " ==> rc=-1 ".
    message += u" ==> rc=" + win::ToWide(std::to_string(rc)) + u" ";
    LogError(kDatabaseSource, DatabaseErrorText(e));
    LogError(kDatabaseSource, message);
    return rc;
  }
}

}  // namespace schemora
