// The SQL helpers on the install's connection to a real product database:
// the idempotent executor's probes, the record-set probe and the failure
// lines of the statement runners.
#include <gtest/gtest.h>

#include <algorithm>

#include "classlib/odbc_connection.h"
#include "execute_if_absent.h"
#include "gentable.h"
#include "sql_helpers.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/text.h"

namespace {

using schemora::CreatedTableList;
using schemora::ExecuteIfAbsent;
using schemora::InstallConnection;

class SqlHelpers : public ::testing::Test {
 protected:
  SqlHelpers() {
    auto& install = InstallConnection();
    install.connection = std::make_unique<classlib::OdbcConnection>();
    EXPECT_TRUE(install.connection->Open(win::FromUtf8(db.ConnectString())));
    CreatedTableList().clear();
  }
  ~SqlHelpers() override { InstallConnection().connection.reset(); }

  std::string Count(const std::string& sql) const { return db.Value(sql).value_or("?"); }

  // The lines of the "Database" source in the install log.
  std::vector<std::string> DatabaseLines() const {
    std::vector<std::string> lines;
    for (const auto& l : machine.InstallLogLines())
      if (l.find("|| Database | ") != std::string::npos) lines.push_back(l);
    return lines;
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
};

TEST_F(SqlHelpers, CreateRunsOnlyForWhatTheCatalogLacksAndListsEveryTable) {
  const std::u16string create = u"CREATE TABLE QMProbe (A integer PRIMARY KEY, B varchar(10))";
  EXPECT_EQ(ExecuteIfAbsent(create, 0), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM pg_tables WHERE tablename = 'qmprobe'"), "0") << "flag 0 runs nothing";
  EXPECT_EQ(ExecuteIfAbsent(create, 1), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM pg_tables WHERE tablename = 'qmprobe'"), "1");
  EXPECT_EQ(ExecuteIfAbsent(create, 1), 0) << "an existing table is not made again";
  EXPECT_EQ(CreatedTableList(), (std::vector<std::u16string>{u"QMProbe", u"QMProbe", u"QMProbe"}));

  // Indexes by their name, the unique ones by the fourth word.
  for (const char16_t* index :
       {u"CREATE INDEX QMProbeB ON QMProbe (B)", u"create unique index QMProbeAB ON QMProbe (A, B)"}) {
    EXPECT_EQ(ExecuteIfAbsent(index, 1), 0);
    EXPECT_EQ(ExecuteIfAbsent(index, 1), 0);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM pg_indexes WHERE indexname IN ('qmprobeb', 'qmprobeab')"), "2");

  // A name written with its owner is no catalog name: it runs, and fails.
  EXPECT_EQ(ExecuteIfAbsent(u"CREATE TABLE vorn.QMProbe (A integer)", 1), -1);
  EXPECT_EQ(CreatedTableList().back(), u"vorn.QMProbe");
  // A name that holds a quote is probed as a name, not as SQL.
  EXPECT_EQ(ExecuteIfAbsent(u"CREATE VIEW Q'x AS SELECT 1", 1), -1);
}

TEST_F(SqlHelpers, AnUnknownCreateIsRefusedUnrun) {
  EXPECT_EQ(ExecuteIfAbsent(u"CREATE EVENT Nightly SCHEDULE START TIME '1:00'", 1), -1);
  EXPECT_EQ(ExecuteIfAbsent(u"CREATE UNIQUE CLUSTERED INDEX x ON t (a)", 1), -1);
  auto lines = DatabaseLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("E || Database | SQL Statement being processed is not supported || DESIGNER"),
            std::string::npos)
      << lines[0];
}

TEST_F(SqlHelpers, InsertAndDeleteAreProbedByTheirRows) {
  db.Exec("CREATE TABLE vorn.QMRow (A integer PRIMARY KEY, B varchar(10))");
  const std::u16string insert = u"INSERT INTO QMRow (A, B) VALUES (5, 'x')";
  EXPECT_EQ(ExecuteIfAbsent(insert, 1), 0);
  EXPECT_EQ(ExecuteIfAbsent(insert, 1), 0) << "a row with A = 5 is there: not inserted again";
  EXPECT_EQ(ExecuteIfAbsent(u"INSERT INTO QMRow (A, B) VALUES (6, 'y')", 0), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM vorn.qmrow"), "1");

  // The column text runs to the comma of the value list: the probe fails and nothing runs.
  EXPECT_EQ(ExecuteIfAbsent(u"INSERT INTO QMRow (A) VALUES (1, 2)", 1), -1);
  EXPECT_EQ(Count("SELECT count(*) FROM vorn.qmrow"), "1");
  EXPECT_FALSE(DatabaseLines().empty()) << "the failing probe's database error is logged";

  // Without both lists the statement is not probed.
  EXPECT_EQ(ExecuteIfAbsent(u"INSERT INTO QMRow VALUES (7, 'z')", 1), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM vorn.qmrow"), "2");

  EXPECT_EQ(ExecuteIfAbsent(u"DELETE FROM QMRow WHERE A=99", 1), 0);
  EXPECT_EQ(ExecuteIfAbsent(u"DELETE FROM QMRow WHERE A=5", 1), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM vorn.qmrow WHERE a = 5"), "0");
  // A lower-case where is no filter: it runs while the table has any row.
  EXPECT_EQ(ExecuteIfAbsent(u"DELETE FROM QMRow where A=7", 1), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM vorn.qmrow"), "0");
}

TEST_F(SqlHelpers, TheRecordSetProbeCountsMatchingRows) {
  db.Exec("CREATE TABLE vorn.QMCount (A integer); INSERT INTO vorn.QMCount VALUES (1), (2)");
  schemora::Cgentable probe(InstallConnection().connection.get());
  probe.owner = u"vorn";
  probe.table = u"QMCount";
  EXPECT_EQ(probe.GetDefaultSQL(), u"[vorn].[QMCount]");
  probe.filter = u"A=2";
  ASSERT_TRUE(probe.Open());
  EXPECT_NE(probe.RecordCount(), 0);
  probe.Close();
  probe.filter = u"A=3";
  ASSERT_TRUE(probe.Open());
  EXPECT_EQ(probe.RecordCount(), 0);
  probe.Close();
}

TEST_F(SqlHelpers, AFailedStatementLogsItsErrorThenTheCallersMessage) {
  EXPECT_EQ(schemora::ExecSql(u"SELECT 1"), 0);
  EXPECT_EQ(schemora::ExecSql(u"SELECT * FROM vorn.NoSuchTable"), -1);
  EXPECT_EQ(schemora::ExecSqlWithMessage(u"UPDATE vorn.NoSuchTable SET a = 1", u"ERROR: Failed to update NoSuchTable",
                                         *InstallConnection().connection),
            -1);
  auto lines = DatabaseLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("State:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("-141"), std::string::npos) << "the engine's code of a missing table: " << lines[0];
  EXPECT_NE(lines[1].find("State:"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("| ERROR: Failed to update NoSuchTable ==> rc=-1  ||"), std::string::npos) << lines[2];

  // Without the install's connection nothing runs.
  InstallConnection().connection.reset();
  EXPECT_EQ(schemora::ExecSql(u"SELECT 1"), -1);
  EXPECT_EQ(ExecuteIfAbsent(u"CREATE TABLE QMNone (a int)", 1), -1);
}

}  // namespace
