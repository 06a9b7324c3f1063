// The shared environment, login, connection set-up, the statement runner
// and the clean-ups.
#include <string>

#include "message_texts.h"
#include "module.h"
#include "odbc_api.h"
#include "reporting.h"
#include "statements.h"
#include "stored_login_internal.h"
#include "tabulor.h"

namespace tabulor {
namespace {

// The data source and stored-login key of the product database, used when VXdb_DatabaseInit opens
// its connection.
constexpr char16_t kProductDataSource[] = u"vorn";
constexpr char16_t kProductLoginKey[] = u"zeph";

void ErrHandler(SQLRETURN rc, SQLHDBC connection, SQLHSTMT statement, int line, int report = 1) {
  VXdb_ErrHandler(rc, SharedEnvironment(), connection, statement, line, report);
}

// Connects with the credentials stored under loginKey, serialised by the module lock. A null
// environment means the shared one, and a connection already in *connection is kept as it is and
// answers 0. On failure the connection handle is freed and *connection is set to null.
int Login(const char16_t* dataSource, const char16_t* loginKey, SQLHENV environment,
          SQLHDBC* connection) {
  ModuleGuard guard(ModuleLock());
  if (!environment) environment = SharedEnvironment();
  if (*connection) return 0;
  SQLRETURN rc = Odbc().AllocHandle(SQL_HANDLE_DBC, environment, connection);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    VXdb_ErrHandler(rc, environment, nullptr, nullptr, __LINE__, 1);
    *connection = SQL_NULL_HDBC;
    return VXDB_ERR_CONN_ALLOC;
  }
  StoredLogin login;
  if (int code = ReadStoredLogin(loginKey, login); code != 0) {
    PrintOut(u"Unable to get user id for %s\n", loginKey);
    CleanUpConnection(connection, nullptr, 1);
    return code;
  }
  SecretScope secret({login.password});
  // ODBC tracing is turned off before the connect, so a trace log does not record the user name
  // and password passed to it.
  TraceOff(*connection);
  rc = Odbc().Connect(*connection, Sql(dataSource), SQL_NTS, Sql(login.userName), SQL_NTS,
                      Sql(login.password), SQL_NTS);
  // Only plain success returns at once. Success with information is still reported and logged as a
  // logon problem, but it then answers 0 and keeps the connection.
  if (rc == SQL_SUCCESS) return 0;
  VXdb_ErrHandler(rc, environment, *connection, nullptr, __LINE__, 1);
  std::u16string text = std::u16string(dataSource) + u", User: " + login.userName;
  PrintOut(u"Unable to logon as user id for %s\n", text.c_str());
  if (!ReportEvent(VXDB_ERR_LOGON, rc, __LINE__, text.c_str()))
    PrintOut(u"ds: %s, user: %s\n", dataSource, login.userName);
  if (rc == SQL_SUCCESS_WITH_INFO) return 0;
  CleanUpConnection(connection, nullptr, 1);
  return VXDB_ERR_LOGON;
}

}  // namespace

void TraceOff(SQLHDBC connection) {
  Odbc().SetConnectAttr(connection, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF),
                        0);
}

// Runs sql directly on the statement, and flags choose the follow-up steps. Without
// VXDB_EXEC_NO_ROW_CHECK, an affected-row count of 0 answers the no-data code. Without
// VXDB_EXEC_NO_COMMIT, success commits. Without VXDB_EXEC_KEEP_CURSOR, the cursor is closed on
// every path.
int ExecuteStatement(SQLHDBC connection, SQLHSTMT statement, const char16_t* sql, int flags,
                     bool showStatement) {
  ModuleGuard guard(ModuleLock());
  int result = 0;
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql), SQL_NTS);
  if (rc != SQL_SUCCESS) {
    ErrHandler(rc, connection, statement, __LINE__);
    if (showStatement) PrintErr(LoadText(kMsgExecuteFailed), sql);
    // Success with information goes through the error handler but is no failure, so the row check
    // and commit still run.
    if (rc != SQL_SUCCESS_WITH_INFO) result = VXDB_ERR_EXECUTE;
  }
  if (result == 0 && (flags & VXDB_EXEC_NO_ROW_CHECK) == 0) {
    SQLLEN count = 0;
    rc = Odbc().RowCount(statement, &count);
    if (!Succeeded(rc)) {
      ErrHandler(rc, connection, statement, __LINE__);
      result = VXDB_ERR_ROW_COUNT;
    } else if (count == 0) {
      PrintErr(LoadText(kMsgNoDataFound), showStatement ? sql : u"");
      result = VXDB_ERR_NO_DATA;
    }
  }
  if (result == 0 && (flags & VXDB_EXEC_NO_COMMIT) == 0) {
    rc = Odbc().EndTran(SQL_HANDLE_DBC, connection, SQL_COMMIT);
    if (!Succeeded(rc)) {
      ErrHandler(rc, connection, SQL_NULL_HSTMT, __LINE__);
      result = VXDB_ERR_END_TRAN;
    }
  }
  if ((flags & VXDB_EXEC_KEEP_CURSOR) == 0) Odbc().FreeStmt(statement, SQL_CLOSE);
  return result;
}

// Rolls back, frees the statement, disconnects and frees the connection, carrying on past each
// failure. The result is the code of the last step that failed, and both handles end null.
int CleanUpConnection(SQLHDBC* connection, SQLHSTMT* statement, int report) {
  // No connection pointer, or no connection in it: nothing to clean up.
  if (!connection || !*connection) return 0;
  ModuleGuard guard(ModuleLock());
  int result = 0;
  // Rolled back first so uncommitted work is dropped, and so no manual-commit transaction is still
  // open when the disconnect is asked for.
  SQLRETURN rc = Odbc().EndTran(SQL_HANDLE_DBC, *connection, SQL_ROLLBACK);
  if (!Succeeded(rc)) {
    ErrHandler(rc, *connection, SQL_NULL_HSTMT, __LINE__, report);
    result = VXDB_ERR_END_TRAN;
  }
  if (statement && *statement) {
    rc = Odbc().FreeHandle(SQL_HANDLE_STMT, *statement);
    if (!Succeeded(rc)) {
      ErrHandler(rc, *connection, *statement, __LINE__, report);
      result = VXDB_ERR_STMT_FREE;
    }
    *statement = SQL_NULL_HSTMT;
  }
  rc = Odbc().Disconnect(*connection);
  if (!Succeeded(rc)) {
    ErrHandler(rc, *connection, SQL_NULL_HSTMT, __LINE__, report);
    result = VXDB_ERR_DISCONNECT;
  }
  rc = Odbc().FreeHandle(SQL_HANDLE_DBC, *connection);
  if (!Succeeded(rc)) {
    ErrHandler(rc, *connection, SQL_NULL_HSTMT, __LINE__, report);
    result = VXDB_ERR_CONN_FREE;
  }
  *connection = SQL_NULL_HDBC;
  return result;
}

}  // namespace tabulor

using namespace tabulor;

SV_API void CDECL_CALL VXdb_GetHenv(void** environment) {
  if (environment) *environment = SharedEnvironment();
}

SV_API int CDECL_CALL VXdb_GetDatabaseType() { return DatabaseType(); }

SV_API void CDECL_CALL VXdb_SetDatabaseType(int type) { SetDatabaseType(type); }

// Ends the connection's transaction with a rollback and frees the statement, but leaves the
// connection open for further statements.
SV_API int CDECL_CALL VXdb_StatementCleanUp(void* connection, void** statement) {
  ModuleGuard guard(ModuleLock());
  int result = 0;
  SQLRETURN rc = Odbc().EndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
  if (!Succeeded(rc)) {
    ErrHandler(rc, connection, SQL_NULL_HSTMT, __LINE__);
    result = VXDB_ERR_END_TRAN;
  }
  if (statement && *statement) {
    rc = Odbc().FreeHandle(SQL_HANDLE_STMT, *statement);
    if (!Succeeded(rc)) {
      ErrHandler(rc, connection, *statement, __LINE__);
      result = VXDB_ERR_STMT_FREE;
    }
    *statement = SQL_NULL_HSTMT;
  }
  return result;
}

// The environment is ignored. The report value is handed to the error handler for each failing
// step.
SV_CLASS_API int CDECL_CALL VXdb_DatabaseCleanUpHandler(void* /*environment*/, void** connection,
                                                        void** statement, int report) {
  return CleanUpConnection(connection, statement, report);
}

SV_API int CDECL_CALL VXdb_DatabaseCleanUp(void* environment, void** connection, void** statement) {
  return VXdb_DatabaseCleanUpHandler(environment, connection, statement, 1);
}

SV_API int CDECL_CALL VXdb_Login(const char16_t* dataSource, const char16_t* loginKey,
                                 void* environment, void** connection) {
  if (!dataSource || !loginKey || !connection) return VXDB_ERR_BAD_ARGUMENT;
  return Login(dataSource, loginKey, environment, connection);
}

// Opens the product connection with autocommit off, serializable isolation when serializable is 1,
// and one statement. A failing step is reported with its return code, and the whole connection is
// cleaned up, leaving both handles null.
SV_API int CDECL_CALL VXdb_DatabaseInit(void** connection, void** statement, int serializable) {
  if (!connection || !statement) return VXDB_ERR_BAD_ARGUMENT;
  ModuleGuard guard(ModuleLock());
  *statement = SQL_NULL_HSTMT;
  if (int code = Login(kProductDataSource, kProductLoginKey, SharedEnvironment(), connection))
    return code;
  int result = 0;
  SQLRETURN rc = SQL_SUCCESS;
  if (serializable == 1) {
    rc = Odbc().SetConnectAttr(*connection, SQL_ATTR_TXN_ISOLATION,
                               reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0);
    if (!Succeeded(rc)) result = VXDB_ERR_CONN_OPTION;
  }
  if (result == 0) {
    // With autocommit off, the statement runner's commit is what makes each change last, and the
    // clean-up's rollback drops anything not committed.
    rc = Odbc().SetConnectAttr(*connection, SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!Succeeded(rc)) result = VXDB_ERR_CONN_OPTION;
  }
  if (result == 0) {
    rc = Odbc().AllocHandle(SQL_HANDLE_STMT, *connection, statement);
    if (!Succeeded(rc)) {
      *statement = SQL_NULL_HSTMT;
      result = VXDB_ERR_STMT_ALLOC;
    }
  }
  if (result != 0) {
    ErrHandler(rc, *connection, SQL_NULL_HSTMT, __LINE__);
    CleanUpConnection(connection, statement, 1);
  }
  return result;
}

SV_API int CDECL_CALL VXdb_ExecuteSQL(void* connection, void* statement, const char16_t* sql,
                                      int flags) {
  if (!sql) return VXDB_ERR_BAD_ARGUMENT;
  return ExecuteStatement(connection, statement, sql, flags, true);
}
