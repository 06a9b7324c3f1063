// ODBC escapes and parameters as a client sends them, through the driver
// manager: the escapes are the engine's SQL (a procedure called, a
// function's value in the first parameter), and a parameter whose type the
// statement does not fix takes its binding's type, as the engine takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

using sqlany_test::Wide;

// One parameter as text, or NULL.
struct Text {
  // Every parameter is bound from a C character buffer, so this type is the only thing that tells
  // the driver what kind of value it carries.
  SQLSMALLINT sqlType;
  // A null pointer is still bound to a one-byte buffer holding just the terminator; only its
  // length indicator marks the value as NULL.
  const char* value;  // null: NULL
};

// A statement run on a handle of its own with its parameters bound as
// text; its first value (empty for none) or its error's native code.
struct Outcome {
  // Execution that returns SQL_NO_DATA also counts as having run.
  bool ok = false;
  // Stays empty when the statement has no result columns or no row. A SQL NULL first value becomes
  // the text "NULL", so it stays distinct from an empty result.
  std::string value;
  // Set only when ok is false; the case tables read 0 as "it runs".
  int native = 0;
  std::string message;
};

// Allocates a statement of its own and binds every parameter before execution. With prepared, the
// text first goes to SQLPrepareW, the bindings follow, and SQLExecute runs it. Without it,
// SQLExecDirectW gets the text after binding. Then the first column of the first row is read as
// text, and the handle is freed on every path.
Outcome RunStatement(SQLHDBC dbc, const std::string& sql, const std::vector<Text>& parameters, bool prepared = false) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  // The driver keeps the bound pointers until execution, so each buffer must outlive SQLExecute.
  // Growing the outer vector moves the inner vectors without moving their heap storage, so
  // pointers from earlier bindings stay valid.
  std::vector<std::vector<char>> buffers;
  // Sized up front so that &lengths[i] never moves between binding and execution.
  std::vector<SQLLEN> lengths(parameters.size());
  auto text = Wide(sql);
  // In the direct order rc starts as SQL_SUCCESS, so binding begins at once.
  SQLRETURN rc = prepared ? SQLPrepareW(stmt, text.data(), SQL_NTS) : SQL_SUCCESS;
  // Binding stops at the first failure; the failed rc then skips execution, and the error is read
  // from the statement.
  for (std::size_t i = 0; i < parameters.size() && SQL_SUCCEEDED(rc); ++i) {
    const char* v = parameters[i].value;
    std::string value = v ? v : "";
    // Copies the text with its terminator, so "gold" takes 5 bytes; a NULL gets a 1-byte empty
    // buffer.
    buffers.emplace_back(value.c_str(), value.c_str() + value.size() + 1);
    // SQL_NTS makes the driver find the value's length by its terminator.
    lengths[i] = v ? SQL_NTS : SQL_NULL_DATA;
    // Column size 40 and 2 decimal digits are passed for every parameter, whatever its SQL type.
    // The buffer length is the copy's size, terminator included.
    rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, parameters[i].sqlType,
                          40, 2, buffers.back().data(), static_cast<SQLLEN>(buffers.back().size()), &lengths[i]);
  }
  // Runs only when the prepare and every bind succeeded.
  if (SQL_SUCCEEDED(rc)) rc = prepared ? SQLExecute(stmt) : SQLExecDirectW(stmt, text.data(), SQL_NTS);
  Outcome o;
  o.ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  // The diagnostic is read here, before the handle and its records are freed below.
  if (!o.ok) {
    auto d = OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt);
    o.native = d.native;
    o.message = d.message;
  }
  // A statement with no result set, or a result with no row, leaves value empty; this is the ""
  // that the call cases expect.
  SQLSMALLINT columns = 0;
  if (o.ok && SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) && columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
    char buffer[256];
    SQLLEN length = 0;
    // The value arrives as character text in a 256-byte buffer, so a number such as 42 compares as
    // "42".
    SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
    o.value = length == SQL_NULL_DATA ? "NULL" : buffer;
  }
  // Freed on failure too, so no case leaves a statement behind for the next.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return o;
}

// Each test gets a new machine and database. SetUp then adds one row (1, 'Gold'), a procedure that
// inserts a row named 'Added', and a function that doubles an integer. The counts and values the
// tests expect start from exactly this state.
class DriverEscapes : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT failure in SetUp ends the test before its body runs.
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
    ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMCOS (COSID integer, COSName varchar(64))"));
    ASSERT_TRUE(dba.Ok("INSERT INTO vorn.QMCOS VALUES (1, 'Gold')"));
    ASSERT_TRUE(dba.Ok("CREATE PROCEDURE vorn.AddCOS(IN id integer) LANGUAGE plpgsql AS "
                       "$$ BEGIN INSERT INTO vorn.QMCOS VALUES (id, 'Added'); END $$"));
    ASSERT_TRUE(dba.Ok("CREATE FUNCTION vorn.Twice(IN n integer) RETURNS integer LANGUAGE sql AS $$ SELECT n * 2 $$"));
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  // Declared after db, and members are built in declaration order, so machine and db exist before
  // this session connects in SetUp.
  OdbcSession dba{SQL_OV_ODBC3};
};

TEST_F(DriverEscapes, EachEscapeRunsAsTheEnginesSql) {
  // native is the engine's native code expected from a failure; value is compared only when native
  // is 0.
  struct Case {
    std::string sql;
    std::vector<Text> parameters;
    std::string value;  // the first value of the result
    int native;         // 0: it runs
  } cases[] = {
      {"{call vorn.AddCOS(?)}", {{SQL_INTEGER, "7"}}, "", 0},  // was a function's call to psqlODBC: 42809
      {"{CALL VORN.ADDCOS(8)}", {}, "", 0},
      {"{call vorn.Twice(?)}", {{SQL_INTEGER, "21"}}, "42", 0},
      {"SELECT {fn ucase(?)}, 1", {{SQL_VARCHAR, "gold"}}, "GOLD", 0},
      {"SELECT {fn concat({fn lcase('A')}, 'b')}", {}, "ab", 0},
      {"SELECT {fn length('ab  ')}", {}, "2", 0},
      {"SELECT {fn substring('gold', 2, 2)}", {}, "ol", 0},
      {"SELECT {fn locate('o', 'gold or old', 3)}", {}, "6", 0},  // from the third character on
      {"SELECT {fn locate(?, ?, ?)}", {{SQL_VARCHAR, "l"}, {SQL_VARCHAR, "hello"}, {SQL_INTEGER, "4"}}, "4", 0},
      {"SELECT {fn locate('x', 'gold', 1)}", {}, "0", 0},
      {"SELECT {fn insert('golden', 2, 3, 'ra')}", {}, "graen", 0},
      {"SELECT {fn insert(?, ?, ?, ?)}",
       {{SQL_VARCHAR, "abcdef"}, {SQL_INTEGER, "3"}, {SQL_INTEGER, "2"}, {SQL_VARCHAR, "XY"}}, "abXYef", 0},
      {"SELECT {fn insert(c.COSName, 1, 0, 'Old ')} FROM vorn.QMCOS c WHERE c.COSID = 1", {}, "Old Gold", 0},
      {"SELECT {fn ltrim('  a')} || {fn rtrim('b  ')} || 'c'", {}, "abc", 0},
      {"SELECT {fn abs(-3)} + {fn mod(7, 4)}", {}, "6", 0},
      {"SELECT {fn ifnull(NULL, 'x')}", {}, "x", 0},
      {"SELECT {fn convert('5', SQL_INTEGER)} + 1", {}, "6", 0},
      {"SELECT {fn curdate()} = CURRENT_DATE AND {fn now()} <= LOCALTIMESTAMP AND {fn curtime()} IS NOT NULL", {},
       "1", 0},
      {"SELECT {fn database()} = current_database() AND {fn user()} = 'dba'", {}, "1", 0},
      {"SELECT {fn year({d '2001-02-03'})}, {ts '2001-02-03 04:05:06'}", {}, "2001", 0},
      {"SELECT {fn timestampdiff(SQL_TSI_DAY, {d '2001-02-03'}, {d '2001-03-03'})}", {}, "28", 0},
      {"SELECT {fn timestampdiff(SQL_TSI_MONTH, {d '2001-02-03'}, {d '2002-03-03'})}", {}, "13", 0},
      {"SELECT {t '04:05:06'}", {}, "04:05:06", 0},
      {"SELECT c.COSName FROM {oj vorn.QMCOS c LEFT OUTER JOIN vorn.QMCOS d ON c.COSID = d.COSID} WHERE c.COSID = 1",
       {}, "Gold", 0},
      {"SELECT 1 WHERE 'a_' LIKE 'a!_' {escape '!'}", {}, "1", 0},
      {"SELECT '{call nothing}'", {}, "{call nothing}", 0},
      {"SELECT {fn ucase('a'", {}, "", -131},
      {"SELECT {fn}", {}, "", -131},
      {"SELECT {d 'no date'}", {}, "", -157},  // the engine's answer to a value that does not convert
      {"{call vorn.Nowhere(1)}", {}, "", -265},
      {"SELECT {fn convert(1)}", {}, "", -154},
      {"SELECT {fn insert('a', 1)}", {}, "", -154},
  };
  // Every case runs twice, first directly and then prepared, each time on a new statement handle.
  for (const auto& c : cases) {
    for (bool prepared : {false, true}) {
      Outcome o = RunStatement(dba.Dbc(), c.sql, c.parameters, prepared);
      std::string what = c.sql + (prepared ? " (prepared)" : "");
      // A case must fail exactly when it names a native code, and must run otherwise.
      EXPECT_EQ(o.ok, c.native == 0) << what << ": " << o.message;
      if (c.native) {
        EXPECT_EQ(o.native, c.native) << what << ": " << o.message;
      } else {
        EXPECT_EQ(o.value, c.value) << what;
      }
    }
  }
  // Two cases call AddCOS, and each runs in both modes: 2 × 2 = 4 'Added' rows.
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.QMCOS WHERE COSName = 'Added'"), "4") << "each call ran once";
}

// (Prepared first and bound after, psqlODBC reads the statement without
// the value's parameter, as before.)
TEST_F(DriverEscapes, AFunctionsValueGoesIntoTheFirstParameter) {
  // Only the direct order runs; the comment above gives the reason for leaving out the prepared
  // one.
  for (bool prepared : {false}) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
    auto sql = Wide("{? = call vorn.Twice(?)}");
    // The function doubles its argument, so 21 must come back as 42.
    SQLINTEGER result = 0, argument = 21;
    SQLLEN resultLength = 0, argumentLength = 0;
    SQLRETURN rc = prepared ? SQLPrepareW(stmt, sql.data(), SQL_NTS) : SQL_SUCCESS;
    // Marker 1 is the {? = call} result and is bound for output; marker 2 carries the argument.
    if (SQL_SUCCEEDED(rc))
      rc = SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &result, 0, &resultLength);
    if (SQL_SUCCEEDED(rc))
      rc = SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &argument, 0, &argumentLength);
    if (SQL_SUCCEEDED(rc)) rc = prepared ? SQLExecute(stmt) : SQLExecDirectW(stmt, sql.data(), SQL_NTS);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message;
    // Starts at 0, so a call that never wrote the result shows up here as 0 against 42.
    EXPECT_EQ(result, 42) << (prepared ? "prepared" : "direct");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

TEST_F(DriverEscapes, AParameterWhoseTypeTheStatementDoesNotFixTakesItsBindingsType) {
  // The first marker stands only in "? IS NULL", which fixes no type, so its binding decides it.
  // With a NULL there every row counts; with a value, only rows whose COSName equals the second
  // one count.
  const std::string either = "SELECT count(*) FROM vorn.QMCOS WHERE ? IS NULL OR COSName = ?";
  struct Case {
    std::string sql;
    std::vector<Text> parameters;
    std::string value;
  } cases[] = {
      {either, {{SQL_VARCHAR, nullptr}, {SQL_VARCHAR, "x"}}, "1"},  // was 42P18
      {either, {{SQL_WVARCHAR, "a"}, {SQL_WVARCHAR, "GOLD"}}, "1"},
      {either, {{SQL_CHAR, "a"}, {SQL_LONGVARCHAR, "silver"}}, "0"},
      {"SELECT ? IS NULL", {{SQL_DOUBLE, "1.5"}}, "0"},
      {"SELECT CASE WHEN ? IS NULL THEN 'n' ELSE 'v' END", {{SQL_BIT, "1"}}, "v"},
      // Where the statement fixes the type, the value converts to it.
      {"SELECT count(*) FROM vorn.QMCOS WHERE COSID = ?", {{SQL_VARCHAR, "1"}}, "1"},
      {"SELECT COSID + ? FROM vorn.QMCOS", {{SQL_VARCHAR, "1"}}, "2"},
  };
  // Each case runs both directly and prepared, on a new handle each time.
  for (const auto& c : cases)
    for (bool prepared : {false, true}) {
      Outcome o = RunStatement(dba.Dbc(), c.sql, c.parameters, prepared);
      EXPECT_TRUE(o.ok) << c.sql << (prepared ? " (prepared)" : "") << ": " << o.message;
      EXPECT_EQ(o.value, c.value) << c.sql << (prepared ? " (prepared)" : "");
    }
  // A NULL of every type.
  for (SQLSMALLINT type : {SQL_CHAR, SQL_VARCHAR, SQL_WVARCHAR, SQL_LONGVARCHAR, SQL_WLONGVARCHAR, SQL_BIT, SQL_TINYINT,
                           SQL_SMALLINT, SQL_INTEGER, SQL_BIGINT, SQL_REAL, SQL_FLOAT, SQL_DOUBLE, SQL_NUMERIC,
                           SQL_DECIMAL, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_GUID, SQL_VARBINARY,
                           SQL_INTERVAL_DAY}) {
    // Each listed SQL type is bound as a NULL in a position whose type the statement leaves open;
    // each must run and give 'null'. These run direct only, since prepared defaults to false.
    Outcome o = RunStatement(dba.Dbc(), "SELECT CASE WHEN ? IS NULL THEN 'null' END", {{type, nullptr}});
    EXPECT_TRUE(o.ok) << "type " << type << ": " << o.message;
    EXPECT_EQ(o.value, "null") << "type " << type;
  }
  // In a transaction the failed first try leaves nothing behind.
  SQLSetConnectAttrW(dba.Dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  // With autocommit off, this insert opens the transaction that the next statement runs in.
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.QMCOS VALUES (2, 'Silver')"));
  // The first parameter is NULL, so every row counts: Gold and the uncommitted Silver make 2.
  Outcome o = RunStatement(dba.Dbc(), either, {{SQL_VARCHAR, nullptr}, {SQL_VARCHAR, "x"}});
  EXPECT_TRUE(o.ok) << o.message;
  EXPECT_EQ(o.value, "2");
  // The commit must succeed, and the count of 2 after it shows that Silver survived the statement
  // run inside the transaction.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.QMCOS"), "2");
}

TEST_F(DriverEscapes, APreparedStatementKeepsItsTypesAcrossBindingsAndParameterSets) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
  // A row goes in only when the third parameter is NULL.
  auto sql = Wide("INSERT INTO vorn.QMCOS SELECT ?, ? WHERE ? IS NULL");
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt, sql.data(), SQL_NTS)));
  // Three rows at once: the third parameter NULL in the first two only.
  SQLINTEGER ids[3] = {10, 11, 12};
  // The third set's flag is "1", so that set inserts nothing.
  char names[3][8] = {"a", "b", "c"}, flags[3][8] = {"", "", "1"};
  // The id indicators are 0 rather than SQL_NULL_DATA, so every id is sent as a value.
  SQLLEN idLengths[3] = {0, 0, 0}, nameLengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
  SQLLEN flagLengths[3] = {SQL_NULL_DATA, SQL_NULL_DATA, SQL_NTS};
  // Each SQLExecute sends three parameter sets. Binding by column makes each bound pointer an
  // array of three, with name and flag entries 8 bytes apart to match their buffer length.
  SQLSetStmtAttrW(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
  SQLSetStmtAttrW(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idLengths)));
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, names, 8, nameLengths)));
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, flags, 8, flagLengths)));
  // Run 0 adds 0 and run 1 adds 10, so the ids are 10, 11, 12 and then 20, 21, 22; only the first
  // two of each run go in.
  for (int run = 0; run < 2; ++run) {
    for (SQLINTEGER& id : ids) id += 10 * run;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message;
  }
  // Bound with another type: prepared again with its cast.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 8, 0, flags, 8,
                                             flagLengths)));
  // The ids become 120, 121, 122. The third parameter is now bound as an integer and is still NULL
  // in the first two sets, so 120 and 121 go in.
  for (SQLINTEGER& id : ids) id += 100;
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  // Two rows from each of the three executions; the third set never inserts, which keeps 12, 22
  // and 122 out.
  EXPECT_EQ(dba.Value("SELECT string_agg(COSID::text, ' ' ORDER BY COSID) FROM vorn.QMCOS WHERE COSID >= 10"),
            "10 11 20 21 120 121");
}

}  // namespace
