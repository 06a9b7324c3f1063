// What real clients (pyodbc, isql) ask the driver besides statements: the
// catalog's answers in ODBC's terms (IS_NULLABLE, PROCEDURE_TYPE, the
// types and their sizes), the descriptions of a user's type, the string
// functions SQLGetInfo claims, and connection attributes the driver lacks,
// under ODBC 3's states and ODBC 2's.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

using sqlany_test::Wide;

using Row = std::vector<std::optional<std::string>>;

// The rows a call leaves on the statement, each value as text.
std::vector<Row> Fetched(SQLHSTMT stmt) {
  // The column count is read once, then each fetched row is read column by column as text into a
  // 512-byte buffer, one SQLGetData per column, so a longer value keeps only its first 511 bytes.
  // Fetching stops at the first unsuccessful SQLFetch, whether that is the end of the rows or an
  // error.
  std::vector<Row> rows;
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    Row row;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      char buffer[512];
      SQLLEN length = 0;
      SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &length);
      // A length of SQL_NULL_DATA marks a NULL, which is kept as nullopt rather than read from the
      // buffer.
      row.push_back(length == SQL_NULL_DATA ? std::nullopt : std::optional<std::string>(buffer));
    }
    rows.push_back(row);
  }
  return rows;
}

// A call on a statement of its own: its rows, or a test failure.
template <typename Call>
std::vector<Row> RowsOf(SQLHDBC dbc, Call call) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  std::vector<Row> rows;
  // The call runs on a fresh statement, and rows are fetched only if it succeeds. On failure the
  // driver's message is added as a non-fatal failure and an empty vector is returned, so the
  // caller's own checks see no rows. The handle is freed either way.
  SQLRETURN rc = call(stmt);
  if (SQL_SUCCEEDED(rc))
    rows = Fetched(stmt);
  else
    ADD_FAILURE() << OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

// A NULL becomes the text "NULL", so a NULL and the string "NULL" compare alike in the
// expectations.
std::string Text(const std::optional<std::string>& value) { return value.value_or("NULL"); }

// Each test runs once per ODBC version given as the parameter. Members are built in declaration
// order: the machine, then the database on it, then a session made for that version. SetUp
// connects and creates a user's type, a table using it, a procedure and a function before any test
// body runs.
class ClientCalls : public ::testing::TestWithParam<long> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
    // As the product schema makes its names: a user's type over a length.
    ASSERT_TRUE(dba.Ok("CREATE DATATYPE tWDN varchar(30)"));
    ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMCustProf (ProfID integer NOT NULL PRIMARY KEY, DN tWDN NOT NULL, "
                       "Alias tWDN, Name varchar(40) NOT NULL, Visits integer)"));
    ASSERT_TRUE(dba.Ok("CREATE PROCEDURE vorn.RenameCOS(IN NewCOSName varchar(40)) LANGUAGE plpgsql "
                       "AS $$ BEGIN END $$"));
    ASSERT_TRUE(dba.Ok("CREATE FUNCTION vorn.Twice(IN n integer) RETURNS integer LANGUAGE sql AS $$ SELECT n * 2 $$"));
  }

  long Version() const { return GetParam(); }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession dba{GetParam()};
};

TEST_P(ClientCalls, TheCatalogSaysWhatIsNullableAndWhatIsAProcedure) {
  auto columns = RowsOf(dba.Dbc(), [](SQLHSTMT s) {
    auto table = Wide("QMCUSTPROF");
    return SQLColumnsW(s, nullptr, 0, nullptr, 0, table.data(), SQL_NTS, nullptr, 0);
  });
  std::map<std::string, std::string> isNullable;  // IS_NULLABLE is the 18th column
  for (const auto& row : columns) isNullable[Text(row[3])] = row.size() > 17 ? Text(row[17]) : "<none>";
  std::map<std::string, std::string> expected = {
      {"profid", "NO"}, {"dn", "NO"}, {"alias", "YES"}, {"name", "NO"}, {"visits", "YES"}};
  EXPECT_EQ(isNullable, expected);

  auto routines = RowsOf(dba.Dbc(), [](SQLHSTMT s) {
    auto schema = Wide("VORN");
    return SQLProceduresW(s, nullptr, 0, schema.data(), SQL_NTS, nullptr, 0);
  });
  std::map<std::string, std::string> types;  // PROCEDURE_TYPE is the 8th column
  // Index 2 is PROCEDURE_NAME and index 7 is PROCEDURE_TYPE. RenameCOS, created as a procedure,
  // must report SQL_PT_PROCEDURE; Twice, which returns a value, must report SQL_PT_FUNCTION.
  for (const auto& row : routines) types[Text(row[2])] = Text(row[7]);
  EXPECT_EQ(types["renamecos"], std::to_string(SQL_PT_PROCEDURE));
  EXPECT_EQ(types["twice"], std::to_string(SQL_PT_FUNCTION));
}

TEST_P(ClientCalls, EachTypeOfTheEngineHasARowWithItsLargestSize) {
  struct Case {
    SQLSMALLINT type;
    const char* size;  // COLUMN_SIZE
  } cases[] = {
      {SQL_BIT, "1"},           {SQL_TINYINT, "3"},         {SQL_SMALLINT, "5"},
      {SQL_INTEGER, "10"},      {SQL_BIGINT, "19"},         {SQL_CHAR, "32767"},
      {SQL_VARCHAR, "32767"},   {SQL_LONGVARCHAR, "2147483647"},
      {SQL_BINARY, "32767"},    {SQL_VARBINARY, "32767"},   {SQL_LONGVARBINARY, "2147483647"},
  };
  // For each type asked, every returned row must carry that type in DATA_TYPE (index 1) and the
  // listed COLUMN_SIZE (index 2). An empty answer stops the test.
  for (const auto& c : cases) {
    auto rows = RowsOf(dba.Dbc(), [&](SQLHSTMT s) { return SQLGetTypeInfoW(s, c.type); });
    ASSERT_FALSE(rows.empty()) << c.type;
    for (const auto& row : rows) {
      EXPECT_EQ(Text(row[1]), std::to_string(c.type)) << Text(row[0]);
      EXPECT_EQ(Text(row[2]), c.size) << Text(row[0]) << " of type " << c.type;
    }
  }
  // All of them: in DATA_TYPE's order, each with a size or none, never a negative one.
  auto all = RowsOf(dba.Dbc(), [](SQLHSTMT s) { return SQLGetTypeInfoW(s, SQL_ALL_TYPES); });
  ASSERT_FALSE(all.empty());
  // The starting value of -1000 lies below the codes these cases use, so the first row passes.
  // Each later row must have a DATA_TYPE no smaller than the one before it. A NULL COLUMN_SIZE is
  // allowed; a present one must be positive.
  int previous = -1000;
  for (const auto& row : all) {
    int type = std::stoi(Text(row[1]));
    EXPECT_LE(previous, type) << Text(row[0]);
    previous = type;
    if (row[2]) {
      EXPECT_GT(std::stol(*row[2]), 0) << Text(row[0]) << " of type " << type;
    }
  }
}

TEST_P(ClientCalls, AColumnOfAUsersTypeIsDescribedAsTheCatalogHasIt) {
  struct Case {
    const char* column;
    SQLULEN size;
    SQLSMALLINT nullable;
  } cases[] = {
      {"DN", 30, SQL_NO_NULLS},
      {"Alias", 30, SQL_NULLABLE},
      {"Name", 40, SQL_NO_NULLS},
      {"Visits", 10, SQL_NULLABLE},
  };
  // Each column is described twice: once after execution and once after only preparing, so the
  // prepared description must come without running the query. DN and Alias are of tWDN, declared
  // over varchar(30), so both expect 30. Visits is an integer, so it expects 10.
  for (bool executed : {true, false}) {
    for (const auto& c : cases) {
      SQLHSTMT stmt = nullptr;
      SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
      auto sql = Wide(std::string("SELECT ") + c.column + " FROM vorn.QMCustProf");
      ASSERT_TRUE(SQL_SUCCEEDED(executed ? SQLExecDirectW(stmt, sql.data(), SQL_NTS)
                                         : SQLPrepareW(stmt, sql.data(), SQL_NTS)));
      std::string what = std::string(c.column) + (executed ? "" : " (prepared)");
      SQLWCHAR name[64];
      SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = -1;
      SQLULEN size = 0;
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLDescribeColW(stmt, 1, name, 64, &nameLength, &sqlType, &size, &digits, &nullable)));
      EXPECT_EQ(size, c.size) << what;
      EXPECT_EQ(nullable, c.nullable) << what;
      // Both start at -1 so that a call which writes nothing fails the comparison. SQL_DESC_LENGTH
      // must equal the size from SQLDescribeCol, and SQL_DESC_NULLABLE must equal its nullability.
      SQLLEN length = 0, described = -1;
      SQLColAttributeW(stmt, 1, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length);
      SQLColAttributeW(stmt, 1, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &described);
      EXPECT_EQ(length, static_cast<SQLLEN>(c.size)) << what;
      EXPECT_EQ(described, c.nullable) << what;
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
  }
}

TEST_P(ClientCalls, EveryStringFunctionClaimedRuns) {
  // SQLGetInfo fills a bitmask of the SQL_FN_STR_ bits the driver claims.
  SQLUINTEGER claimed = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfoW(dba.Dbc(), SQL_STRING_FUNCTIONS, &claimed, sizeof claimed, nullptr)));
  struct Case {
    SQLUINTEGER bit;
    const char* sql;
    const char* value;
  } cases[] = {
      {SQL_FN_STR_INSERT, "SELECT {fn INSERT('golden', 2, 3, 'ra')}", "graen"},
      {SQL_FN_STR_LOCATE, "SELECT {fn LOCATE('o', 'gold or old', 3)}", "6"},
      {SQL_FN_STR_LOCATE_2, "SELECT {fn LOCATE('o', 'gold or old')}", "2"},
      {SQL_FN_STR_CONCAT, "SELECT {fn CONCAT('a', 'b')}", "ab"},
      {SQL_FN_STR_LCASE, "SELECT {fn LCASE('AB')}", "ab"},
      {SQL_FN_STR_UCASE, "SELECT {fn UCASE('ab')}", "AB"},
      {SQL_FN_STR_LENGTH, "SELECT {fn LENGTH('ab  ')}", "2"},
      {SQL_FN_STR_SUBSTRING, "SELECT {fn SUBSTRING('gold', 2, 2)}", "ol"},
      {SQL_FN_STR_LTRIM, "SELECT {fn LTRIM('  a')}", "a"},
      {SQL_FN_STR_RTRIM, "SELECT {fn RTRIM('a  ')} || 'b'", "ab"},
      {SQL_FN_STR_LEFT, "SELECT {fn LEFT('gold', 2)}", "go"},
      {SQL_FN_STR_RIGHT, "SELECT {fn RIGHT('gold', 2)}", "ld"},
      {SQL_FN_STR_REPEAT, "SELECT {fn REPEAT('ab', 2)}", "abab"},
      {SQL_FN_STR_REPLACE, "SELECT {fn REPLACE('gold', 'o', 'e')}", "geld"},
      {SQL_FN_STR_ASCII, "SELECT {fn ASCII('A')}", "65"},
      {SQL_FN_STR_CHAR, "SELECT {fn CHAR(65)}", "A"},
      {SQL_FN_STR_SPACE, "SELECT 'a' || {fn SPACE(2)} || 'b'", "a  b"},
  };
  // INSERT and LOCATE must be claimed. Every other case runs only if its bit is set. For
  // INSERT('golden', 2, 3, 'ra'), the three characters from position 2 ("old") become "ra", giving
  // "graen". LOCATE from position 3 in 'gold or old' skips the 'o' at 2 and finds the one at 6.
  // LENGTH('ab  ') expects 2, leaving out the trailing blanks.
  EXPECT_TRUE(claimed & SQL_FN_STR_INSERT);
  EXPECT_TRUE(claimed & SQL_FN_STR_LOCATE);
  for (const auto& c : cases) {
    if (!(claimed & c.bit)) continue;
    EXPECT_EQ(dba.Value(c.sql), c.value) << c.sql;
  }
}

// pyodbc's timeout sets the connection's before the query's: the driver
// keeps it and answers it.
TEST_P(ClientCalls, TheConnectionTimeoutIsKeptAndAnswered) {
  // The start value of 99 catches a get that writes nothing. The timeout must read 0 before it is
  // set.
  SQLUINTEGER seconds = 99;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttrW(dba.Dbc(), SQL_ATTR_CONNECTION_TIMEOUT, &seconds, 0, nullptr)));
  EXPECT_EQ(seconds, 0u) << "no limit until set";
  // The value itself goes in the pointer argument, as ODBC passes integer attributes.
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLSetConnectAttrW(dba.Dbc(), SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), SQL_IS_UINTEGER)))
      << OdbcSession::Diagnostic(SQL_HANDLE_DBC, dba.Dbc()).message;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttrW(dba.Dbc(), SQL_ATTR_CONNECTION_TIMEOUT, &seconds, 0, nullptr)));
  EXPECT_EQ(seconds, 5u);
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
  // A query timeout is set on a statement after the connection's, as in the note above the test.
  // The statement is then freed, and the connection must still answer a query.
  EXPECT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0)));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(dba.Value("SELECT 1"), "1") << "the connection goes on";
}

TEST_P(ClientCalls, AConnectionAttributeTheDriverLacksIsAnOptionalFeature) {
  // Asynchronous execution is not supported, so setting it must return SQL_ERROR. The SQLSTATE is
  // HYC00 under ODBC 3 and S1C00 under ODBC 2, with native code -134. A later supported attribute
  // and query must still succeed.
  SQLRETURN rc = SQLSetConnectAttrW(dba.Dbc(), SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON), 0);
  EXPECT_EQ(rc, SQL_ERROR);
  auto d = OdbcSession::Diagnostic(SQL_HANDLE_DBC, dba.Dbc());
  EXPECT_EQ(d.sqlstate, Version() == SQL_OV_ODBC3 ? "HYC00" : "S1C00") << d.message;
  EXPECT_EQ(d.native, -134) << d.message;
  EXPECT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttrW(dba.Dbc(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0)));
  EXPECT_EQ(dba.Value("SELECT 1"), "1") << "the connection goes on";
}

// Both versions are run, named Odbc3 and Odbc2 by the lambda so that test names show which one
// failed.
INSTANTIATE_TEST_SUITE_P(OdbcVersions, ClientCalls, ::testing::Values(SQL_OV_ODBC3, SQL_OV_ODBC2),
                         [](const ::testing::TestParamInfo<long>& info) {
                           return info.param == SQL_OV_ODBC3 ? std::string("Odbc3") : std::string("Odbc2");
                         });

}  // namespace
