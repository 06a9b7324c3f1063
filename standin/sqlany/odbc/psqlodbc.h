// psqlODBC, which this driver forwards to: loaded once by dlopen and called
// only through these pointers, so that no call of ours can land in the
// driver manager's functions of the same names.
#pragma once

// The ODBC declarations with default visibility: the definitions of this
// driver are its exports (the version script keeps exactly the listed ones).
#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

namespace sqlany {

// Every psqlODBC entry the driver uses.
#define SQLANY_PSQLODBC_ENTRIES(X) \
  X(SQLAllocHandle) \
  X(SQLBindCol) \
  X(SQLBindParameter) \
  X(SQLBulkOperations) \
  X(SQLCancel) \
  X(SQLCloseCursor) \
  X(SQLColAttributeW) \
  X(SQLColumnPrivilegesW) \
  X(SQLColumnsW) \
  X(SQLConnectW) \
  X(SQLCopyDesc) \
  X(SQLDescribeColW) \
  X(SQLDescribeParam) \
  X(SQLDisconnect) \
  X(SQLDriverConnectW) \
  X(SQLEndTran) \
  X(SQLExecDirectW) \
  X(SQLExecute) \
  X(SQLExtendedFetch) \
  X(SQLFetch) \
  X(SQLFetchScroll) \
  X(SQLForeignKeysW) \
  X(SQLFreeHandle) \
  X(SQLFreeStmt) \
  X(SQLGetConnectAttrW) \
  X(SQLGetCursorNameW) \
  X(SQLGetData) \
  X(SQLGetDescFieldW) \
  X(SQLGetDescRecW) \
  X(SQLGetDiagFieldW) \
  X(SQLGetDiagRecW) \
  X(SQLGetEnvAttr) \
  X(SQLGetFunctions) \
  X(SQLGetInfoW) \
  X(SQLGetStmtAttrW) \
  X(SQLGetTypeInfoW) \
  X(SQLMoreResults) \
  X(SQLNativeSqlW) \
  X(SQLNumParams) \
  X(SQLNumResultCols) \
  X(SQLParamData) \
  X(SQLPrepareW) \
  X(SQLPrimaryKeysW) \
  X(SQLProcedureColumnsW) \
  X(SQLProceduresW) \
  X(SQLPutData) \
  X(SQLRowCount) \
  X(SQLSetConnectAttrW) \
  X(SQLSetCursorNameW) \
  X(SQLSetDescFieldW) \
  X(SQLSetDescRec) \
  X(SQLSetEnvAttr) \
  X(SQLSetPos) \
  X(SQLSetStmtAttrW) \
  X(SQLSpecialColumnsW) \
  X(SQLStatisticsW) \
  X(SQLTablePrivilegesW) \
  X(SQLTablesW)

#define SQLANY_FORWARDED_ENTRIES(X) \
  X(SQLCopyDesc, (SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle), (SourceDescHandle, TargetDescHandle)) \
  X(SQLGetCursorNameW, (SQLHSTMT hstmt, SQLWCHAR *szCursor, SQLSMALLINT cbCursorMax, SQLSMALLINT *pcbCursor), (hstmt, szCursor, cbCursorMax, pcbCursor)) \
  X(SQLGetDescFieldW, (SQLHDESC hdesc, SQLSMALLINT iRecord, SQLSMALLINT iField, SQLPOINTER rgbValue, SQLINTEGER cbValueMax, SQLINTEGER *pcbValue), (hdesc, iRecord, iField, rgbValue, cbValueMax, pcbValue)) \
  X(SQLGetDescRecW, (SQLHDESC hdesc, SQLSMALLINT iRecord, SQLWCHAR *szName, SQLSMALLINT cbNameMax, SQLSMALLINT *pcbName, SQLSMALLINT *pfType, SQLSMALLINT *pfSubType, SQLLEN *pLength, SQLSMALLINT *pPrecision, SQLSMALLINT *pScale, SQLSMALLINT *pNullable), (hdesc, iRecord, szName, cbNameMax, pcbName, pfType, pfSubType, pLength, pPrecision, pScale, pNullable)) \
  X(SQLGetEnvAttr, (SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength, SQLINTEGER *StringLength), (EnvironmentHandle, Attribute, Value, BufferLength, StringLength)) \
  X(SQLGetFunctions, (SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT *Supported), (ConnectionHandle, FunctionId, Supported)) \
  X(SQLGetStmtAttrW, (SQLHSTMT hstmt, SQLINTEGER fAttribute, SQLPOINTER rgbValue, SQLINTEGER cbValueMax, SQLINTEGER *pcbValue), (hstmt, fAttribute, rgbValue, cbValueMax, pcbValue)) \
  X(SQLNumParams, (SQLHSTMT hstmt, SQLSMALLINT *pcpar), (hstmt, pcpar)) \
  X(SQLSetCursorNameW, (SQLHSTMT hstmt, SQLWCHAR *szCursor, SQLSMALLINT cbCursor), (hstmt, szCursor, cbCursor)) \
  X(SQLSetDescFieldW, (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier, SQLPOINTER Value, SQLINTEGER BufferLength), (DescriptorHandle, RecNumber, FieldIdentifier, Value, BufferLength)) \
  X(SQLSetDescRec, (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT Type, SQLSMALLINT SubType, SQLLEN Length, SQLSMALLINT Precision, SQLSMALLINT Scale, SQLPOINTER Data, SQLLEN *StringLength, SQLLEN *Indicator), (DescriptorHandle, RecNumber, Type, SubType, Length, Precision, Scale, Data, StringLength, Indicator)) \
  X(SQLSetEnvAttr, (SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength), (EnvironmentHandle, Attribute, Value, StringLength)) \
  X(SQLSetStmtAttrW, (SQLHSTMT hstmt, SQLINTEGER fAttribute, SQLPOINTER rgbValue, SQLINTEGER cbValueMax), (hstmt, fAttribute, rgbValue, cbValueMax))

// The calls that describe a statement's results or parameters: psqlODBC
// asks the server about a statement prepared and not yet run.
// (SQLDescribeColW and SQLColAttributeW describe too, with the driver's own
// answer for character columns.)
#define SQLANY_DESCRIBING_ENTRIES(X) \
  X(SQLDescribeParam, (SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT *pfSqlType, SQLULEN *pcbParamDef, SQLSMALLINT *pibScale, SQLSMALLINT *pfNullable), (hstmt, ipar, pfSqlType, pcbParamDef, pibScale, pfNullable)) \

// The calls that read the result the application reads now, on the
// statement that holds it (batch_results.h).
#define SQLANY_RESULT_ENTRIES(X) \
  X(SQLExtendedFetch, (SQLHSTMT hstmt, SQLUSMALLINT fFetchType, SQLLEN irow, SQLULEN *pcrow, SQLUSMALLINT *rgfRowStatus), (hstmt, fFetchType, irow, pcrow, rgfRowStatus)) \
  X(SQLFetch, (SQLHSTMT StatementHandle), (StatementHandle)) \
  X(SQLFetchScroll, (SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation, SQLLEN FetchOffset), (StatementHandle, FetchOrientation, FetchOffset)) \
  X(SQLGetData, (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN *StrLen_or_Ind), (StatementHandle, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind)) \

// The calls that change rows of a result at the server.
#define SQLANY_ROW_CHANGING_ENTRIES(X) \
  X(SQLBulkOperations, (SQLHSTMT StatementHandle, SQLSMALLINT Operation), (StatementHandle, Operation)) \
  X(SQLSetPos, (SQLHSTMT hstmt, SQLSETPOSIROW irow, SQLUSMALLINT fOption, SQLUSMALLINT fLock), (hstmt, irow, fOption, fLock))

struct PsqlodbcEntries {
#define SQLANY_POINTER(name) decltype(&::name) name = nullptr;
  SQLANY_PSQLODBC_ENTRIES(SQLANY_POINTER)
#undef SQLANY_POINTER
  bool loaded = false;
};

// Loaded on first use (SV_PSQLODBC names the library, else psqlodbcw.so of
// the system's ODBC folder); loaded stays false when it cannot be found.
const PsqlodbcEntries& Psqlodbc();

}  // namespace sqlany
