// Changing a stored login's password on the server, keeping the store in step.
#include <string>

#include "module.h"
#include "odbc_api.h"
#include "quote_doubling.h"
#include "reporting.h"
#include "statements.h"
#include "stored_login_internal.h"
#include "tabulor.h"

namespace tabulor {
namespace {

// The statement that sets the user's password from `from` to `to`; false
// when a password could not be quoted.
bool ChangeStatement(const char16_t* user, const std::u16string& from, const std::u16string& to,
                     std::u16string& statement, std::u16string& quotedFrom,
                     std::u16string& quotedTo) {
  unsigned error = 0;
  if (!DoubleQuotes(to, quotedTo, &error)) return false;
  if (DatabaseType() == 0) {
    statement = u"GRANT CONNECT TO " + std::u16string(user) + u" IDENTIFIED BY '" + quotedTo + u"'";
  } else {
    if (!DoubleQuotes(from, quotedFrom, &error)) return false;
    statement = u"sp_password '" + quotedFrom + u"', '" + quotedTo + u"'";
  }
  return true;
}

// Runs it with flags 3 (the connection is in autocommit mode), never
// showing its text.
int RunChange(SQLHDBC connection, SQLHSTMT statement, const char16_t* user,
              const std::u16string& from, const std::u16string& to) {
  std::u16string sql, quotedFrom, quotedTo;
  WipeOnExit wipe({&sql, &quotedFrom, &quotedTo});
  if (!ChangeStatement(user, from, to, sql, quotedFrom, quotedTo)) return VXDB_ERR_EXECUTE;
  // A driver's message may echo the statement, passwords quoted and all.
  SecretScope scope({sql, quotedFrom, quotedTo});
  TraceOff(connection);
  return ExecuteStatement(connection, statement, sql.c_str(),
                          VXDB_EXEC_NO_ROW_CHECK | VXDB_EXEC_NO_COMMIT, false);
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL VXdb_ChangePassword(const char16_t* loginKey, const char16_t* newPassword) {
  // The engine takes an empty password as "no password": the login could
  // never connect again.
  if (!loginKey || !newPassword || !*newPassword) return VXDB_ERR_BAD_ARGUMENT;
  StoredLogin login;
  if (int rc = ReadStoredLogin(loginKey, login); rc != 0) {
    PrintOut(u"Unable to get info for user %s, er=%d\n", loginKey, rc);
    return rc;
  }
  std::u16string oldPassword(login.password), password(newPassword);
  SecretScope secrets({oldPassword, password});
  WipeOnExit wipe({&oldPassword, &password});

  SQLHDBC connection = SQL_NULL_HDBC;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (int rc = VXdb_Login(u"vorn", loginKey, SharedEnvironment(), &connection); rc != 0) {
    PrintErr(u"Unable to login with user %s, er=%d\n", loginKey, rc);
    return rc;
  }
  int result = 0;
  SQLRETURN alloc = Odbc().AllocHandle(SQL_HANDLE_STMT, connection, &statement);
  if (!Succeeded(alloc)) {
    VXdb_ErrHandler(alloc, SharedEnvironment(), connection, SQL_NULL_HSTMT, __LINE__, 1);
    statement = SQL_NULL_HSTMT;
    result = VXDB_ERR_STMT_ALLOC;
  }
  if (result == 0) {
    result = RunChange(connection, statement, login.userName, oldPassword, password);
    if (result != 0) PrintErr(u"Unable to change password for %s, er=%d\n", login.userName, result);
  }
  if (result == 0) {
    result = VXdb_SetLogin(loginKey, login.userName, newPassword);
    if (result != 0) {
      PrintOut(u"Unable to set info for user %s, er=%d\n", loginKey, result);
      if (int back = RunChange(connection, statement, login.userName, password, oldPassword))
        PrintErr(u"Unable to change back password for %s, er=%d\n", login.userName, back);
    }
  }
  CleanUpConnection(&connection, &statement, 1);
  return result;
}
