// The rewrite table form by form: what PostgreSQL is given for each SQL
// Anywhere form. (rewrite_engine_test.cpp runs the same forms on the engine.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sql_tokens.h"
#include "statement_form_cases.h"
#include "statement_rewrite.h"

namespace {

using sqlany::RewriteStatement;
using sqlany_test::kStatementForms;

TEST(StatementRewrite, EachFormGivesItsPostgresText) {
  for (const auto& c : kStatementForms) {
    auto result = RewriteStatement(c.input);
    EXPECT_EQ(result.text, c.expected) << c.input;
    EXPECT_NE(std::find(result.forms.begin(), result.forms.end(), c.form), result.forms.end())
        << c.input << " should apply " << c.form;
  }
}

TEST(StatementRewrite, EveryFormOfTheTableHasACaseAbove) {
  for (const auto& name : sqlany::StatementFormNames()) {
    bool tested = false;
    for (const auto& c : kStatementForms) tested = tested || name == c.form;
    EXPECT_TRUE(tested) << "form " << name << " has no case";
  }
}

TEST(StatementRewrite, StatementsWithoutAFormPassUnchanged) {
  for (const char* sql : {
           "CREATE UNIQUE INDEX XAK1QMDirSyncServer ON vorn.QMDirSyncServer (DescriptiveName ASC)",
           "SELECT name FROM dbo.sysobjects WHERE name='QMMsgRule'",
           "INSERT INTO QMClientApps (ClientAppID, ClientAppName) VALUES (1, 'Appcraft')",
           "UPDATE vorn.QMCOS SET RememberPswd = 1",
           "select count (table_id) from systable where count <> 0",
           "COMMIT",
           "  DROP TABLE vorn.T  ",
           // PostgreSQL's own types in a header, and a trigger without ORDER.
           "CREATE PROCEDURE vorn.P(IN a varchar(30), OUT b smallint) LANGUAGE plpgsql AS $$ BEGIN b := 1; END $$",
           "CREATE TRIGGER X AFTER INSERT ON vorn.T FOR EACH ROW EXECUTE FUNCTION vorn.X()",
       }) {
    auto result = RewriteStatement(sql);
    EXPECT_EQ(result.text, sql);
    EXPECT_TRUE(result.forms.empty()) << sql;
  }
}

TEST(StatementRewrite, QuotesCommentsAndBodiesAreNeverTouched) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"SELECT '[vorn].[x] 0x12 \"Q\" insert T values' -- [vorn] 0x99 \"X\"",
       "SELECT '[vorn].[x] 0x12 \"Q\" insert T values' -- [vorn] 0x99 \"X\""},
      {"SELECT 1 /* ALTER TABLE t MODIFY c NULL [a] */ FROM [T]",
       "SELECT 1 /* ALTER TABLE t MODIFY c NULL [a] */ FROM \"t\""},
      {"DO $$ BEGIN PERFORM 1 FROM \"QMCOS\" WHERE x = 0x1; END $$",
       "DO $$ BEGIN PERFORM 1 FROM \"QMCOS\" WHERE x = 0x1; END $$"},
      {"CREATE FUNCTION vorn.f() RETURNS int LANGUAGE sql AS $body$ SELECT 0x1 $body$",
       "CREATE FUNCTION vorn.f() RETURNS int LANGUAGE sql AS $body$ SELECT 0x1 $body$"},
      // A name made of hex-looking characters is a name.
      {"SELECT 0x12zz FROM t", "SELECT 0x12zz FROM t"},
      // The inside of every kind of quote, a global variable's name in it included.
      {"SELECT '@@identity [a] 0x1'", "SELECT '@@identity [a] 0x1'"},
      {"SELECT E'\\' @@identity [a]'", "SELECT E'\\' @@identity [a]'"},
      {"SELECT \"@@identity\"", "SELECT \"@@identity\""},
      {"SELECT $q$ @@identity [a] 0x1 $q$", "SELECT $q$ @@identity [a] 0x1 $q$"},
      {"SELECT 1 -- @@identity [a]", "SELECT 1 -- @@identity [a]"},
      {"SELECT /* @@identity [a] */ 1", "SELECT /* @@identity [a] */ 1"},
      {"SELECT 1$a$ AS last, @@identity AS id", "SELECT 1$a$ AS last, @@identity AS id"},
  };
  for (const auto& c : cases) EXPECT_EQ(RewriteStatement(c.input).text, c.expected) << c.input;
}

// What the engine reads as a quote, body or comment never closed, which
// the driver answers with the engine's syntax error.
TEST(StatementTokens, AQuoteBodyOrCommentLeftOpenIsFoundAsTheEngineReadsIt) {
  struct Case {
    const char* sql;
    bool open;
  } cases[] = {
      {"SELECT 'a''b'", false},         {"SELECT 'a''", true},
      {"SELECT \"a\"", false},          {"SELECT \"a", true},
      {"SELECT [a]", false},            {"SELECT [a", true},
      {"SELECT $q$ a $q$", false},      {"SELECT $q$ a $Q$", true},
      {"SELECT 1$a$ AS b", true},       {"SELECT a$b$ FROM t", false},  // a name may hold $
      {"SELECT $1", false},             {"SELECT 1 -- 'a", false},
      {"SELECT /* a */ 1", false},      {"SELECT /* a", true},
      {"SELECT /* /* */ */ 1", false},  {"SELECT /* /* */ 1", true},
      {"SELECT E'\\''", false},         {"SELECT E'\\'", true},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlany::LeavesQuoteOpen(c.sql), c.open) << c.sql;
}

TEST(StatementRewrite, EachStatementOfABatchIsRewrittenOnItsOwn) {
  auto result = RewriteStatement("insert T values(1); DELETE T WHERE a = ';'; SELECT 1");
  EXPECT_EQ(result.text, "insert INTO T values(1); DELETE FROM T WHERE a = ';'; SELECT 1");
}

TEST(StatementRewrite, NotesEveryPositionalInsertForTheDriversCheck) {
  struct Case {
    const char* input;
    std::vector<sqlany::PositionalInsert> inserts;
  } cases[] = {
      {"insert vorn.QMCounter values (54, 1, 'ServerID', 'QMDirSyncServer')", {{"vorn.qmcounter", {4}}}},
      {"INSERT INTO t VALUES (1, f(2, 3), '(,)'), (4, 0x05, NULL)", {{"t", {3, 3}}}},
      {"INSERT [vorn].[My T] VALUES ()", {{"vorn.\"my t\"", {0}}}},
      {"insert a values (1); UPDATE b SET c = 1; INSERT INTO b VALUES (1, 2)", {{"a", {1}}, {"b", {2}}}},
      {"INSERT INTO t (a, b) VALUES (1, 2)", {}},
      {"INSERT INTO t SELECT * FROM u", {}},
      {"INSERT INTO t DEFAULT VALUES", {}},
      {"SELECT 'insert t values (1)'", {}},
      {"DO $$ BEGIN INSERT INTO t VALUES (1); END $$", {}},
  };
  for (const auto& c : cases) {
    auto result = RewriteStatement(c.input);
    ASSERT_EQ(result.positionalInserts.size(), c.inserts.size()) << c.input;
    for (std::size_t i = 0; i < c.inserts.size(); ++i) {
      EXPECT_EQ(result.positionalInserts[i].table, c.inserts[i].table) << c.input;
      EXPECT_EQ(result.positionalInserts[i].valueCounts, c.inserts[i].valueCounts) << c.input;
    }
  }
  // A check changes no text: a statement without a form passes as it came.
  EXPECT_EQ(RewriteStatement("INSERT INTO t VALUES (1)").text, "INSERT INTO t VALUES (1)");
}

TEST(StatementRewrite, ReadsNoFurtherThanTheStatementAndRepeatsWithoutRecursion) {
  auto repeated = [](const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string input;
    std::string expected;  // the start of what PostgreSQL is given
  } cases[] = {
      // A clause verb or a call argument with nothing after it goes for the engine to refuse.
      {"ALTER TABLE t MODIFY", "ALTER TABLE t MODIFY"},
      {"ALTER TABLE t DELETE", "ALTER TABLE t DELETE"},
      {"ALTER TABLE t ADD a int,", "ALTER TABLE t ADD a int"},
      {"ALTER TABLE t", "ALTER TABLE t"},
      {"sp_password @a=", "CALL dbo.sp_password(a => )"},
      // Long repetitions, as deep as a statement repeats them.
      {"CREATE TABLE t (a integer, " + repeated("CONSTRAINT c ", 100000) + ")",
       "CREATE TABLE t (a integer, CONSTRAINT c CONSTRAINT c "},
      {"sp_password " + repeated("@a=", 100000) + "'x'", "CALL dbo.sp_password(a => a => a => "},
      // A length that fits no number stays for the engine to refuse.
      {"CREATE TABLE t (a char(99999999999999999999))", "CREATE TABLE t (a char(99999999999999999999))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RewriteStatement(c.input).text.substr(0, c.expected.size()), c.expected) << c.input.substr(0, 60);
}

TEST(StatementRewrite, ADbspaceAmountBeyondTheEnginesRangeGoesForTheEngineToRefuse) {
  auto beyond = RewriteStatement("ALTER DBSPACE SYSTEM ADD 18446744073709551616GB");
  EXPECT_EQ(beyond.text, "CALL svcompat.sa_alter_dbspace('SYSTEM', CAST(18446744073709551616 AS bigint), 'GB')");
  EXPECT_EQ(beyond.dbspaceBytes, 0);
  // It fits in pages, not in bytes: the file does not grow by a wrapped size.
  auto bytes = RewriteStatement("ALTER DBSPACE SYSTEM ADD 9223372036854775807 GB");
  EXPECT_EQ(bytes.text, "CALL svcompat.sa_alter_dbspace('SYSTEM', 9223372036854775807, 'GB')");
  EXPECT_EQ(bytes.dbspaceBytes, 0);
}

TEST(StatementRewrite, TellsTheDriverHowTheDatabaseFileGrows) {
  EXPECT_TRUE(RewriteStatement("CHECKPOINT").checkpoint);
  EXPECT_EQ(RewriteStatement("ALTER DBSPACE SYSTEM ADD 24415").dbspacePages, 24415);
  EXPECT_EQ(RewriteStatement("ALTER DBSPACE SYSTEM ADD 3 KB").dbspaceBytes, 3072);
  // The transaction log is another file.
  EXPECT_EQ(RewriteStatement("ALTER DBSPACE TRANSLOG ADD 30729").dbspacePages, 0);
  EXPECT_EQ(RewriteStatement("ALTER DBSPACE TRANSLOG ADD 30729").translogPages, 30729);
  EXPECT_EQ(RewriteStatement("ALTER DBSPACE SYSTEM ADD 5").translogPages, 0);
}

}  // namespace
