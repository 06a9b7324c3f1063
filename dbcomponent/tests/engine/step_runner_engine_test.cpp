// The step runner on a small table of items against a test database: every
// probe kind as the engine answers it, a fresh run and a second one, all
// guards false, nesting, failures with and without continueOnError, the
// conflict action and a probe the database rejects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "classlib/database_exception.h"
#include "classlib/odbc_connection.h"
#include "message_buffer.h"
#include "step_runner.h"
#include "test_engine.h"
#include "test_machine.h"
#include "upgrade_sql.h"
#include "win/secrets.h"
#include "win/text.h"

namespace {

using namespace schemora;
using namespace schemora::step;

// Builds the note insert at run time so its value passes through SqlString; the fresh-run test
// reads the note back as it's, so the embedded apostrophe must arrive quoted rather than end the
// literal.
std::optional<std::u16string> ComposedInsert() {
  return u"INSERT INTO vorn.RunnerNote (Note) VALUES (" + SqlString(u"it's") + u")";
}

// clang-format off
constexpr StepRow kRunnerRows[] = {
    /* 1 */ IfAbsent(Column(u"RunnerUser", u"Flag")),
              Run(u"ALTER TABLE vorn.RunnerUser ADD Flag integer DEFAULT 0", "ERROR: Failed to ADD Flag"),
              Run(u"ALTER TABLE vorn.RunnerUser ADD Extra integer DEFAULT 0", "ERROR: Failed to ADD Extra"),
    /* 2 */ IfPresent(Column(u"RunnerUser", u"Flag")),
              Run(u"UPDATE vorn.RunnerUser SET Flag = 1", "ERROR: Failed to UPDATE vorn.RunnerUser SET Flag = 1"),
    /* 3 */ IfAbsent(Table(u"RunnerNote")),
              Run(u"CREATE TABLE vorn.RunnerNote (Id serial PRIMARY KEY, Note varchar(20))",
                  "ERROR: Failed to CREATE TABLE vorn.RunnerNote"),
              RunComposed(ComposedInsert, "ERROR: Failed to insert the note"),
    /* 4 */ IfPresent(Table(u"RunnerUser")),
              InnerIfAbsent(Row(u"RunnerUser", u"Id=11")),
                Run(u"INSERT INTO vorn.RunnerUser (Id, Name) VALUES (11, 'admin')", "ERROR: Failed to insert 11"),
              InnerIfPresent(Row(u"RunnerUser", u"Name='010101'")),
                Conflict("ERROR: mailnum '010101' already exists"),
              EndInner(),
              Run(u"UPDATE vorn.RunnerUser SET Extra = Extra + 1 WHERE Id = 11", "ERROR: Failed to count 11"),
    /* 5 */ Always(),
              Run(u"UPDATE vorn.RunnerUser SET Extra = 0 WHERE Id <> 11", "ERROR: Failed to reset Extra"),
};
// clang-format on
constexpr StepTable kRunnerStep{"RunnerStep", kRunnerRows};
// Only the five item guards (IfAbsent, IfPresent, Always) count as items; the inner guards and
// EndInner nest under item 4, which the traces number 4.1 and 4.2.
static_assert(kRunnerStep.ItemCount() == 5);

// Items whose guards all fail on the fixture's database.
constexpr StepRow kNothingRows[] = {
    IfPresent(Table(u"NoSuchTable")), Run(u"DROP TABLE vorn.NoSuchTable", "ERROR: Failed to drop it"),
    IfAbsent(NativeTable(u"RunnerUser")), Run(u"CREATE TABLE vorn.RunnerUser (Id integer)", "ERROR: Failed to make it"),
};
// Neither guard can hold: NoSuchTable is never made and the fixture's constructor makes
// RunnerUser, so both items are probed and none of their statements run.
constexpr StepTable kNothingStep{"NothingStep", kNothingRows};

// A failing statement between two that succeed.
constexpr StepRow kFailingRows[] = {
    Always(),
    Run(u"UPDATE vorn.RunnerUser SET Name = 'before'", "ERROR: Failed before"),
    Run(u"UPDATE vorn.NoSuchTable SET X = 1", "ERROR: Failed to UPDATE vorn.NoSuchTable"),
    Run(u"UPDATE vorn.RunnerUser SET Name = 'after'", "ERROR: Failed after"),
};
// Only the middle statement fails, because NoSuchTable does not exist; the tests compare how far
// the step gets with continueOnError 0 and 1.
constexpr StepTable kFailingStep{"FailingStep", kFailingRows};

// The probe's query names an absent table, so the database rejects the probe itself rather than
// returning no row.
constexpr StepRow kRejectedProbeRows[] = {
    IfPresent(Query(u"SELECT 1 FROM vorn.NoSuchTable")), Run(u"DELETE FROM vorn.NoSuchTable", "ERROR: Failed to empty it"),
};
constexpr StepTable kRejectedProbeStep{"RejectedProbeStep", kRejectedProbeRows};

// Statements that hold a setting, each quoted as its kind asks.
std::optional<std::u16string> InsertBaseDn() {
  auto dn = SecretAsSqlString("RunnerBaseDN", u"dc=x");
  // Returning nullopt is how a composer marks its statement as failed: the setting test sees such
  // a statement with answer 2.
  if (!dn) return std::nullopt;
  return u"INSERT INTO vorn.RunnerUser (Id, Name) VALUES (20, " + *dn + u")";
}
std::optional<std::u16string> InsertPassword() {
  // The insert stores the literal through encode(..., 'hex'), so Name holds lowercase hex text:
  // the setting 0x9B4E17F0A6D2385C is read back as 9b4e17f0a6d2385c.
  auto password = SecretAsBinaryLiteral("RunnerPassword", u"0x00");
  if (!password) return std::nullopt;
  return u"INSERT INTO vorn.RunnerUser (Id, Name) VALUES (21, encode(" + *password + u", 'hex'))";
}
// Both statements share one Always item, so a failing second statement still leaves the first
// one's row with Id 20.
constexpr StepRow kSettingRows[] = {
    Always(),
    RunComposed(InsertBaseDn, "ERROR: Failed to insert the base DN"),
    RunComposed(InsertPassword, "ERROR: Failed to insert the password"),
};
constexpr StepTable kSettingStep{"SettingStep", kSettingRows};

// An inner item under an item that holds and one under an item that does not.
constexpr StepRow kNestedRows[] = {
    IfPresent(Table(u"RunnerUser")),
    InnerIfAbsent(Query(u"SELECT 1 FROM vorn.RunnerUser")),  // would be rejected if it were opened
    Run(u"INSERT INTO vorn.RunnerUser VALUES (1)", "ERROR: Failed to insert"),
    EndInner(),
    Run(u"INSERT INTO vorn.RunnerUser VALUES (2)", "ERROR: Failed to insert"),
    IfPresent(Table(u"RunnerOther")),
    InnerIfAbsent(Row(u"RunnerOther", u"Id=1")),
    Run(u"INSERT INTO vorn.RunnerOther VALUES (1)", "ERROR: Failed to insert 1"),
    EndInner(),
    Run(u"INSERT INTO vorn.RunnerOther VALUES (2)", "ERROR: Failed to insert 2"),
};
// With RunnerUser dropped, item 1's guard fails and its inner Query probe is never sent;
// RunnerOther exists but has no Id=1, so item 2 inserts 1 inside its inner item and then 2.
constexpr StepTable kNestedStep{"Nested", kNestedRows};

// Each test gets a fresh machine and database whose RunnerUser holds rows 1 and 2, plus an open
// connection and a message buffer preset to a known text.
class StepRunner : public ::testing::Test {
 protected:
  StepRunner() {
    // The table and rows go in through db, not through connection, before Connect opens the
    // connection.
    db.Exec("CREATE TABLE vorn.RunnerUser (Id integer PRIMARY KEY, Name varchar(20) NOT NULL DEFAULT '')");
    db.Exec("INSERT INTO vorn.RunnerUser (Id, Name) VALUES (1, 'one'), (2, 'two')");
    Connect();
  }

  void Connect() {
    // Closing first lets Connect also reopen the connection after a step has closed it, as the
    // conflict test does before its second run.
    connection.Close();
    EXPECT_TRUE(connection.Open(win::FromUtf8(db.ConnectString())));
  }

  // Returns RunStep's answer: 0 for runs that pass, -1 after a failed statement, and 2 for a
  // conflict without continueOnError or for a composer that yields no statement.
  int RunTable(const StepTable& step, short continueOnError, StepTrace* trace = nullptr) {
    return RunStep(step, connection, message, continueOnError, trace);
  }

  std::string Value(const std::string& sql) const { return db.Value(sql).value_or("<none>"); }

  // Keeps only install-log lines that carry the DatabaseDelete marker; the conflict test expects
  // one line for each conflict reached.
  std::vector<std::string> DeleteSourceLines() const {
    std::vector<std::string> lines;
    for (const auto& l : machine.InstallLogLines())
      if (l.find("| ==> DatabaseDelete |") != std::string::npos) lines.push_back(l);
    return lines;
  }

  // Members are built in declaration order: db is built from machine and message wraps text, so
  // these lines must keep their order.
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  classlib::OdbcConnection connection;
  // The preset text lets tests tell whether a step wrote to the buffer.
  char text[kMessageBufferSize] = "the caller's text";
  MessageBuffer message{text};
};

// What a trace says, compactly: "item.inner:outcome[statements]".
std::string Summary(const StepTrace& trace) {
  // Indexed by the outcome's integer value, so the order must match the outcome enumerators; for
  // example "4.2:holds[0,conflict] " means inner item 2 of item 4 held, ran no statement and hit a
  // conflict.
  static const char* kOutcomes[] = {"holds", "not", "skipped", "unprobed"};
  std::string out;
  for (const ItemTrace& t : trace.items) {
    out += std::to_string(t.item) + "." + std::to_string(t.inner) + ":" + kOutcomes[static_cast<int>(t.outcome)];
    out.append("[").append(std::to_string(t.statements.size())).append(t.conflict ? ",conflict" : "").append("] ");
  }
  return out;
}

// Each kind is checked alone with Found against objects made here, including lookalikes: the
// trigger function is no procedure, RunnerProc is no trigger, and Column matches whatever the case
// of its names.
TEST_F(StepRunner, EveryProbeKindFindsWhatTheCatalogHoldsByNameAlone) {
  db.Exec("CREATE INDEX XIERunnerUser ON vorn.RunnerUser (Name)");
  db.Exec("CREATE FUNCTION vorn.RunnerProc() RETURNS integer LANGUAGE sql AS 'SELECT 1'");
  db.Exec("CREATE FUNCTION vorn.RunnerTrigger() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
  db.Exec("CREATE TRIGGER RunnerTrigger BEFORE UPDATE ON vorn.RunnerUser FOR EACH ROW EXECUTE FUNCTION "
          "vorn.RunnerTrigger()");
  // RunnerBare has no Id column, no primary key and no index, so it is the negative case for
  // NativeColumn, IndexOn and PrimaryKey.
  db.Exec("CREATE TABLE vorn.RunnerBare (A integer)");
  struct Case {
    Probe probe;
    bool found;
  };
  // clang-format off
  const Case cases[] = {
      {Column(u"RunnerUser", u"Name"), true},        {Column(u"RunnerUser", u"Nope"), false},
      {Column(u"runneruser", u"NAME"), true},        {NativeColumn(u"RunnerUser", u"Id"), true},
      {NativeColumn(u"RunnerBare", u"Id"), false},   {Table(u"RunnerUser"), true},
      {Table(u"RunnerNope"), false},                 {NativeTable(u"RunnerBare"), true},
      {Trigger(u"RunnerTrigger"), true},             {Trigger(u"RunnerProc"), false},
      {Procedure(u"RunnerProc"), true},              {Procedure(u"RunnerTrigger"), false},
      {Index(u"XIERunnerUser"), true},               {IndexOn(u"RunnerUser", u"XIERunnerUser"), true},
      {IndexOn(u"RunnerBare", u"XIERunnerUser"), false},
      {PrimaryKey(u"RunnerUser"), true},             {PrimaryKey(u"RunnerBare"), false},
      {Row(u"RunnerUser", u"Id=2"), true},           {Row(u"RunnerUser", u"Name='one'"), true},
      {Row(u"RunnerUser", u"Id=3"), false},
      {Query(u"SELECT 1 FROM vorn.RunnerUser WHERE Id > 1"), true},
  };
  // clang-format on
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Puts the case number and the probe's generated SQL into any failure message.
    SCOPED_TRACE(std::string("case ").append(std::to_string(i)).append(": ").append(win::ToUtf8(ProbeQuery(cases[i].probe))));
    EXPECT_EQ(Found(connection, ProbeQuery(cases[i].probe)), cases[i].found);
  }
}

TEST_F(StepRunner, AFreshRunDoesEveryItemAndASecondOnlyReappliesThePresentOnes) {
  StepTrace first;
  EXPECT_EQ(RunTable(kRunnerStep, 0, &first), 0);
  // Item 2 finds the column item 1 has just added; item 4's conflict probe finds no '010101'.
  EXPECT_EQ(Summary(first), "1.0:holds[2] 2.0:holds[1] 3.0:holds[2] 4.0:holds[1] 4.1:holds[1] 4.2:not[0] 5.0:holds[1] ");
  // Rows 1 and 2 got Flag 1 from item 2; row 11 was inserted later by item 4, so it keeps Flag 0
  // and gets Extra 1, while item 5 zeroes Extra on the other rows.
  EXPECT_EQ(Value("SELECT string_agg(id || ':' || flag || ':' || extra, ' ' ORDER BY id) FROM vorn.runneruser"),
            "1:1:0 2:1:0 11:0:1");
  EXPECT_EQ(Value("SELECT note FROM vorn.runnernote"), "it's") << "the composed statement, its value quoted";
  // Item 5's statement succeeded, yet its text is still left in the buffer.
  EXPECT_EQ(message.Text(), "ERROR: Failed to reset Extra") << "the buffer holds the last statement's text";

  StepTrace second;
  EXPECT_EQ(RunTable(kRunnerStep, 0, &second), 0);
  // Items 1 and 3 fail now that Flag and RunnerNote exist, and 4.1 fails because row 11 exists;
  // item 2 now sets row 11's Flag to 1 and item 4 raises its Extra to 2.
  EXPECT_EQ(Summary(second), "1.0:not[0] 2.0:holds[1] 3.0:not[0] 4.0:holds[1] 4.1:not[0] 4.2:not[0] 5.0:holds[1] ");
  EXPECT_EQ(Value("SELECT string_agg(id || ':' || flag || ':' || extra, ' ' ORDER BY id) FROM vorn.runneruser"),
            "1:1:0 2:1:0 11:1:2")
      << "the present items re-apply their updates; nothing else changes";
  // Item 3 did not hold, so the note was not inserted a second time.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.runnernote"), "1");
}

TEST_F(StepRunner, AStepWhoseGuardsAllFailRunsNothingAndLeavesTheBuffer) {
  StepTrace trace;
  EXPECT_EQ(RunTable(kNothingStep, 0, &trace), 0);
  EXPECT_EQ(Summary(trace), "1.0:not[0] 2.0:not[0] ");
  // No statement ran, so the runner never wrote the buffer.
  EXPECT_EQ(message.Text(), "the caller's text");
  EXPECT_TRUE(connection.IsOpen());
}

TEST_F(StepRunner, AnInnerItemIsProbedOnlyWhenItsItemHolds) {
  db.Exec("DROP TABLE vorn.RunnerUser");
  db.Exec("CREATE TABLE vorn.RunnerOther (Id integer)");
  StepTrace trace;
  EXPECT_EQ(RunTable(kNestedStep, 0, &trace), 0);
  // Item 1 did not hold, so its inner item is recorded as unprobed, with no statement.
  EXPECT_EQ(Summary(trace), "1.0:not[0] 1.1:unprobed[0] 2.0:holds[1] 2.1:holds[1] ");
  EXPECT_EQ(Value("SELECT string_agg(id::text, ' ' ORDER BY id) FROM vorn.runnerother"), "1 2")
      << "the trailing statement belongs to the item, after its inner item";
}

TEST_F(StepRunner, AFailureStopsTheStepAndClosesTheConnectionWithoutContinueOnError) {
  StepTrace trace;
  // The failed statement is recorded with its answer, nothing after it runs, and the connection is
  // left closed.
  EXPECT_EQ(RunTable(kFailingStep, 0, &trace), -1);
  ASSERT_EQ(trace.items.size(), 1u);
  ASSERT_EQ(trace.items[0].statements.size(), 2u) << "nothing after the failure runs";
  EXPECT_EQ(trace.items[0].statements[1].answer, -1);
  EXPECT_EQ(message.Text(), "ERROR: Failed to UPDATE vorn.NoSuchTable");
  EXPECT_FALSE(connection.IsOpen());
  // Both rows carry the first update; the third update never ran.
  EXPECT_EQ(Value("SELECT string_agg(name, ' ' ORDER BY id) FROM vorn.runneruser"), "before before");
  auto lines = machine.InstallLogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("E || Database | ERROR: Failed to UPDATE vorn.NoSuchTable ==> rc=-1  || DESIGNER") !=
           std::string::npos;
  })) << "ExecSqlWithMessage logs the text with its code";
}

TEST_F(StepRunner, WithContinueOnErrorEveryStatementRunsAndTheFailureIsTheAnswer) {
  StepTrace trace;
  // The failure is still the answer even though every statement ran; the buffer keeps the last
  // statement's text.
  EXPECT_EQ(RunTable(kFailingStep, 1, &trace), -1);
  ASSERT_EQ(trace.items.size(), 1u);
  EXPECT_EQ(trace.items[0].statements.size(), 3u);
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_EQ(Value("SELECT string_agg(name, ' ' ORDER BY id) FROM vorn.runneruser"), "after after");
  EXPECT_EQ(message.Text(), "ERROR: Failed after");
}

TEST_F(StepRunner, TheConflictEndsTheStepWithTwoOrOnlyLogsWithContinueOnError) {
  // Row 42 makes item 4's InnerIfPresent probe hold, so its Conflict fires.
  db.Exec("INSERT INTO vorn.RunnerUser (Id, Name) VALUES (42, '010101')");
  StepTrace stopped;
  EXPECT_EQ(RunTable(kRunnerStep, 0, &stopped), 2);
  // The step stops at the conflict: item 4's trailing update and item 5 never run, and item 4
  // shows 0 statements.
  EXPECT_EQ(Summary(stopped), "1.0:holds[2] 2.0:holds[1] 3.0:holds[2] 4.0:holds[0] 4.1:holds[1] 4.2:holds[0,conflict] ");
  EXPECT_EQ(message.Text(), "ERROR: mailnum '010101' already exists");
  EXPECT_FALSE(connection.IsOpen());
  auto lines = DeleteSourceLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("E || ==> DatabaseDelete | ERROR: mailnum '010101' already exists || DESIGNER"),
            std::string::npos)
      << lines[0];

  // The conflict closed the connection, so it is reopened; with continueOnError the conflict is
  // logged again, making 2 lines, and the run goes on through item 5 with answer 0.
  Connect();
  StepTrace going;
  EXPECT_EQ(RunTable(kRunnerStep, 1, &going), 0) << "the conflict is no failed statement";
  EXPECT_EQ(Summary(going), "1.0:not[0] 2.0:holds[1] 3.0:not[0] 4.0:holds[1] 4.1:not[0] 4.2:holds[0,conflict] 5.0:holds[1] ");
  EXPECT_EQ(DeleteSourceLines().size(), 2u);
}

TEST_F(StepRunner, ASettingGoesInQuotedAndOneThatIsNoValueFailsItsStatement) {
  // SetSecret returns 0 on success; the apostrophe in this value is stored intact by the quoted
  // insert.
  ASSERT_EQ(win::SetSecret("RunnerBaseDN", u"dc=o'neil,dc=local"), 0u);
  ASSERT_EQ(win::SetSecret("RunnerPassword", u"0x36FDAED38C3D899B"), 0u);
  EXPECT_EQ(RunTable(kSettingStep, 0), 0);
  EXPECT_EQ(Value("SELECT string_agg(name, ' ' ORDER BY id) FROM vorn.runneruser WHERE id >= 20"),
            "dc=o'neil,dc=local 9b4e17f0a6d2385c");

  db.Exec("DELETE FROM vorn.RunnerUser WHERE Id >= 20");
  // This value is no binary literal, so InsertPassword yields nothing and its statement fails with
  // answer 2 before reaching the database.
  ASSERT_EQ(win::SetSecret("RunnerPassword", u"0x9B4E17F0A6D2385'); DROP TABLE vorn.RunnerUser; --"), 0u);
  StepTrace trace;
  // With continueOnError the step goes on, but the composer's failure is the step's answer.
  EXPECT_EQ(RunTable(kSettingStep, 1, &trace), 2);
  ASSERT_EQ(trace.items.size(), 1u);
  ASSERT_EQ(trace.items[0].statements.size(), 2u);
  EXPECT_EQ(trace.items[0].statements[1].answer, 2) << "never sent";
  EXPECT_EQ(message.Text(), "ERROR: Failed to insert the password");
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.runneruser WHERE id >= 20"), "1") << "the other statement ran";
}

TEST_F(StepRunner, AProbeTheDatabaseRejectsThrowsOutOfTheStep) {
  // A rejected probe throws even with continueOnError set, and no statement has written the buffer
  // yet.
  EXPECT_THROW(RunTable(kRejectedProbeStep, 1), classlib::DatabaseException);
  EXPECT_EQ(message.Text(), "the caller's text");
}

}  // namespace
