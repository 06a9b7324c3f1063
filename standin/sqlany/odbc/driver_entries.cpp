// The driver's ODBC entry points: the wide-character ones and those without
// text. The driver manager converts every ANSI and ODBC 2 call to these, so
// each hook lives in one place. Handles are psqlODBC's own. An entry checks
// that psqlODBC is loaded, clears what the call begins without, and either
// forwards to psqlODBC or calls the unit that answers it:
//
//   driver_state.*        what the driver keeps beside a handle: its connection,
//                         its own diagnostics, a statement's text and bindings
//   driver_diagnostics.*  the diagnostics the application reads, with the
//                         engine's native codes
//   driver_connect.*      connecting to the database a data source means
//   driver_execute.*      running a statement: escapes, rewrite, checks, loads,
//                         batches, savepoints (SQLExecDirect, SQLPrepare,
//                         SQLExecute, SQLNativeSql)
//   driver_parameters.*   parameters: their checks, data at execution, casts
//   driver_catalog.*      the catalog calls' names, SQLColumns', SQLProcedures'
//                         and SQLGetTypeInfo's answers
//   driver_results.*      describing a result: declared lengths, type names
//   driver_info.*         SQLGetInfo's answers
//   driver_queries.*      the driver's own queries beside the application's
//   driver_text.*         the entry points' texts, in and out
//   connection_calls.*    one call at a time per connection; cancels; psqlODBC's turns
//   batch_results.*       the results of a cut batch's later parts
#include <mutex>
#include <optional>

#include "batch_results.h"
#include "connection_calls.h"
#include "driver_catalog.h"
#include "driver_connect.h"
#include "driver_diagnostics.h"
#include "driver_execute.h"
#include "driver_info.h"
#include "driver_parameters.h"
#include "driver_results.h"
#include "driver_state.h"
#include "driver_text.h"
#include "psqlodbc.h"
#include "statement_savepoint.h"

using sqlany::ConnectionCall;
using sqlany::Psqlodbc;
using sqlany::StatementSavepoint;
using namespace sqlany::driver;

namespace {

// A call of psqlODBC's with the statement that holds the result read now,
// its diagnostics on the application's statement.
template <typename Entry>
struct OnResultStatement {
  // Wraps a psqlODBC entry so that it runs through OnResult on the statement that holds the
  // current result. The remaining arguments are copied into the operator's parameters and captured
  // by reference for the call.
  Entry entry;
  template <typename... Rest>
  SQLRETURN operator()(SQLHSTMT stmt, Rest... rest) const {
    return OnResult(stmt, [&](SQLHSTMT on) { return entry(on, rest...); });
  }
};
// The deduction guide lets OnResultStatement(p.name) take its Entry type from the function pointer
// alone.
template <typename Entry>
OnResultStatement(Entry) -> OnResultStatement<Entry>;

}  // namespace

extern "C" {

// Statement allocation first clears the connection's own diagnostics. Every other allocation runs
// under the process-wide turn. A new statement is mapped to its connection, and later entries rely
// on this through ConnectionOfStatement.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  if (type == SQL_HANDLE_STMT) ClearOwn(input);
  SQLRETURN rc;
  if (type == SQL_HANDLE_STMT) {
    rc = p.SQLAllocHandle(type, input, output);
  } else {
    std::lock_guard<std::mutex> turn(sqlany::ProcessTurn());  // psqlODBC's setup of an environment
    rc = p.SQLAllocHandle(type, input, output);
  }
  if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc) && output) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().statementConnection[*output] = input;
  }
  return rc;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  SQLRETURN rc;
  {
    // Only a statement's free is tied to its connection's call. The braces end the call before the
    // driver's records of the handle are forgotten.
    ConnectionCall call(type == SQL_HANDLE_STMT ? ConnectionOfStatement(handle) : nullptr, handle);
    if (type == SQL_HANDLE_STMT) DropLaterParts(handle);
    rc = p.SQLFreeHandle(type, handle);
  }
  // The records are forgotten only on plain SQL_SUCCESS. Connection locks are dropped only when a
  // connection handle is freed.
  if (rc == SQL_SUCCESS) ForgetHandle(handle);
  if (rc == SQL_SUCCESS && type == SQL_HANDLE_DBC) sqlany::ForgetConnectionLocks(handle);
  return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  // Closing or dropping discards the cut batch's remaining parts.
  if (option == SQL_CLOSE || option == SQL_DROP) DropLaterParts(stmt);
  // The part read now holds bindings of the application's too.
  if (SQLHSTMT part = ResultStatement(stmt); option == SQL_UNBIND && part != stmt) p.SQLFreeStmt(part, SQL_UNBIND);
  SQLRETURN rc = p.SQLFreeStmt(stmt, option);
  // The driver's state is trimmed to match each option: everything on a successful drop, the
  // parameters on reset, the execution on close.
  if (option == SQL_DROP && rc == SQL_SUCCESS) ForgetHandle(stmt);
  if (option == SQL_RESET_PARAMS && SQL_SUCCEEDED(rc)) ForgetParameters(stmt);
  if (option == SQL_CLOSE && SQL_SUCCEEDED(rc)) ForgetExecution(stmt);
  return rc;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  // Later parts are not dropped here, since MoreResults moves on to them.
  ForgetExecution(stmt);  // the next result is described anew
  return MoreResults(stmt);
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  // Own diagnostics are cleared, and the batch's remaining parts dropped, before psqlODBC closes
  // the cursor.
  ClearOwn(stmt);
  DropLaterParts(stmt);
  return p.SQLCloseCursor(stmt);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  ClearOwn(stmt);
  // The column count is read on the statement holding the current result, inside Describing.
  return Describing(stmt, [&] {
    return OnResult(stmt, [&](SQLHSTMT on) { return p.SQLNumResultCols(on, count); });
  });
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* uid,
                              SQLSMALLINT uidLength, SQLWCHAR* pwd, SQLSMALLINT pwdLength) {
  return ConnectToDataSource(dbc, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength,
                                    SQLWCHAR* out, SQLSMALLINT outCapacity,
                                    SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  return DriverConnect(dbc, in, inLength, out, outCapacity, outLength, completion);
}

// Remaining parts of every statement on the connection are dropped first. The disconnect runs
// under the process-wide turn, as the connect does.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(dbc);
  ClearOwn(dbc);
  SQLRETURN rc;
  DropLaterPartsOf(dbc);
  {
    std::lock_guard<std::mutex> turn(sqlany::ProcessTurn());
    rc = p.SQLDisconnect(dbc);
  }
  // Only a disconnect that succeeded forgets the connection's savepoint state and its recorded
  // target.
  if (SQL_SUCCEEDED(rc)) {
    StatementSavepoint::Forget(dbc);
    std::lock_guard<std::mutex> guard(State().lock);
    State().connections.erase(dbc);
  }
  return rc;
}

// Autocommit switched ends the transaction (psqlODBC commits it), and with
// it the savepoint a call left set.
SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(dbc);
  ClearOwnOfCall(dbc);
  // The connection timeout is kept by the driver and never reaches psqlODBC.
  if (attribute == SQL_ATTR_CONNECTION_TIMEOUT) return SetConnectionTimeout(dbc, value);
  SQLRETURN rc = p.SQLSetConnectAttrW(dbc, attribute, value, length);
  // The savepoint state is reset only when psqlODBC accepted the autocommit change.
  if (attribute == SQL_ATTR_AUTOCOMMIT && SQL_SUCCEEDED(rc)) StatementSavepoint::TransactionEnded(SQL_HANDLE_DBC, dbc);
  return rc;
}

// The transaction ends, and with it the savepoint a call left set.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  // Only a connection-level end takes a connection call; an environment-level one takes none.
  ConnectionCall call(type == SQL_HANDLE_DBC ? handle : nullptr);
  ClearOwnOfCall(type, handle);
  // The savepoint state is reset before psqlODBC is called, whether or not the commit or rollback
  // then succeeds.
  StatementSavepoint::TransactionEnded(type, handle);
  return p.SQLEndTran(type, handle, completion);
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  // A new execution forgets the previous one's description and remaining parts before
  // driver_execute runs the text.
  ForgetExecution(stmt);
  DropLaterParts(stmt);
  return ExecDirect(stmt, text, length);
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  ForgetExecution(stmt);
  DropLaterParts(stmt);
  return Prepare(stmt, text, length);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  ForgetExecution(stmt);
  DropLaterParts(stmt);
  return Execute(stmt);
}

SQLRETURN SQL_API SQLParamData(SQLHSTMT stmt, SQLPOINTER* value) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  ClearOwn(stmt);
  // Data at execution is driven by driver_parameters, which sees this statement's recorded
  // bindings.
  return ParamData(stmt, value);
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  ClearOwn(stmt);
  return PutData(stmt, data, length);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction,
                                   SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN capacity,
                                   SQLLEN* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  // Binding takes no connection call; only the own diagnostics are cleared.
  ClearOwn(stmt);
  return BindParameter(stmt, number, direction, cType, sqlType, size, digits, value, capacity, length);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  // A count recorded by a load is answered first, without taking the connection's call; otherwise
  // the count comes from the statement holding the current result.
  if (auto rows = LoadedRows(stmt)) {
    if (count) *count = *rows;
    return SQL_SUCCESS;
  }
  ConnectionCall call(ConnectionOfStatement(stmt), stmt);
  return OnResult(stmt, [&](SQLHSTMT on) { return p.SQLRowCount(on, count); });
}

SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                                SQLINTEGER outCapacity, SQLINTEGER* outLength) {
  if (!Psqlodbc().loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(dbc);
  ClearOwn(dbc);
  // The escapes and rewrite shown are driver_execute's own, not psqlODBC's.
  return NativeSql(dbc, in, inLength, out, outCapacity, outLength);
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value,
                              SQLSMALLINT capacity, SQLSMALLINT* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_INVALID_HANDLE;
  ConnectionCall call(dbc);
  // An answer from EngineInfo replaces psqlODBC's; every other info type is forwarded unchanged.
  if (auto text = EngineInfo(dbc, type)) return WriteInfoText(*text, value, capacity, length);
  return p.SQLGetInfoW(dbc, type, value, capacity, length);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLWCHAR* sqlstate, SQLINTEGER* native, SQLWCHAR* message,
                                 SQLSMALLINT capacity, SQLSMALLINT* length) {
  return GetDiagRec(type, handle, record, sqlstate, native, message, capacity, length);
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                   SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT capacity,
                                   SQLSMALLINT* length) {
  return GetDiagField(type, handle, record, field, info, capacity, length);
}

// The catalog calls: each name argument is found case-blind (CatalogName);
// a catalog (database) name and a list of table types go as given.
// SQLColumnPrivileges and SQLSpecialColumns take the names too, though
// psqlODBC answers the first with an error and the second without rows.
#define SQLANY_NAME(kind, use, name) \
  CatalogName name##Name(stmt, NameKind::kind, CatalogName::use, name, name##Length)
#define SQLANY_GIVE(name) name##Name.Text(), name##Name.Length()
// Prepares each catalog entry. The savepoint is declared last, so the CatalogName objects declared
// after the macro are built within the connection's call and the savepoint.
#define SQLANY_CATALOG_CALL_READY \
  const auto& p = Psqlodbc();      \
  if (!p.loaded) return SQL_INVALID_HANDLE; \
  ConnectionCall call(ConnectionOfStatement(stmt), stmt); \
  ForgetExecution(stmt);           \
  StatementSavepoint savepoint(ConnectionOfStatement(stmt))

SQLRETURN SQL_API SQLTablesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                             SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                             SQLSMALLINT tableLength, SQLWCHAR* type, SQLSMALLINT typeLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  // Close takes psqlODBC's return code and returns the code the application receives.
  return savepoint.Close(p.SQLTablesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), type,
                      typeLength));
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                              SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                              SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  SQLANY_NAME(kColumn, kPattern, column);
  // The lambda runs on whichever statement CorrectedColumns passes it, with the stored spellings.
  auto columns = [&](SQLHSTMT on) {
    return p.SQLColumnsW(on, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), SQLANY_GIVE(column));
  };
  return savepoint.Close(CorrectedColumns(stmt, columns));
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                       SQLSMALLINT tableLength, SQLWCHAR* column,
                                       SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  // Schema and table are exact names here (kName); only the column is a pattern.
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  SQLANY_NAME(kColumn, kPattern, column);
  return savepoint.Close(p.SQLColumnPrivilegesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table),
                                SQLANY_GIVE(column)));
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                      SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                      SQLSMALLINT tableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kTable, kPattern, table);
  return savepoint.Close(p.SQLTablePrivilegesW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table)));
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                  SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                  SQLSMALLINT tableLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return savepoint.Close(p.SQLPrimaryKeysW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table)));
}

SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT stmt, SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                  SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLWCHAR* pkTable,
                                  SQLSMALLINT pkTableLength, SQLWCHAR* fkCatalog,
                                  SQLSMALLINT fkCatalogLength, SQLWCHAR* fkSchema,
                                  SQLSMALLINT fkSchemaLength, SQLWCHAR* fkTable,
                                  SQLSMALLINT fkTableLength) {
  SQLANY_CATALOG_CALL_READY;
  // Both key sides' schemas and tables are exact names; the catalog names go as given.
  SQLANY_NAME(kSchema, kName, pkSchema);
  SQLANY_NAME(kTable, kName, pkTable);
  SQLANY_NAME(kSchema, kName, fkSchema);
  SQLANY_NAME(kTable, kName, fkTable);
  return savepoint.Close(p.SQLForeignKeysW(stmt, pkCatalog, pkCatalogLength, SQLANY_GIVE(pkSchema), SQLANY_GIVE(pkTable),
                           fkCatalog, fkCatalogLength, SQLANY_GIVE(fkSchema), SQLANY_GIVE(fkTable)));
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                 SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT accuracy) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return savepoint.Close(p.SQLStatisticsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(table), unique,
                          accuracy));
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT stmt, SQLUSMALLINT columnType, SQLWCHAR* catalog,
                                     SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                     SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kName, schema);
  SQLANY_NAME(kTable, kName, table);
  return savepoint.Close(p.SQLSpecialColumnsW(stmt, columnType, catalog, catalogLength, SQLANY_GIVE(schema),
                              SQLANY_GIVE(table), scope, nullable));
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                 SQLSMALLINT procedureLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kProcedure, kPattern, procedure);
  auto procedures = [&](SQLHSTMT on) {
    return p.SQLProceduresW(on, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(procedure));
  };
  return savepoint.Close(CorrectedProcedures(stmt, procedures));
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                       SQLSMALLINT procedureLength, SQLWCHAR* column,
                                       SQLSMALLINT columnLength) {
  SQLANY_CATALOG_CALL_READY;
  SQLANY_NAME(kSchema, kPattern, schema);
  SQLANY_NAME(kProcedure, kPattern, procedure);
  // psqlODBC finds no parameter by name, whatever its case.
  return savepoint.Close(p.SQLProcedureColumnsW(stmt, catalog, catalogLength, SQLANY_GIVE(schema), SQLANY_GIVE(procedure),
                                column, columnLength));
}

// Type information is built entirely by EngineTypeInfo; psqlODBC's SQLGetTypeInfo is never called.
SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT stmt, SQLSMALLINT type) {
  SQLANY_CATALOG_CALL_READY;
  return savepoint.Close(EngineTypeInfo(stmt, type));
}

#undef SQLANY_CATALOG_CALL_READY
#undef SQLANY_GIVE
#undef SQLANY_NAME

// Generates one entry for each (name, params, args) in SQLANY_DESCRIBING_ENTRIES. SQLANY_FIRST
// takes the first argument as the statement, and the psqlODBC call runs inside Describing.
#define SQLANY_DESCRIBING(name, params, args)                              \
  SQLRETURN SQL_API name params {                                          \
    const auto& p = Psqlodbc();                                            \
    if (!p.loaded) return SQL_ERROR;                                       \
    ConnectionCall call(ConnectionOfStatement(SQLANY_FIRST args), SQLANY_FIRST args);         \
    ClearOwnOfCall args;                                                   \
    return Describing(SQLANY_FIRST args, [&] { return p.name args; });    \
  }
// Defined after SQLANY_DESCRIBING and still in time, since a macro's body expands only where the
// macro is used.
#define SQLANY_FIRST(handle, ...) handle
SQLANY_DESCRIBING_ENTRIES(SQLANY_DESCRIBING)
#undef SQLANY_DESCRIBING

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLWCHAR* szColName, SQLSMALLINT cbColNameMax,
                                  SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                                  SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(ConnectionOfStatement(hstmt), hstmt);
  ClearOwn(hstmt);
  // The description comes from driver_results' DescribeCol on the statement holding the current
  // result, so lengths and type names are the engine's.
  return OnResult(hstmt, [&](SQLHSTMT on) {
    return DescribeCol(on, icol, szColName, cbColNameMax, pcbColName, pfSqlType, pcbColDef, pibScale, pfNullable);
  });
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField, SQLPOINTER pCharAttr,
                                   SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr, SQLLEN* pNumAttr) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(ConnectionOfStatement(hstmt), hstmt);
  ClearOwn(hstmt);
  // Attributes are likewise answered by driver_results on the statement holding the current
  // result.
  return OnResult(hstmt, [&](SQLHSTMT on) {
    return ColAttribute(on, iCol, iField, pCharAttr, cbCharAttrMax, pcbCharAttr, pNumAttr);
  });
}

// A change of a result's rows runs at the server, in a savepoint as a statement does.
#define SQLANY_ROW_CHANGING(name, params, args)                    \
  SQLRETURN SQL_API name params {                                  \
    const auto& p = Psqlodbc();                                    \
    if (!p.loaded) return SQL_ERROR;                               \
    ClearOwnOfCall args;                                           \
    StatementSavepoint savepoint(ConnectionOfStatement(SQLANY_FIRST args)); \
    return savepoint.Close(p.name args, SQLANY_FIRST args);        \
  }
// These entries take no connection call. The two-argument Close also receives the statement.
SQLANY_ROW_CHANGING_ENTRIES(SQLANY_ROW_CHANGING)
#undef SQLANY_ROW_CHANGING
#undef SQLANY_FIRST

// A cancel waits for no call: it interrupts the one running
// (connection_calls.h), and leaves its diagnostics to it.
SQLRETURN SQL_API SQLCancel(SQLHSTMT stmt) {
  if (!Psqlodbc().loaded) return SQL_ERROR;
  // Takes no ConnectionCall and clears no diagnostics, so it can reach a call that is still
  // running.
  return sqlany::CancelStatement(ConnectionOfStatement(stmt), stmt);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                     SQLINTEGER* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ConnectionCall call(dbc);
  ClearOwnOfCall(dbc);
  // The timeout is read back from the driver's own record, not from psqlODBC.
  if (attribute == SQL_ATTR_CONNECTION_TIMEOUT) return ConnectionTimeout(dbc, value, length);
  return p.SQLGetConnectAttrW(dbc, attribute, value, capacity, length);
}

// A column bound while a later part is read: bound on the application's
// statement as well, whose bindings the parts after it take.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN capacity,
                             SQLLEN* length) {
  const auto& p = Psqlodbc();
  if (!p.loaded) return SQL_ERROR;
  ClearOwn(stmt);
  return OnResult(stmt, [&](SQLHSTMT on) {
    SQLRETURN rc = p.SQLBindCol(on, column, type, value, capacity, length);
    // The returned code is the part's bind.
    if (SQL_SUCCEEDED(rc) && on != stmt) p.SQLBindCol(stmt, column, type, value, capacity, length);
    return rc;
  });
}

// Reading a result: on the statement that holds the one read now.
#define SQLANY_RESULT(name, params, args)                           \
  SQLRETURN SQL_API name params {                                   \
    const auto& p = Psqlodbc();                                     \
    if (!p.loaded) return SQL_ERROR;                                \
    ClearOwnOfCall args;                                            \
    return OnResultStatement(p.name) args;                          \
  }
// Result reads clear the call's own diagnostics and take no connection call; each constructs an
// OnResultStatement around the psqlODBC entry and applies the arguments to it.
SQLANY_RESULT_ENTRIES(SQLANY_RESULT)
#undef SQLANY_RESULT

#define SQLANY_FORWARD(name, params, args)         \
  SQLRETURN SQL_API name params {                  \
    const auto& p = Psqlodbc();                    \
    if (!p.loaded) return SQL_ERROR;               \
    ClearOwnOfCall args;                           \
    return p.name args;                            \
  }
SQLANY_FORWARDED_ENTRIES(SQLANY_FORWARD)
#undef SQLANY_FORWARD

}  // extern "C"
