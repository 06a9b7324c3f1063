// The driver as the system's ODBC calls see it: SQL Anywhere native codes
// from real failures, connections by the engine's parameters, the family's
// names, the ODBC 2 row count, positional inserts checked as the engine
// checks them, and no password anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

// Reads the whole file, newlines included, into one string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own machine and database; db is built from machine, so the declaration order
// matters.
class Driver : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
};

TEST_F(Driver, RealFailuresCarryTheEngineNativeCodes) {
  OdbcSession dba(SQL_OV_ODBC3);
  ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.P (id integer PRIMARY KEY)"));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.C (id integer REFERENCES vorn.P)"));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.K (a integer NOT NULL CHECK (a > 0))"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.P VALUES (1)"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.C VALUES (1)"));
  // A user who may connect but holds no right on vorn.P, used below for native code -121.
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO nobody IDENTIFIED BY pw"));

  struct Case {
    const char* sql;
    int native;
    const char* sqlstate;
  } cases[] = {
      {"INSERT INTO vorn.P VALUES (1)", -193, "23000"},
      {"INSERT INTO vorn.C VALUES (99)", -194, "23000"},
      {"DELETE FROM vorn.P WHERE id = 1", -198, "23000"},
      {"INSERT INTO vorn.K VALUES (NULL)", -195, "23000"},
      {"INSERT INTO vorn.K VALUES (-1)", -209, "23000"},
      {"SELECT * FROM vorn.NoSuchTable", -141, "42S02"},
      {"SELECT NoSuchColumn FROM vorn.P", -143, "42S22"},
      {"SELEC 1", -131, "42000"},
      {"SELECT 1/0", -628, "22012"},
      {"DROP TRIGGER NoSuchTrigger", -268, "42000"},
      {"CREATE TABLE vorn.P (x integer)", -110, "42S01"},
  };
  // Each statement must fail with SQL_ERROR; Last() holds its first diagnostic record.
  for (const auto& c : cases) {
    EXPECT_EQ(dba.Exec(c.sql), SQL_ERROR) << c.sql;
    EXPECT_EQ(dba.Last().native, c.native) << c.sql << ": " << dba.Last().message;
    EXPECT_EQ(dba.Last().sqlstate, c.sqlstate) << c.sql;
  }

  // A second session for the unprivileged user, so its refusal is reported on its own connection.
  OdbcSession nobody(SQL_OV_ODBC3);
  ASSERT_TRUE(SQL_SUCCEEDED(nobody.Connect(db.ConnectString("nobody", "pw"))));
  EXPECT_EQ(nobody.Exec("SELECT * FROM vorn.P"), SQL_ERROR);
  EXPECT_EQ(nobody.Last().native, -121);
}

TEST_F(Driver, TheNativeCodeIsTheSameThroughEveryDiagnosticCall) {
  OdbcSession dba;  // ODBC 2, as the system's environment
  ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString())));
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
  // "SELECT * FROM none" spelled out as SQLWCHAR units, ending in 0.
  SQLWCHAR sql[] = {'S', 'E', 'L', 'E', 'C', 'T', ' ', '*', ' ', 'F', 'R', 'O', 'M', ' ', 'n', 'o', 'n', 'e', 0};
  ASSERT_EQ(SQLExecDirectW(stmt, sql, SQL_NTS), SQL_ERROR);
  SQLINTEGER field = 0;
  // Record 1's native field is read directly, without going through SQLGetDiagRec.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_NATIVE, &field, 0, nullptr)));
  EXPECT_EQ(field, -141);
  // The ANSI call of an ODBC 2 program goes through the same hook.
  SQLCHAR state[6] = {0}, message[512];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Only the statement handle is given, so SQLError reads that statement's record; it must carry
  // the same -141.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLError(SQL_NULL_HENV, SQL_NULL_HDBC, stmt, state, &native, message, 512, &length)));
  EXPECT_EQ(native, -141);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "S0002");  // the ODBC 2 name of 42S02
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

TEST_F(Driver, ConnectionsFollowTheEngineParameters) {
  // "other" names a different engine for the same file and is expected to give -100. "byname"
  // names only the database.
  svtest::AddDataSource("other", {{"EngineName", "ANOTHER_SQLANY"}, {"DatabaseFile", db.File()}});
  svtest::AddDataSource("byname", {{"DatabaseName", db.Name()}});
  // A file that exists but is no database must give -82, just like a missing file.
  machine.WriteFile("D:\\Orvane\\database\\foreign.db", "not a database\n");
  struct Case {
    std::string connect;
    int native;     // 0: connects
    const char* sqlstate;
  } cases[] = {
      {db.ConnectString(), 0, ""},
      {"DSN=" + db.Dsn() + ";UserID=DBA;Password=" + svtest::TestEngine::kDbaPassword, 0, ""},
      {"DSN=byname;UID=dba;PWD=" + std::string(svtest::TestEngine::kDbaPassword), 0, ""},
      {"DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=kvt;ENG=test_sqlany;DBF=" + db.File(), 0, ""},
      {db.ConnectString("dba", "wrong"), -103, "28000"},
      {db.ConnectString("nosuchuser", "x"), -103, "28000"},
      {"DSN=other;UID=dba;PWD=kvt", -100, "08001"},
      {"DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=kvt;DBF=D:\\Orvane\\database\\missing.db", -82, "08001"},
      {"DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=kvt;DBF=D:\\Orvane\\database\\foreign.db", -82, "08001"},
      {"DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=kvt;DBN=nosuchdatabase", -83, "08001"},
      {"DSN=" + db.Dsn() + ";UID=dba;PWD=kvt;ENP=3ab2", -103, "28000"},
  };
  // A new session for each case, so a failed connection leaves nothing for the next one.
  for (const auto& c : cases) {
    OdbcSession session(SQL_OV_ODBC3);
    SQLRETURN rc = session.Connect(c.connect);
    if (c.native == 0) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << c.connect << ": " << session.Last().message;
      // Every successful connection must land on the test database.
      EXPECT_EQ(session.Value("SELECT current_database()"), db.Name()) << c.connect;
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << c.connect;
      EXPECT_EQ(session.Last().native, c.native) << c.connect << ": " << session.Last().message;
      EXPECT_EQ(session.Last().sqlstate, c.sqlstate) << c.connect;
    }
  }
}

// Without a user id, SQL_DRIVER_COMPLETE must end with SQL_NO_DATA and no connection, while
// SQL_DRIVER_NOPROMPT must fail with -103.
TEST_F(Driver, AMissingUserIdEndsWithoutAConnectionWhenTheUserCouldBeAsked) {
  OdbcSession asked(SQL_OV_ODBC3);
  EXPECT_EQ(asked.Connect("DSN=" + db.Dsn(), SQL_DRIVER_COMPLETE), SQL_NO_DATA);
  OdbcSession notAsked(SQL_OV_ODBC3);
  EXPECT_EQ(notAsked.Connect("DSN=" + db.Dsn(), SQL_DRIVER_NOPROMPT), SQL_ERROR);
  EXPECT_EQ(notAsked.Last().native, -103);
}

TEST_F(Driver, AMachineWithoutItsEngineRefusesConnections) {
  ::unlink((machine.Root() + "/engine/state.ini").c_str());
  OdbcSession session(SQL_OV_ODBC3);
  EXPECT_EQ(session.Connect(db.ConnectString()), SQL_ERROR);
  EXPECT_EQ(session.Last().native, -100);
  EXPECT_EQ(session.Last().sqlstate, "08001");
}

TEST_F(Driver, AnswersAsTheSqlAnywhereFamily) {
  OdbcSession dba;
  // An ODBC 2 session that connects by data source name, user and password.
  ASSERT_TRUE(SQL_SUCCEEDED(dba.ConnectDsn(db.Dsn(), "dba", svtest::TestEngine::kDbaPassword)))
      << dba.Last().message;
  EXPECT_EQ(dba.Info(SQL_DBMS_NAME), "Adaptive Server Anywhere");
  EXPECT_EQ(dba.Info(SQL_DBMS_VER), "07.00.0000");
  EXPECT_NE(dba.Info(SQL_DRIVER_NAME).find("sqlany"), std::string::npos) << dba.Info(SQL_DRIVER_NAME);
  EXPECT_EQ(dba.Info(SQL_SERVER_NAME), svtest::TestEngine::kEngineName);
  // The data source walk finds the family by the driver's description.
  SQLHENV env = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  SQLCHAR name[64], description[128];
  SQLSMALLINT nameLength = 0, descriptionLength = 0;
  std::string found;
  // Walks FIRST and then NEXT until the call stops succeeding, and keeps only the description of
  // the test's data source.
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
       SQL_SUCCEEDED(SQLDataSources(env, direction, name, 64, &nameLength, description, 128, &descriptionLength));
       direction = SQL_FETCH_NEXT)
    if (db.Dsn() == reinterpret_cast<char*>(name)) found = reinterpret_cast<char*>(description);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  EXPECT_EQ(found, "Adaptive Server Anywhere 7.0");
}

TEST_F(Driver, AnOdbc2StatementThatTouchesNoRowSucceedsWithRowCountZero) {
  OdbcSession odbc2(SQL_OV_ODBC2);
  ASSERT_TRUE(SQL_SUCCEEDED(odbc2.Connect(db.ConnectString())));
  ASSERT_TRUE(odbc2.Ok("CREATE TABLE vorn.T (a integer)"));
  ASSERT_TRUE(odbc2.Ok("INSERT INTO vorn.T VALUES (1)"));
  // Starts at -5, so a row count that was never written cannot pass for 0 or 1.
  SQLLEN rows = -5;
  EXPECT_EQ(odbc2.Exec("UPDATE vorn.T SET a = 2 WHERE a = 99", &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(odbc2.Exec("UPDATE vorn.T SET a = 2 WHERE a = 1", &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 1);
}

TEST_F(Driver, APositionalInsertMustGiveEveryColumnAsTheEngineAsks) {
  OdbcSession dba;
  ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString())));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.W (a integer, b integer DEFAULT 7, c varchar(10) DEFAULT 'x')"));
  struct Case {
    const char* sql;
    int native;  // 0: it runs
  } cases[] = {
      {"INSERT INTO vorn.W VALUES (1, 2)", -207},           // PostgreSQL alone would fill c
      {"insert vorn.W values (1, 2, 'three', 4)", -207},
      {"INSERT INTO vorn.W VALUES (1, 2, 'a'), (3, 4)", -207},
      {"INSERT INTO vorn.W VALUES (1, 2, 'a')", 0},
      {"insert vorn.W values (2, 3, 'b'), (4, 5, 'c')", 0},
      {"INSERT INTO vorn.W (a) VALUES (9)", 0},             // a column list names what it gives
      {"INSERT INTO vorn.Nowhere VALUES (1)", -141},        // the table's own error
  };
  // Passing cases are only checked to run; the rows they leave are checked at the end.
  for (const auto& c : cases) {
    SQLRETURN rc = dba.Exec(c.sql);
    if (c.native == 0) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << c.sql << ": " << dba.Last().message;
      continue;
    }
    EXPECT_EQ(rc, SQL_ERROR) << c.sql;
    EXPECT_EQ(dba.Last().native, c.native) << c.sql << ": " << dba.Last().message;
    // Besides the native code, -207 must carry 21S01 and the exact message.
    if (c.native == -207) {
      EXPECT_EQ(dba.Last().sqlstate, "21S01") << c.sql;
      EXPECT_EQ(dba.Last().message, "[Adaptive Server Anywhere]Wrong number of values for INSERT");
    }
  }
  // 1 comes from the three-value insert, 2 and 4 from the two-row one, and 9 from the column list.
  // The refused (1, 2, 'a'), (3, 4) insert adds no row at all, not even its complete first one.
  EXPECT_EQ(dba.Value("SELECT string_agg(a::text, ' ' ORDER BY a) FROM vorn.W"), "1 2 4 9") << "only the fitting ones";

  // A prepared insert is refused as it is prepared; the statement then runs the next one as usual.
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
  // Two markers for three columns, so the refusal comes at SQLPrepareW, before any binding.
  std::u16string prepared = u"INSERT INTO vorn.W VALUES (?, ?)";
  std::vector<SQLWCHAR> text(prepared.begin(), prepared.end());
  text.push_back(0);
  EXPECT_EQ(SQLPrepareW(stmt, text.data(), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).native, -207);
  std::u16string other = u"SELECT * FROM vorn.Nowhere";
  std::vector<SQLWCHAR> next(other.begin(), other.end());
  next.push_back(0);
  // The same handle runs a new statement; getting -141 rather than -207 shows the old refusal is
  // gone.
  EXPECT_EQ(SQLExecDirectW(stmt, next.data(), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).native, -141) << "the refusal is not kept";
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// How an application gives a statement its parameter: bound, then run
// directly; bound, then prepared and executed; prepared, then bound and
// executed (the order of most programs).
enum class Order { kDirect, kBindThenPrepare, kPrepareThenBind };

// The first column of the first row of a statement with one parameter, as
// bytes, or its diagnostic.
struct Answer {
  // True only when a row was fetched and its value is not NULL.
  bool ok = false;
  std::vector<unsigned char> bytes;
  std::string diagnostic;
};

// Takes the execute rc, fetches the first row and reads column 1 as SQL_C_BINARY, so text and
// binary results compare byte for byte. It closes the cursor on every path, so a prepared
// statement can run again.
Answer Fetch(SQLHSTMT stmt, SQLRETURN rc) {
  Answer answer;
  if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
  unsigned char buffer[256];
  SQLLEN got = 0;
  // got receives the value's full length; the values here are at most 4 bytes, well inside the
  // 256-byte buffer.
  if (SQL_SUCCEEDED(rc)) rc = SQLGetData(stmt, 1, SQL_C_BINARY, buffer, sizeof buffer, &got);
  // got >= 0 excludes SQL_NULL_DATA and SQL_NO_TOTAL, which are negative.
  if (SQL_SUCCEEDED(rc) && got >= 0) {
    answer.ok = true;
    answer.bytes.assign(buffer, buffer + got);
  } else {
    // A failed call, a missing row or a NULL all land here. For a NULL the fetch succeeded, so the
    // diagnostic may be empty.
    answer.diagnostic = OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).message;
  }
  // SQL_CLOSE closes the cursor but keeps the prepared statement and its bindings.
  SQLFreeStmt(stmt, SQL_CLOSE);
  return answer;
}

// Binds value as parameter 1, with its size as the length rather than SQL_NTS, so an embedded NUL
// byte counts. The driver keeps the pointer, so the vector must live until execution.
SQLRETURN BindBinary(SQLHSTMT stmt, SQLSMALLINT sqlType, std::vector<unsigned char>& value, SQLLEN* length) {
  *length = static_cast<SQLLEN>(value.size());
  return SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, sqlType, value.size(), 0, value.data(),
                          *length, length);
}

// value is taken by value, so the bound buffer lives in this frame until Fetch has run.
Answer SelectBinary(SQLHDBC dbc, const std::u16string& sql, SQLSMALLINT sqlType, Order order,
                    std::vector<unsigned char> value) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  std::vector<SQLWCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  SQLLEN length = 0;
  SQLRETURN rc = SQL_SUCCESS;
  // Only kPrepareThenBind prepares before binding; kBindThenPrepare prepares after it.
  if (order == Order::kPrepareThenBind) rc = SQLPrepareW(stmt, text.data(), SQL_NTS);
  if (SQL_SUCCEEDED(rc)) rc = BindBinary(stmt, sqlType, value, &length);
  if (SQL_SUCCEEDED(rc) && order == Order::kBindThenPrepare) rc = SQLPrepareW(stmt, text.data(), SQL_NTS);
  // kDirect hands the text to SQLExecDirectW; both prepared orders run through SQLExecute.
  if (SQL_SUCCEEDED(rc)) rc = order == Order::kDirect ? SQLExecDirectW(stmt, text.data(), SQL_NTS) : SQLExecute(stmt);
  Answer answer = Fetch(stmt, rc);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return answer;
}

TEST_F(Driver, ABinaryParameterIsSentAsBinaryWhereverItStands) {
  OdbcSession dba(SQL_OV_ODBC3);
  ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString())));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Blob (id integer, data binary(16))"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.Blob VALUES (1, 0x00ff0a41)"));
  const std::vector<unsigned char> bytes = {0x00, 0xff, 0x0a, 0x41};  // a NUL, and no UTF-8
  struct Case {
    const char16_t* sql;
    std::vector<unsigned char> expected;
  } cases[] = {
      {u"SELECT ?", bytes},  // untyped: it was sent as text
      {u"SELECT ? WHERE '?' = '?' -- ?", bytes},  // markers in strings and comments are none
      {u"SELECT data FROM vorn.Blob WHERE data = ?", bytes},  // typed by its column
      {u"SELECT CASE WHEN ? = 0x00ff0a41 THEN 0x01 ELSE 0x00 END", {0x01}},
  };
  // 4 statements × 3 binary types × 3 orders = 36 runs, each on a new statement.
  for (const auto& c : cases) {
    for (SQLSMALLINT type : {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY}) {
      for (Order order : {Order::kDirect, Order::kBindThenPrepare, Order::kPrepareThenBind}) {
        Answer a = SelectBinary(dba.Dbc(), c.sql, type, order, bytes);
        // The order is printed as its enum number: 0 direct, 1 bind then prepare, 2 prepare then
        // bind.
        std::string what = win::ToUtf8(c.sql) + " type " + std::to_string(type) + " order " +
                           std::to_string(static_cast<int>(order));
        EXPECT_TRUE(a.ok) << what << ": " << a.diagnostic;
        EXPECT_EQ(a.bytes, c.expected) << what;
      }
    }
  }
}

TEST_F(Driver, APreparedStatementFollowsItsParameterFromBinaryToTextAndBack) {
  OdbcSession dba(SQL_OV_ODBC3);
  ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString())));
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
  std::u16string sql = u"SELECT ?";
  std::vector<SQLWCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  // Prepared once; each step rebinds parameter 1 and executes the same prepared statement again.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt, text.data(), SQL_NTS)));
  std::vector<unsigned char> bytes = {0x00, 0x01};
  SQLLEN length = 0;
  // Text that is no bytea ("\b" is no escape of one): it fails if the cast stays.
  char word[] = "a\\b";
  SQLLEN wordLength = SQL_NTS;
  const std::vector<unsigned char> wordBytes = {'a', '\\', 'b'};
  auto bindText = [&] {
    return SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, word, sizeof word,
                            &wordLength);
  };
  struct Step {
    const char* what;
    std::function<SQLRETURN()> bind;
    std::vector<unsigned char> expected;
  } steps[] = {
      {"binary", [&] { return BindBinary(stmt, SQL_VARBINARY, bytes, &length); }, bytes},
      {"text after binary", bindText, wordBytes},
      {"binary after text", [&] { return BindBinary(stmt, SQL_LONGVARBINARY, bytes, &length); }, bytes},
      {"text after a reset", [&] {
         // SQL_RESET_PARAMS drops every binding before the text is bound again.
         SQLRETURN rc = SQLFreeStmt(stmt, SQL_RESET_PARAMS);
         return SQL_SUCCEEDED(rc) ? bindText() : rc;
       }, wordBytes},
  };
  // The steps run in order, each starting from the binding the previous step left.
  for (auto& step : steps) {
    ASSERT_TRUE(SQL_SUCCEEDED(step.bind())) << step.what;
    Answer a = Fetch(stmt, SQLExecute(stmt));
    EXPECT_TRUE(a.ok) << step.what << ": " << a.diagnostic;
    EXPECT_EQ(a.bytes, step.expected) << step.what;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

TEST_F(Driver, PasswordsReachNoMessageAndNoLog) {
  // No message or log collected below may contain this value.
  const std::string secret = "S3cr3t-Wh1sper";
  OdbcSession dba(SQL_OV_ODBC3);
  ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString())));
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO plain IDENTIFIED BY pw"));
  OdbcSession plain(SQL_OV_ODBC3);
  ASSERT_TRUE(SQL_SUCCEEDED(plain.Connect(db.ConnectString("plain", "pw"))));
  std::vector<std::string> messages;
  // Refused password statements, and a refused login with that password.
  EXPECT_EQ(plain.Exec("GRANT CONNECT TO dba IDENTIFIED BY \"" + secret + "\""), SQL_ERROR);
  messages.push_back(plain.Last().message);
  EXPECT_EQ(plain.Exec("SP_PASSWORD 'x', '" + secret + "', 'dba'"), SQL_ERROR);
  messages.push_back(plain.Last().message);
  EXPECT_EQ(plain.Exec("ALTER ROLE dba PASSWORD '" + secret + "'"), SQL_ERROR);
  messages.push_back(plain.Last().message);
  OdbcSession refused(SQL_OV_ODBC3);
  EXPECT_EQ(refused.Connect(db.ConnectString("plain", secret)), SQL_ERROR);
  messages.push_back(refused.Last().message);
  // A refused row: the engine names its column, never the row's values (a stored password among them).
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.R (a integer NOT NULL, p varchar(40), b integer NOT NULL CHECK (b > 0))"));
  // A NULL in b breaks NOT NULL, native -195; the secret sits in column p of the same row.
  EXPECT_EQ(dba.Exec("INSERT INTO vorn.R VALUES (1, '" + secret + "', NULL)"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -195);
  EXPECT_NE(dba.Last().message.find("null value in column \"b\""), std::string::npos) << dba.Last().message;
  messages.push_back(dba.Last().message);
  // b = -1 breaks the CHECK, native -209.
  EXPECT_EQ(dba.Exec("INSERT INTO vorn.R VALUES (1, '" + secret + "', -1)"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -209);
  messages.push_back(dba.Last().message);
  // Each message must be non-empty, so an empty message cannot pass the search for free.
  for (const auto& m : messages) {
    EXPECT_FALSE(m.empty());
    EXPECT_EQ(m.find(secret), std::string::npos) << m;
  }
  // The engine's log must hold neither the secret nor any GRANT statement text.
  std::string log = ReadAll(svtest::TestEngine::Get().LogFile());
  EXPECT_EQ(log.find(secret), std::string::npos);
  EXPECT_EQ(log.find("GRANT"), std::string::npos);
  // And nothing is traced to a file by the driver manager or psqlODBC.
  std::string odbcinst = ReadAll(machine.Root() + "/odbcinst.ini");
  for (const char* off : {"Trace = No", "CommLog = 0", "Debug = 0"})
    EXPECT_NE(odbcinst.find(off), std::string::npos) << off;
}

}  // namespace
