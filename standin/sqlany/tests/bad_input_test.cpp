// The driver under bad input, as a client calls it: no input crashes the
// calling process, a failing call rolls back only itself (the transaction's
// earlier work stays, the connection goes on), and every error carries the
// engine's native code. Each case is an input that once did otherwise (the
// driver's fuzz, tests/fuzz/, looks for more).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::Diag;
using sqlany_test::OdbcSession;

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<SQLWCHAR> Wide(const std::u16string& text) {
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// The outcome of a call on a statement of its own: its return code and
// first diagnostic.
struct Outcome {
  SQLRETURN rc;
  Diag diag;
};

using StatementCall = std::function<SQLRETURN(SQLHSTMT)>;

Outcome OnStatement(SQLHDBC dbc, const StatementCall& call) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLRETURN rc = call(stmt);
  Outcome outcome{rc, rc == SQL_ERROR ? OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt) : Diag{}};
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return outcome;
}

StatementCall Direct(std::u16string text) {
  return [text](SQLHSTMT stmt) {
    auto sql = Wide(text);
    return SQLExecDirectW(stmt, sql.data(), static_cast<SQLINTEGER>(text.size()));
  };
}

StatementCall Direct(const std::string& text) { return Direct(win::FromUtf8(text)); }

// Expects an outcome: native 0 for a call that succeeds.
void ExpectOutcome(const Outcome& o, int native, const char* sqlstate, const std::string& what) {
  if (native == 0) {
    EXPECT_TRUE(SQL_SUCCEEDED(o.rc) || o.rc == SQL_NO_DATA) << what << ": " << o.diag.sqlstate << " " << o.diag.message;
    return;
  }
  EXPECT_EQ(o.rc, SQL_ERROR) << what;
  EXPECT_EQ(o.diag.native, native) << what << ": " << o.diag.sqlstate << " " << o.diag.message;
  if (sqlstate) {
    EXPECT_EQ(o.diag.sqlstate, sqlstate) << what << ": " << o.diag.message;
  }
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
    ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.LostT (a integer PRIMARY KEY)"));
  }
  void Autocommit(bool on) {
    SQLSetConnectAttrW(dba.Dbc(), SQL_ATTR_AUTOCOMMIT,
                       reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
  }
  std::string Rows() { return db.Text("SELECT string_agg(a::text, ' ' ORDER BY a) FROM vorn.LostT"); }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession dba{SQL_OV_ODBC3};
};

TEST_F(BadInput, NoStatementCrashesTheProcessAndEachGetsTheEnginesAnswer) {
  // After an insert into a table without a serial column, psqlODBC's own
  // @@identity emulation crashed on any bare @@identity it was given.
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (1)"));
  struct Case {
    std::string sql;
    int native;  // 0: it runs
    const char* sqlstate;
  } cases[] = {
      {"SELECT@@identity", 0, nullptr},
      {"select 1,@@IDENTITY", 0, nullptr},
      {"SELECT 1 // @@identity", 0, nullptr},          // the engine's line comment
      {"SELECT $_b$ @@identity $_b$", 0, nullptr},     // a body whose tag psqlODBC cannot read
      {"SELECT E'\\'' || @@identity", 0, nullptr},     // a string psqlODBC reads with escapes
      // Nested block comments, as the engine nests them.
      {"SELECT /* /* */ @@identity */ 1", 0, nullptr},
      // A quote never closed: psqlODBC read on past it, and crashed.
      {"SELECT 1$a$ AS last, @@identity AS id", -131, "42000"},
      {"SELECT 'a @@identity", -131, "42000"},
      {"SELECT \"a @@identity", -131, "42000"},
      {"SELECT [a @@identity", -131, "42000"},
      {"SELECT $q$ @@identity", -131, "42000"},
      {"SELECT 1 /* @@identity", -131, "42000"},
      {"SELECT 1 /* /* */ @@identity", -131, "42000"},
      {"SELECT x@@identity", -131, "42000"},
      {"SELECT 0xAB@@identity", -131, "42000"},  // a name that began as a binary literal
      // Long repetitions, once read by recursion a word at a time.
      {"CREATE TABLE vorn.FzBig (a integer, " + Repeated("CONSTRAINT c ", 5000) + ")", -131, "42000"},
      {"sp_password " + Repeated("@a=", 17000) + "'x'", -131, "42000"},
      // Once read past the statement's last token.
      {"ALTER TABLE vorn.LostT MODIFY", -131, "42000"},
      {"ALTER TABLE vorn.LostT", -131, "42000"},
      {"sp_password @a=", -131, "42000"},
      // Once a signed overflow.
      {"ALTER DBSPACE SYSTEM ADD 18446744073709551616GB", -158, "22003"},
      // ODBC escapes that psqlODBC could not read: it overran its table of a
      // function's arguments (and called a function "p"), crashed, or ran out
      // of stack. The driver translates them now, and gives the engine's answers.
      {"SELECT {fn concat('a'" + Repeated(", 'a'", 20) + ")}", -154, "42000"},
      {"SELECT {fn f('a'" + Repeated(", 'a'", 20) + ")}", -265, "42000"},  // no such function
      {"SELECT {fn convert(, 'a'" + Repeated(", 'a'", 3000), -131, "42000"},
      {"SELECT " + Repeated("{fn ucase(", 5000) + "'a'" + Repeated(")}", 5000), -131, "42000"},
  };
  for (const auto& c : cases) ExpectOutcome(OnStatement(dba.Dbc(), Direct(c.sql)), c.native, c.sqlstate, c.sql.substr(0, 80));
  // Half a surrogate pair: psqlODBC took the quote after it for the other
  // half, and read @@identity outside the string.
  Outcome o = OnStatement(dba.Dbc(), Direct(u"SELECT '\xD800' || '@@identity'"));
  ExpectOutcome(o, 0, nullptr, "half a surrogate pair");
  EXPECT_EQ(dba.Value("SELECT 1"), "1") << "the connection goes on";
}

TEST_F(BadInput, AnOverlongUserIdOrPasswordIsRefusedAsTheEngineRefusesIt) {
  for (const std::string& connect : {db.ConnectString("dba", std::string(100000, 'p')),
                                     db.ConnectString(std::string(100000, 'u'), "kvt")}) {
    OdbcSession session(SQL_OV_ODBC3);
    EXPECT_EQ(session.Connect(connect), SQL_ERROR);
    EXPECT_EQ(session.Last().native, -103);
    EXPECT_EQ(session.Last().sqlstate, "28000");
  }
}

// A parameter as a test binds it: a value buffer as large as any type
// takes, and its length.
struct Binding {
  SQLUSMALLINT number;
  SQLSMALLINT direction, cType, sqlType;
  SQLLEN length;
};

TEST_F(BadInput, ParametersTheEngineCannotTakeAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* what;
    const char* sql;
    std::vector<Binding> bindings;
    int native;
    const char* sqlstate;
  } cases[] = {
      // psqlODBC crashed converting a date or time to a number.
      {"a date as a smallint", "INSERT INTO vorn.LostT VALUES (?)", {{1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_SMALLINT, 6}},
       -157, "07006"},
      {"a C long as varbinary", "INSERT INTO vorn.LostT VALUES (?)", {{1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_VARBINARY, 4}},
       -157, "07006"},
      // psqlODBC ran these with the type unknown.
      {"SQL type 0", "INSERT INTO vorn.LostT VALUES (?)", {{1, SQL_PARAM_INPUT, SQL_C_CHAR, 0, SQL_NTS}}, -759, "HY004"},
      {"SQL type 12345", "INSERT INTO vorn.LostT VALUES (?)", {{1, SQL_PARAM_INPUT, SQL_C_CHAR, 12345, SQL_NTS}}, -759,
       "HY004"},
      // psqlODBC read this length as a count of bytes and did not come back.
      {"a length that is none", "INSERT INTO vorn.LostT VALUES (?)", {{1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BIGINT, -7}},
       -155, "HY090"},
      {"markers without values", "INSERT INTO vorn.LostT VALUES (?)", {}, -188, "07002"},
      {"a parameter past the markers", "INSERT INTO vorn.LostT VALUES (?)",
       {{3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, SQL_NTS}}, -188, "07002"},
  };
  for (const auto& c : cases) {
    for (bool prepared : {false, true}) {
      std::vector<std::vector<char>> buffers(c.bindings.size(), std::vector<char>(64, '\0'));
      std::vector<SQLLEN> lengths;
      for (const auto& b : c.bindings) lengths.push_back(b.length);
      Outcome o = OnStatement(dba.Dbc(), [&](SQLHSTMT stmt) {
        auto sql = Wide(win::FromUtf8(c.sql));
        SQLRETURN rc = prepared ? SQLPrepareW(stmt, sql.data(), SQL_NTS) : SQL_SUCCESS;
        for (std::size_t i = 0; i < c.bindings.size() && SQL_SUCCEEDED(rc); ++i) {
          const Binding& b = c.bindings[i];
          buffers[i][0] = '7';
          rc = SQLBindParameter(stmt, b.number, b.direction, b.cType, b.sqlType, 10, 0, buffers[i].data(), 64, &lengths[i]);
        }
        if (!SQL_SUCCEEDED(rc)) return rc;
        return prepared ? SQLExecute(stmt) : SQLExecDirectW(stmt, sql.data(), SQL_NTS);
      });
      ExpectOutcome(o, c.native, c.sqlstate, std::string(c.what) + (prepared ? " (prepared)" : ""));
    }
  }
  EXPECT_EQ(Rows(), "NULL") << "nothing ran";
}

TEST_F(BadInput, ANumberIsNoDateOrTimeAndIsRefusedAsItIsBound) {
  // ODBC converts no number to a date or time. psqlODBC would send it, and
  // the server's answer could be any; the engine refuses the binding.
  struct Case {
    SQLSMALLINT cType, sqlType;
    bool converts;
  } cases[] = {
      {SQL_C_SLONG, SQL_TYPE_DATE, false},      {SQL_C_SSHORT, SQL_DATE, false},
      {SQL_C_DOUBLE, SQL_TYPE_TIMESTAMP, false}, {SQL_C_NUMERIC, SQL_TYPE_TIME, false},
      {SQL_C_SBIGINT, SQL_TIMESTAMP, false},     {SQL_C_BIT, SQL_TYPE_DATE, false},
      // What does convert binds.
      {SQL_C_SLONG, SQL_INTEGER, true},          {SQL_C_DOUBLE, SQL_VARCHAR, true},
      {SQL_C_CHAR, SQL_TYPE_DATE, true},         {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("C type " + std::to_string(c.cType) + " as SQL type " + std::to_string(c.sqlType));
    char value[64] = {0};
    SQLLEN length = 0;
    Outcome o = OnStatement(dba.Dbc(), [&](SQLHSTMT stmt) {
      return SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, 10, 0, value, sizeof value, &length);
    });
    ExpectOutcome(o, c.converts ? 0 : -157, "07006", "the binding");
  }
}

TEST_F(BadInput, DataAtExecutionOfAFixedSizeTakesTheValueWhateverItsLength) {
  // psqlODBC took SQL_NTS for the length of a value of fixed size, and
  // asked for memory of a negative size.
  SQLINTEGER value = 42;
  SQLLEN length = SQL_DATA_AT_EXEC;
  Outcome o = OnStatement(dba.Dbc(), [&](SQLHSTMT stmt) {
    auto sql = Wide(u"INSERT INTO vorn.LostT VALUES (?)");
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &length);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecDirectW(stmt, sql.data(), SQL_NTS);
    SQLPOINTER token = nullptr;
    if (rc == SQL_NEED_DATA) rc = SQLParamData(stmt, &token);
    if (rc == SQL_NEED_DATA) rc = SQLPutData(stmt, token, SQL_NTS);
    if (SQL_SUCCEEDED(rc)) rc = SQLParamData(stmt, &token);
    return rc;
  });
  ExpectOutcome(o, 0, nullptr, "data at execution");
  EXPECT_EQ(Rows(), "42");
}

TEST_F(BadInput, AFailingCallRollsBackOnlyItselfAndTheTransactionGoesOn) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Blob (b bytea)"));
  struct Case {
    const char* what;
    StatementCall call;
    int native;  // 0: it succeeds (and finds nothing)
  } cases[] = {
      {"a syntax error", Direct("SELEC bad"), -131},
      {"a word of one letter the layer below folds in its own way", Direct(u"\u0130"), -131},
      {"a value the engine cannot read",
       [](SQLHSTMT stmt) {
         auto sql = Wide(u"SELECT CAST(? AS text)");
         char bytes[] = "\xC3\x28";  // no UTF-8
         SQLLEN length = 2;
         SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 2, 0, bytes, 2, &length);
         return SQL_SUCCEEDED(rc) ? SQLExecDirectW(stmt, sql.data(), SQL_NTS) : rc;
       },
       -300},
      {"a NUL in the text", Direct(std::u16string(u"DELETE FROM vorn.LostT\0 WHERE a = 0", 36)), -131},
      {"an error of psqlODBC's own", Direct("SELECT {fn convert(1)}"), -154},
      {"a duplicate key", Direct("INSERT INTO vorn.LostT VALUES (1)"), -193},
      {"a missing table", Direct("SELECT * FROM vorn.Nowhere"), -141},
      {"a batch, whose first statement runs", Direct("INSERT INTO vorn.LostT VALUES (99); SELECT * FROM vorn.Nowhere"), -141},
      {"a batch that does not parse", Direct("INSERT INTO vorn.LostT VALUES (98); SELEC bad"), -131},
      {"a check query that fails", Direct("INSERT INTO a.b.c.d VALUES (1)"), -131},
      {"a savepoint that is not there", Direct("ROLLBACK TO SAVEPOINT nowhere"), -220},
      {"a statement described before it runs",
       [](SQLHSTMT stmt) {
         auto sql = Wide(u"SELEC bad");
         SQLSMALLINT columns = 0;
         SQLRETURN rc = SQLPrepareW(stmt, sql.data(), SQL_NTS);
         if (SQL_SUCCEEDED(rc)) SQLNumResultCols(stmt, &columns);
         return SQL_SUCCEEDED(rc) ? SQLExecute(stmt) : rc;
       },
       -131},
      {"a catalog call with half a surrogate pair",
       [](SQLHSTMT stmt) {
         auto table = Wide(u"Lost\xD800T");
         return SQLColumnsW(stmt, nullptr, 0, nullptr, 0, table.data(), SQL_NTS, nullptr, 0);
       },
       0},
      {"keys of tables named by lone surrogates",
       [](SQLHSTMT stmt) {
         auto a = Wide(u"\xDC00"), b = Wide(u"\xD800x");
         return SQLForeignKeysW(stmt, nullptr, 0, nullptr, 0, a.data(), SQL_NTS, nullptr, 0, nullptr, 0, b.data(), SQL_NTS);
       },
       0},
      {"a primary key of no table",
       [](SQLHSTMT stmt) {
         auto empty = Wide(u"");
         return SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, empty.data(), SQL_NTS);
       },
       -141},
  };
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (1)"));
  Autocommit(false);
  int row = 10;
  std::string kept = "1";
  for (const auto& c : cases) {
    std::string number = std::to_string(row++);
    ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (" + number + ")")) << c.what;
    kept.append(" ").append(number);
    Outcome o = OnStatement(dba.Dbc(), c.call);
    ExpectOutcome(o, c.native, nullptr, c.what);
    EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.LostT WHERE a = " + number), "1")
        << c.what << ": the work before it stays, and the next statement runs";
  }
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(Rows(), kept) << "a failing batch fails whole";
}

TEST_F(BadInput, TheApplicationsOwnTransactionControlKeepsItsMeaning) {
  Autocommit(false);
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (1)"));
  ASSERT_TRUE(dba.Ok("SAVEPOINT mine"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (2)"));
  ASSERT_TRUE(dba.Ok("ROLLBACK TO SAVEPOINT mine"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (3)"));
  ASSERT_TRUE(dba.Ok("COMMIT"));
  EXPECT_EQ(Rows(), "1 3");
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.LostT VALUES (4)"));
  EXPECT_EQ(dba.Exec("INSERT INTO vorn.LostT VALUES (5); COMMIT; SELEC bad"), SQL_ERROR);
  ASSERT_TRUE(dba.Ok("ROLLBACK"));
  EXPECT_EQ(Rows(), "1 3") << "a batch that does not parse runs none of its statements";
  EXPECT_EQ(dba.Value("SELECT 1"), "1");
}

TEST_F(BadInput, ErrorsOfTheLayerBelowCarryTheEnginesCodes) {
  struct Case {
    const char* what;
    StatementCall call;
    int native;
    const char* sqlstate;
  } cases[] = {
      {"an escape not closed", Direct("SELECT {fn ucase('a'"), -131, "42000"},
      {"an escape of nothing", Direct("SELECT {fn}"), -131, "42000"},
      {"a conversion of one argument", Direct("SELECT {fn convert(1)}"), -154, "42000"},
      {"a parameter number past the markers",
       [](SQLHSTMT stmt) {
         auto sql = Wide(u"SELECT ?");
         SQLSMALLINT type = 0, digits = 0, nullable = 0;
         SQLULEN size = 0;
         SQLRETURN rc = SQLPrepareW(stmt, sql.data(), SQL_NTS);
         return SQL_SUCCEEDED(rc) ? SQLDescribeParam(stmt, 3, &type, &size, &digits, &nullable) : rc;
       },
       -640, "07009"},
      {"a primary key of no table",
       [](SQLHSTMT stmt) {
         auto empty = Wide(u"");
         return SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, empty.data(), SQL_NTS);
       },
       -141, "42S02"},
  };
  for (const auto& c : cases) ExpectOutcome(OnStatement(dba.Dbc(), c.call), c.native, c.sqlstate, c.what);
  // An ODBC 2 application sees the same code, under its own state.
  OdbcSession odbc2(SQL_OV_ODBC2);
  ASSERT_TRUE(SQL_SUCCEEDED(odbc2.Connect(db.ConnectString())));
  ExpectOutcome(OnStatement(odbc2.Dbc(), Direct("SELECT {fn convert(1)}")), -154, "37000", "ODBC 2");
}

}  // namespace
