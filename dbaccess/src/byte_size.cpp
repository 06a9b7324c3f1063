// An estimate of the product database's size in bytes: for every table that
// holds rows, its row count times the sum of its columns' declared widths.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "module.h"
#include "odbc_api.h"
#include "reporting.h"
#include "tabulor.h"
#include "win/text.h"

namespace tabulor {
namespace {

// Counts the tables that hold rows. The second query uses the same filter, so this count is the
// number of rows its loop fetches.
constexpr char16_t kCountTables[] = u"select count (table_id) from systable where count <> 0";
constexpr char16_t kTablesAndCounts[] = u"select table_id, count from systable where count <> 0";
constexpr char16_t kWidthSum[] = u"select sum(width) from syscolumn where table_id = ";

struct TableRows {
  std::uint32_t tableId;
  std::int32_t rows;
};

// Runs a query and binds its columns; 0 or the failing call's return code.
SQLRETURN Query(SQLHSTMT statement, const std::u16string& sql) {
  // One statement handle serves every query in turn. Closing drops the earlier cursor, and
  // unbinding drops bindings that point at an earlier query's variables, such as a width from a
  // past loop pass that no longer exists.
  Odbc().FreeStmt(statement, SQL_CLOSE);
  Odbc().FreeStmt(statement, SQL_UNBIND);
  SQLRETURN rc = Odbc().ExecDirect(statement, Sql(sql.c_str()), SQL_NTS);
  if (!Succeeded(rc)) {
    PrintErr(u"Failed to execute ODBC statement: %s, rc=%d\n", sql.c_str(), rc);
    return rc;
  }
  return SQL_SUCCESS;
}

// Fetches one row into the bound columns. On failure it prints the given format with the return
// code and returns that code, which the callers pass straight up as their result.
SQLRETURN Fetch(SQLHSTMT statement, const char16_t* failure) {
  SQLRETURN rc = Odbc().Fetch(statement);
  if (!Succeeded(rc)) {
    PrintErr(failure, rc);
    return rc;
  }
  return SQL_SUCCESS;
}

// Adds to total the size of each table that holds rows, in three passes: the table count, then the
// ids and row counts, then one width query per table. Returns 0 or the first failing call's code;
// total keeps whatever was added before a failure.
SQLRETURN SumTables(SQLHSTMT statement, std::int64_t& total) {
  SQLINTEGER tableCount = 0;
  SQLLEN indicator = 0;
  if (SQLRETURN rc = Query(statement, kCountTables)) return rc;
  Odbc().BindCol(statement, 1, SQL_C_SLONG, &tableCount, 0, &indicator);
  if (SQLRETURN rc = Fetch(statement, u"Failed on SQLFetch of SYSTABLE numTables, rc=%d\n"))
    return rc;

  // Rows are all gathered before any width query runs, because each Query on the same statement
  // closes the cursor this loop reads.
  std::vector<TableRows> tables;
  SQLUINTEGER tableId = 0;
  SQLINTEGER rows = 0;
  SQLLEN idIndicator = 0, rowsIndicator = 0;
  if (SQLRETURN rc = Query(statement, kTablesAndCounts)) return rc;
  Odbc().BindCol(statement, 1, SQL_C_ULONG, &tableId, 0, &idIndicator);
  Odbc().BindCol(statement, 2, SQL_C_SLONG, &rows, 0, &rowsIndicator);
  for (SQLINTEGER i = 0; i < tableCount; ++i) {
    if (SQLRETURN rc = Fetch(statement, u"Failed on SQLFetch of SYSTABLE tableID and count, rc=%d\n"))
      return rc;
    tables.push_back({tableId, rows});
  }

  for (const TableRows& table : tables) {
    SQLBIGINT width = 0;
    SQLLEN widthIndicator = 0;
    // For table 12 the query text becomes "select sum(width) from syscolumn where table_id = 12".
    if (SQLRETURN rc = Query(statement, kWidthSum + win::ToWide(std::to_string(table.tableId))))
      return rc;
    Odbc().BindCol(statement, 1, SQL_C_SBIGINT, &width, 0, &widthIndicator);
    if (SQLRETURN rc = Fetch(statement, u"Failed on SQLFetch of table SYSCOLUMN width, rc=%d\n"))
      return rc;
    if (widthIndicator == SQL_NULL_DATA) width = 0;  // a table without columns
    // The product is taken in 64 bits, so 40 bytes of columns over 1000 rows adds 40000, and
    // larger products cannot overflow 32 bits here.
    total += static_cast<std::int64_t>(width) * table.rows;
  }
  return SQL_SUCCESS;
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

// Logs in with the product's data source, sums the sizes on one statement, then frees the
// statement and the connection. The count is written even when a step fails: it holds what was
// summed up to then, or 0 when login failed.
SV_API int CDECL_CALL VXdb_GetDBByteSize(int* byteCount) {
  if (!byteCount) return VXDB_ERR_BAD_ARGUMENT;
  std::int64_t total = 0;
  SQLHDBC connection = SQL_NULL_HDBC;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  int result = VXdb_Login(u"vorn", u"zeph", SharedEnvironment(), &connection);
  if (result != 0) {
    PrintErr(u"Unable to login with user %s, rc=%d\n", u"zeph", result);
  } else {
    SQLRETURN rc = Odbc().AllocHandle(SQL_HANDLE_STMT, connection, &statement);
    if (!Succeeded(rc)) {
      PrintErr(u"Failed to allocate ODBC statement handle, rc=%d\n", rc);
      statement = SQL_NULL_HSTMT;
      result = rc;
    } else {
      result = SumTables(statement, total);
    }
    // The handle was set to null on a failed allocation, so only a statement that exists is freed.
    if (statement) Odbc().FreeHandle(SQL_HANDLE_STMT, statement);
    Odbc().Disconnect(connection);
    Odbc().FreeHandle(SQL_HANDLE_DBC, connection);
  }
  // The caller's count is 32 bits: a larger total is stored as the most it holds.
  *byteCount = total > INT_MAX ? INT_MAX : static_cast<int>(total);
  return result;
}
