// A batch the driver cuts into parts answers as a batch run whole: every
// result of every part, in order, each with its rows or its row count, as
// its statements one at a time answer them, in autocommit and in a
// transaction.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(OdbcVersions, CutBatch, ::testing::Values(SQL_OV_ODBC3, SQL_OV_ODBC2));

}  // namespace
