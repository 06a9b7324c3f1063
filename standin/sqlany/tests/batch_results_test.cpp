// A batch the driver cuts into parts answers as a batch run whole: every
// result of every part, in order, each with its rows or its row count, as
// its statements one at a time answer them, in autocommit and in a
// transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;
using sqlany_test::Wide;

// A result as the application reads it: its rows, or its row count.
std::string Read(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  if (columns == 0) {
    SQLLEN count = -2;
    SQLRowCount(stmt, &count);
    return "count " + std::to_string(count);
  }
  std::string rows = "rows";
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    rows += " (";
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      char value[256] = {0};
      SQLLEN length = 0;
      SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &length);
      if (c > 1) rows += ",";
      rows += length == SQL_NULL_DATA ? "NULL" : value;
    }
    rows += ")";
  }
  return rows;
}

// Every result of a text, in order; "error" for a text that failed.
std::vector<std::string> Results(SQLHDBC dbc, const std::string& sql) {
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  auto text = Wide(sql);
  std::vector<std::string> out;
  SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
  if (rc == SQL_ERROR) {
    out.push_back("error " + OdbcSession::Diagnostic(SQL_HANDLE_STMT, stmt).sqlstate);
  } else {
    do out.push_back(Read(stmt));
    while (SQL_SUCCEEDED(SQLMoreResults(stmt)));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return out;
}

class CutBatch : public ::testing::TestWithParam<long> {
 protected:
  void SetUp() override { ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message; }
  void Autocommit(bool on) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttrW(
        dba.Dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0)));
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession dba{GetParam()};
};

TEST_P(CutBatch, AnswersEveryResultOfEveryPartInOrder) {
  // Each positional INSERT is a question of the table's column count at
  // its turn, which cuts the batch there.
  const std::vector<std::vector<std::string>> batches = {
      {"SELECT 1", "ALTER TABLE vorn.%T ADD c integer", "INSERT vorn.%T VALUES (1, 2, 3)", "SELECT 2"},
      {"INSERT vorn.%T VALUES (1, 2)", "SELECT a, b FROM vorn.%T", "UPDATE vorn.%T SET b = 5",
       "INSERT vorn.%T VALUES (2, 3)", "SELECT count(*) FROM vorn.%T"},
      {"SELECT 7", "INSERT vorn.%T VALUES (4, 4)", "INSERT vorn.%T VALUES (5, 5)", "DELETE FROM vorn.%T WHERE a > 4",
       "SELECT a FROM vorn.%T ORDER BY a"},
  };
  int n = 0;
  for (bool autocommit : {true, false}) {
    Autocommit(autocommit);
    for (const auto& statements : batches) {
      std::string batch, what;
      std::vector<std::string> oneByOne;
      for (const std::string& table : {"OneT" + std::to_string(n), "CutT" + std::to_string(n)}) {
        ASSERT_TRUE(dba.Ok("CREATE TABLE vorn." + table + " (a integer, b integer)"));
        std::string text;
        for (std::string statement : statements) {
          if (auto at = statement.find("%T"); at != std::string::npos) statement.replace(at, 2, table);
          if (!text.empty()) text += "; ";
          text += statement;
          if (table[0] == 'O')
            for (const std::string& result : Results(dba.Dbc(), statement)) oneByOne.push_back(result);
        }
        if (table[0] == 'C') batch = text;
      }
      ++n;
      what = std::string(autocommit ? "autocommit: " : "transaction: ") + batch;
      EXPECT_EQ(Results(dba.Dbc(), batch), oneByOne) << what;
    }
    if (!autocommit) {
      EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_COMMIT), SQL_SUCCESS);
    }
  }
}

// A later part that fails fails the batch whole, with its own error on the
// application's statement, and leaves the statement usable.
TEST_P(CutBatch, ALaterPartsFailureIsTheBatchsAnswer) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.FailT (a integer PRIMARY KEY, b integer)"));
  std::vector<std::string> results =
      Results(dba.Dbc(), "SELECT 1; INSERT vorn.FailT VALUES (1, 1); INSERT INTO vorn.FailT (a) VALUES (1)");
  std::vector<std::string> uncut =
      Results(dba.Dbc(), "SELECT 1; INSERT INTO vorn.FailT (a) VALUES (1); INSERT INTO vorn.FailT (a) VALUES (1)");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results, uncut) << "as the batch run whole fails";
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.FailT"), "0") << "the batch failed whole";
  EXPECT_EQ(Results(dba.Dbc(), "SELECT 3"), std::vector<std::string>{"rows (3)"});
}

// A call's return code and every diagnostic record it left on the statement.
std::string Answer(SQLHSTMT stmt, SQLRETURN rc) {
  std::string answer = std::string("rc ").append(std::to_string(rc));
  for (SQLSMALLINT record = 1; record <= 10; ++record) {
    SQLWCHAR state[6] = {0}, message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, record, state, &native, message, 1024, &length))) break;
    answer.append(" ").append(win::ToUtf8(reinterpret_cast<const char16_t*>(state)));
    answer.append("/").append(std::to_string(native));
  }
  return answer;
}

// What the application binds to a result; it outlives the statement's reads.
struct Buffers {
  char text[32] = "unread";
  SQLLEN length = 0;
  SQLULEN fetched = 99;
};

// Calls that read a result, each answering with its return codes, its
// diagnostics and what it read; `before` runs on the statement before the
// text does.
struct ReadCall {
  const char* name;
  std::function<std::string(SQLHSTMT, Buffers&)> run;
  std::function<void(SQLHSTMT, Buffers&)> before;
};

std::string ReadText(SQLHSTMT stmt, SQLUSMALLINT column, SQLLEN capacity) {
  char value[64] = {0};
  SQLLEN length = 0;
  std::string answer = Answer(stmt, SQLGetData(stmt, column, SQL_C_CHAR, value, capacity, &length));
  return answer + " " + value + " of " + std::to_string(length);
}

// The answer of a call, then of the next one (in that order: the operands
// of + are not).
template <typename Next>
std::string Then(const std::string& first, Next next) {
  return first + "; " + next();
}

void BindText(SQLHSTMT stmt, Buffers& b) { SQLBindCol(stmt, 1, SQL_C_CHAR, b.text, sizeof b.text, &b.length); }

// A fetch, and what the bound column holds after it.
std::string FetchBound(SQLHSTMT stmt, Buffers& b) {
  std::string answer = Answer(stmt, SQLFetch(stmt));
  return answer + " " + b.text;
}

const ReadCall kReadCalls[] = {
    {"SQLFetch and SQLGetData",
     [](SQLHSTMT stmt, Buffers&) { return Then(Answer(stmt, SQLFetch(stmt)), [&] { return ReadText(stmt, 1, 64); }); },
     nullptr},
    {"SQLFetchScroll",
     [](SQLHSTMT stmt, Buffers&) {
       return Then(Answer(stmt, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)), [&] { return ReadText(stmt, 2, 64); });
     },
     nullptr},
    {"SQLFetch after the last row",
     [](SQLHSTMT stmt, Buffers&) {
       return Then(Answer(stmt, SQLFetch(stmt)), [&] { return Answer(stmt, SQLFetch(stmt)); });
     },
     nullptr},
    {"SQLGetData cut short",
     [](SQLHSTMT stmt, Buffers&) { return Then(Answer(stmt, SQLFetch(stmt)), [&] { return ReadText(stmt, 1, 3); }); },
     nullptr},
    {"SQLGetData of a column past the last",
     [](SQLHSTMT stmt, Buffers&) { return Then(Answer(stmt, SQLFetch(stmt)), [&] { return ReadText(stmt, 7, 64); }); },
     nullptr},
    {"SQLDescribeColW of a column past the last",
     [](SQLHSTMT stmt, Buffers&) {
       SQLWCHAR name[64];
       SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
       SQLULEN size = 0;
       return Answer(stmt, SQLDescribeColW(stmt, 7, name, 64, &nameLength, &type, &size, &digits, &nullable));
     },
     nullptr},
    {"SQLColAttributeW of a column past the last",
     [](SQLHSTMT stmt, Buffers&) {
       SQLWCHAR label[64];
       SQLSMALLINT length = 0;
       SQLLEN number = 0;
       return Answer(stmt, SQLColAttributeW(stmt, 7, SQL_DESC_LABEL, label, sizeof label, &length, &number));
     },
     nullptr},
    {"SQLFetch into a column bound on the result",
     [](SQLHSTMT stmt, Buffers& b) {
       BindText(stmt, b);
       return FetchBound(stmt, b);
     },
     nullptr},
    {"SQLFetch into a column bound before the text ran", FetchBound, BindText},
    {"SQLFetch after the columns were unbound",
     [](SQLHSTMT stmt, Buffers& b) {
       SQLFreeStmt(stmt, SQL_UNBIND);
       return FetchBound(stmt, b);
     },
     BindText},
    {"SQLFetchScroll counting the rows it fetched",
     [](SQLHSTMT stmt, Buffers& b) {
       std::string answer = Answer(stmt, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
       return answer + " fetched " + std::to_string(b.fetched);
     },
     [](SQLHSTMT stmt, Buffers& b) { SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &b.fetched, 0); }},
};

// What `call` answers on a text's result number `result` (from 1), or how
// the text or the results before it failed.
std::string CallOnResult(SQLHDBC dbc, const std::string& text, int result, const ReadCall& call) {
  SQLHSTMT stmt = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return "no statement";
  Buffers buffers;
  if (call.before) call.before(stmt, buffers);
  auto sql = Wide(text);
  SQLRETURN rc = SQLExecDirectW(stmt, sql.data(), SQL_NTS);
  std::string answer = SQL_SUCCEEDED(rc) ? "" : std::string("ran: ").append(Answer(stmt, rc));
  for (int at = 2; answer.empty() && at <= result; ++at)
    if (rc = SQLMoreResults(stmt); !SQL_SUCCEEDED(rc))
      answer = std::string("result ").append(std::to_string(at)).append(": ").append(Answer(stmt, rc));
  if (answer.empty()) answer = call.run(stmt, buffers);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return answer;
}

// Each call on a query's result answers alike whether the query runs alone
// or in a later part of a cut batch, whatever the part before it held: an
// error's or a warning's diagnostics stand on the application's statement,
// and a part reads its rows with the bindings and rowset the application
// set, before the text ran or on the part.
TEST_P(CutBatch, ACallOnALaterPartsResultAnswersAsOnTheQueryAlone) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.ReadT (n integer)"));
  const std::string query = "SELECT 'abc' AS t, 12345 AS n";
  // A query's result is the third of each batch, in the part that the
  // positional INSERT begins.
  const std::string batches[] = {
      "DELETE FROM vorn.ReadT WHERE n < 0; INSERT INTO vorn.ReadT VALUES (1); " + query,
      "CREATE TABLE vorn.Made%N (n integer); INSERT INTO vorn.ReadT VALUES (1); " + query,
      "SELECT 1; INSERT INTO vorn.ReadT VALUES (1); " + query,
  };
  int made = 0;
  for (bool autocommit : {true, false}) {
    Autocommit(autocommit);
    for (const ReadCall& call : kReadCalls) {
      for (std::string batch : batches) {
        if (auto at = batch.find("%N"); at != std::string::npos) batch.replace(at, 2, std::to_string(made++));
        std::string alone = CallOnResult(dba.Dbc(), query, 1, call);
        EXPECT_EQ(CallOnResult(dba.Dbc(), batch, 3, call), alone) << call.name << (autocommit ? ", autocommit: " : ", transaction: ") << batch;
      }
      if (!autocommit) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_ROLLBACK), SQL_SUCCESS);
      }
    }
  }
}

// A column bound while one part's result is read stays bound for the
// results of the parts after it, as in the batch uncut.
TEST_P(CutBatch, AColumnBoundOnAPartStaysBoundForTheNextParts) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.BindT (n integer)"));
  std::vector<std::string> answers;
  for (const std::string insert : {"INSERT INTO vorn.BindT VALUES", "INSERT INTO vorn.BindT (n) VALUES"}) {
    SQLHSTMT stmt = nullptr;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt)));
    auto sql = Wide("SELECT 1; " + insert + " (1); SELECT 'a'; " + insert + " (2); SELECT 'b'");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, sql.data(), SQL_NTS)));
    char bound[8] = {0};
    SQLLEN length = 0;
    std::string read;
    for (int result = 1; result <= 5; ++result) {
      if (result == 3) SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &length);
      if (result == 3 || result == 5) {
        std::fill(std::begin(bound), std::end(bound), '\0');
        SQLRETURN rc = SQLFetch(stmt);
        read.append(" ").append(std::to_string(rc)).append(":").append(bound);
      }
      if (result < 5) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLMoreResults(stmt))) << result;
      }
    }
    answers.push_back(read);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  EXPECT_EQ(answers[0], answers[1]) << "cut, then uncut";
}

// What the application set on its statement before a text ran, each with
// a query it bounds.
struct SetBefore {
  const char* query;
  ReadCall call;
};

std::string RowsFetched(SQLHSTMT stmt, Buffers&) {
  int rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) ++rows;
  return std::to_string(rows) + " rows";
}

template <SQLINTEGER attribute, SQLULEN value>
void Set(SQLHSTMT stmt, Buffers&) {
  SQLSetStmtAttrW(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
}

const SetBefore kSetBefore[] = {
    {"SELECT pg_sleep(2)", {"a query timeout", RowsFetched, Set<SQL_ATTR_QUERY_TIMEOUT, 1>}},
    {"SELECT n FROM generate_series(1, 3) n", {"a row limit", RowsFetched, Set<SQL_ATTR_MAX_ROWS, 2>}},
};

// What the application set on its statement that bounds how a statement
// runs holds for a later part's statement as in the batch uncut
// (its INSERT naming its columns, which asks no question).
TEST_P(CutBatch, ALaterPartRunsWithTheStatementsAttributes) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.SetT (n integer)"));
  for (bool autocommit : {true, false}) {
    Autocommit(autocommit);
    for (const SetBefore& set : kSetBefore) {
      std::string cut = std::string("SELECT 1; INSERT INTO vorn.SetT VALUES (1); ") + set.query;
      std::string uncut = std::string("SELECT 1; INSERT INTO vorn.SetT (n) VALUES (1); ") + set.query;
      std::string whole = CallOnResult(dba.Dbc(), uncut, 3, set.call);
      EXPECT_EQ(CallOnResult(dba.Dbc(), cut, 3, set.call), whole)
          << set.call.name << (autocommit ? ", autocommit: " : ", transaction: ") << cut;
      EXPECT_EQ(whole, CallOnResult(dba.Dbc(), set.query, 1, set.call)) << set.call.name << ": the batch uncut, then the query alone";
    }
    if (!autocommit) {
      EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dba.Dbc(), SQL_ROLLBACK), SQL_SUCCESS);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OdbcVersions, CutBatch, ::testing::Values(SQL_OV_ODBC3, SQL_OV_ODBC2));

}  // namespace
