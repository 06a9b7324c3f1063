/*
 * Routes every ODBC call through a swappable function table: the driver manager's entries by
 * default, or one that a test installs atomically, with null restoring the default.
 */
#include "odbc_api.h"

#include <atomic>

namespace tabulor {
namespace {

const OdbcApi kDriverManager = {
    SQLAllocHandle, SQLFreeHandle, SQLSetEnvAttr, SQLDataSourcesW, SQLConnectW,
    SQLDisconnect,  SQLSetConnectAttrW, SQLExecDirectW, SQLRowCount, SQLEndTran,
    SQLFreeStmt,    SQLErrorW, SQLBindCol, SQLFetch,
};

std::atomic<const OdbcApi*> current{&kDriverManager};

}  // namespace

const OdbcApi& Odbc() { return *current.load(); }
void SetOdbcApiForTest(const OdbcApi* api) { current.store(api ? api : &kDriverManager); }
const OdbcApi& DriverManagerOdbc() { return kDriverManager; }

}  // namespace tabulor
