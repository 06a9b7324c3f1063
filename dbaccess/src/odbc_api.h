// The ODBC calls tabulor makes, through one table of function pointers: the
// driver manager's by default, a scripted fake in the tests.
#pragma once
#include "odbc_headers.h"

namespace tabulor {

struct OdbcApi {
  SQLRETURN (*AllocHandle)(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
  SQLRETURN (*FreeHandle)(SQLSMALLINT type, SQLHANDLE handle);
  SQLRETURN (*SetEnvAttr)(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
  SQLRETURN (*DataSources)(SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name,
                           SQLSMALLINT nameMax, SQLSMALLINT* nameLength, SQLWCHAR* description,
                           SQLSMALLINT descriptionMax, SQLSMALLINT* descriptionLength);
  SQLRETURN (*Connect)(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* user,
                       SQLSMALLINT userLength, SQLWCHAR* password, SQLSMALLINT passwordLength);
  SQLRETURN (*Disconnect)(SQLHDBC dbc);
  SQLRETURN (*SetConnectAttr)(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                              SQLINTEGER length);
  SQLRETURN (*ExecDirect)(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length);
  SQLRETURN (*RowCount)(SQLHSTMT stmt, SQLLEN* count);
  SQLRETURN (*EndTran)(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion);
  SQLRETURN (*FreeStmt)(SQLHSTMT stmt, SQLUSMALLINT option);
  // ODBC 2 SQLError: the next pending message of the most specific handle.
  SQLRETURN (*Error)(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLWCHAR* state,
                     SQLINTEGER* nativeCode, SQLWCHAR* message, SQLSMALLINT messageMax,
                     SQLSMALLINT* messageLength);
  SQLRETURN (*BindCol)(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                       SQLLEN bufferLength, SQLLEN* indicator);
  SQLRETURN (*Fetch)(SQLHSTMT stmt);
};

// The table in use.
const OdbcApi& Odbc();
// Tests: puts a table in place of the driver manager's; nullptr restores it.
void SetOdbcApiForTest(const OdbcApi* api);
// The driver manager's own table.
const OdbcApi& DriverManagerOdbc();

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Our UTF-16 text as the driver manager's SQLWCHAR (both 16-bit).
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
inline SQLWCHAR* Sql(const char16_t* text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
}
inline char16_t* Text(SQLWCHAR* text) { return reinterpret_cast<char16_t*>(text); }

}  // namespace tabulor
