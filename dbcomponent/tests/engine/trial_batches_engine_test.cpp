// The trial's batches against the run as issued, each case on two databases
// made alike, the batched one marked as thrown away as the trial's copy is:
// the same answer, message buffer, install-log lines, statements run with
// their answers, and the table's rows, tally and columns; the number of
// transactions tells whether the batches went (each statement stands alone
// as issued, a batch is one).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "classlib/odbc_connection.h"
#include "database_snapshot.h"
#include "message_buffer.h"
#include "owner_connection.h"
#include "release_database.h"
#include "schema_steps.h"
#include "step_runner.h"
#include "test_engine.h"
#include "test_machine.h"
#include "trial_batches.h"
#include "upgrade_ladder.h"
#include "win/text.h"

namespace {

using namespace schemora;
using namespace schemora::step;

// Five updates of every row: one batch.
constexpr StepRow kPlainRows[] = {
    IfPresent(Table(u"FoldBox")),
    Run(u"UPDATE vorn.FoldBox SET A = 1", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 1"),
    Run(u"UPDATE FoldBox SET B = 'it''s'", "ERROR: Failed to UPDATE FoldBox SET B"),
    Run(u"UPDATE vorn.FoldBox SET C = -2, D = E", "ERROR: Failed to UPDATE vorn.FoldBox SET C, D"),
    Run(u"UPDATE vorn.FoldBox SET E = A", "ERROR: Failed to UPDATE vorn.FoldBox SET E = A"),
    Run(u"UPDATE vorn.FoldBox SET A = 5", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 5"),
};
constexpr StepTable kPlainStep{"BatchPlain", kPlainRows};

// The second of five statements fails (B is NOT NULL): the batch leaves
// nothing and the statements run one by one.
constexpr StepRow kFailingRows[] = {
    Always(),
    Run(u"UPDATE vorn.FoldBox SET A = 7", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 7"),
    Run(u"UPDATE vorn.FoldBox SET B = NULL", "ERROR: Failed to UPDATE vorn.FoldBox SET B = NULL"),
    Run(u"UPDATE vorn.FoldBox SET C = 8", "ERROR: Failed to UPDATE vorn.FoldBox SET C = 8"),
    Run(u"UPDATE vorn.FoldBox SET D = 9 WHERE A = 7", "ERROR: Failed to UPDATE vorn.FoldBox SET D = 9"),
    Run(u"UPDATE vorn.FoldBox SET E = 10", "ERROR: Failed to UPDATE vorn.FoldBox SET E = 10"),
};
constexpr StepTable kFailingStep{"BatchFailing", kFailingRows};

// A text column emptied and renamed, then, in the next item guarded by the
// new name, re-typed and filled: one batch over both items.
constexpr StepRow kRetypeRows[] = {
    Always(),
    Run(u"UPDATE vorn.FoldBox SET B = ''", "ERROR: Failed to UPDATE vorn.FoldBox SET B = ''"),
    Run(u"ALTER TABLE vorn.FoldBox RENAME B TO F", "ERROR: Failed to ALTER TABLE vorn.FoldBox RENAME B TO F"),
    IfPresent(Column(u"FoldBox", u"F")),
    Run(u"ALTER table vorn.FoldBox modify F INTEGER", "ERROR: Failed to ALTER table vorn.FoldBox modify F INTEGER"),
    Run(u"UPDATE vorn.FoldBox SET F = 3", "ERROR: Failed to UPDATE vorn.FoldBox SET F = 3"),
};
constexpr StepTable kRetypeStep{"BatchRetype", kRetypeRows};

// An inner item between statements ends a batch; a statement with a
// comment, which a batch could not keep whole, goes alone.
constexpr StepRow kInnerRows[] = {
    Always(),
    Run(u"UPDATE vorn.FoldBox SET A = 1", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 1"),
    Run(u"UPDATE vorn.FoldBox SET C = 2", "ERROR: Failed to UPDATE vorn.FoldBox SET C = 2"),
    InnerIfPresent(Column(u"FoldBox", u"A")),
      Run(u"UPDATE vorn.FoldBox SET D = 3", "ERROR: Failed to UPDATE vorn.FoldBox SET D = 3"),
      Run(u"UPDATE vorn.FoldBox SET E = 4", "ERROR: Failed to UPDATE vorn.FoldBox SET E = 4"),
    EndInner(),
    Run(u"UPDATE vorn.FoldBox SET B = 'x' -- alone", "ERROR: Failed to UPDATE vorn.FoldBox SET B = 'x'"),
    Run(u"UPDATE vorn.FoldBox SET A = 6", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 6"),
};
constexpr StepTable kInnerStep{"BatchInner", kInnerRows};

// The install-log lines from the given one on, without their times.
std::string LogSince(const svtest::TestMachine& machine, std::size_t from) {
  std::string log;
  const std::vector<std::string> lines = machine.InstallLogLines();
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::size_t time = lines[i].find(" | ");
    log += (time == std::string::npos ? lines[i] : lines[i].substr(time)) + "\n";
  }
  return log;
}

struct BatchCase {
  const char* name;
  const char* setup;  // after the table is made
  const StepTable& step;
  short continueOnError;
  long transactionsIssued;   // the step's transactions as issued
  long transactionsBatched;  // and in batches
};

class TrialBatches : public ::testing::TestWithParam<BatchCase> {
 protected:
  struct Outcome {
    int answer = 0;
    std::string message, log, state, statements;
    long transactions = 0;
  };

  Outcome Run(bool batched) {
    svtest::TestDatabase db(machine, batched ? "batched" : "issued");
    db.Exec("CREATE TABLE vorn.FoldBox (Id integer PRIMARY KEY, A integer, B varchar(10) NOT NULL DEFAULT '', "
            "C integer, D integer, E integer);"
            "INSERT INTO vorn.FoldBox SELECT g, g, 'b' || g, g, g, 100 + g FROM generate_series(1, 20) g");
    if (*GetParam().setup) db.Exec(GetParam().setup);
    if (batched) svtest::MarkThrownAway(db.Name());
    char text[kMessageBufferSize] = "the caller's text";
    MessageBuffer message(text);
    const std::size_t logged = machine.InstallLogLines().size();
    classlib::OdbcConnection connection;
    EXPECT_TRUE(connection.Open(win::FromUtf8(db.ConnectString())));
    const long before = std::stol(db.Value("SELECT txid_current()").value_or("0"));
    StepTrace trace;
    Outcome out;
    {
      std::optional<ScopedTrialBatches> batches;
      if (batched) batches.emplace();
      out.answer = RunStep(GetParam().step, connection, message, GetParam().continueOnError, &trace);
    }
    // Less the probe of txid_current itself.
    out.transactions = std::stol(db.Value("SELECT txid_current()").value_or("0")) - before - 1;
    out.message = message.Text();
    out.log = LogSince(machine, logged);
    // Every row and column, and the tally.
    out.state = svtest::TableContents(db.Name(), "vorn.FoldBox") + "tally " + db.Text("SELECT n FROM vorn.FoldCount");
    for (const ItemTrace& t : trace.items) {
      out.statements += "item " + std::to_string(t.item) + "." + std::to_string(t.inner) + " " +
                        std::to_string(static_cast<int>(t.outcome)) + "\n";
      for (const RanStatement& s : t.statements)
        out.statements += "  " + win::ToUtf8(s.sql) + " -> " + std::to_string(s.answer) + "\n";
    }
    return out;
  }

  svtest::TestMachine machine;
};

TEST_P(TrialBatches, LeaveWhatTheStatementsAsIssuedLeave) {
  const Outcome issued = Run(false);
  const Outcome batched = Run(true);
  EXPECT_EQ(batched.answer, issued.answer);
  EXPECT_EQ(batched.message, issued.message);
  EXPECT_EQ(batched.log, issued.log);
  EXPECT_EQ(batched.state, issued.state);
  EXPECT_EQ(batched.statements, issued.statements);
  // The counter is the cluster's: other work on the engine meanwhile (an
  // analyze, another program's cases) only adds to it, so the fewest of a
  // few runs counts.
  long issuedTransactions = issued.transactions;
  long batchedTransactions = batched.transactions;
  for (int again = 0; again < 4; ++again) {
    const bool issuedHigh = issuedTransactions > GetParam().transactionsIssued + 1;
    const bool batchedHigh = batchedTransactions > GetParam().transactionsBatched + 1;
    if (!issuedHigh && !batchedHigh) break;
    if (issuedHigh) issuedTransactions = std::min(issuedTransactions, Run(false).transactions);
    if (batchedHigh) batchedTransactions = std::min(batchedTransactions, Run(true).transactions);
  }
  EXPECT_GE(issuedTransactions, GetParam().transactionsIssued);
  EXPECT_LE(issuedTransactions, GetParam().transactionsIssued + 1);
  EXPECT_GE(batchedTransactions, GetParam().transactionsBatched);
  EXPECT_LE(batchedTransactions, GetParam().transactionsBatched + 1);
}

constexpr const char* kCounted =
    "CREATE TABLE vorn.FoldCount (n integer); INSERT INTO vorn.FoldCount VALUES (0);"
    "CREATE FUNCTION vorn.FoldCounted() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN UPDATE vorn.FoldCount SET n = n + OLD.A * 10000 + OLD.C * 100 + NEW.E; RETURN NEW; END$$;"
    "CREATE TRIGGER FoldCounted AFTER UPDATE ON vorn.FoldBox FOR EACH ROW EXECUTE FUNCTION vorn.FoldCounted()";
constexpr const char* kNoCount = "CREATE TABLE vorn.FoldCount (n integer)";
constexpr const char* kNullable = "CREATE TABLE vorn.FoldCount (n integer); ALTER TABLE vorn.FoldBox ALTER COLUMN B DROP NOT NULL";

// clang-format off
const BatchCase kBatchCases[] = {
    {"Plain", kNoCount, kPlainStep, 0, 5, 1},
    // A trigger that reads the rows: the batch goes, its updates as written.
    {"Trigger", kCounted, kPlainStep, 0, 5, 1},
    // The batch fails (its first three updates fold, and fail before writing a row) and leaves
    // nothing; one by one, A = 7 stays and the step stops at B.
    {"FailingStop", kNoCount, kFailingStep, 0, 1, 1},
    // With continueOnError the rest runs one by one: C = 8, D = 9, E = 10.
    {"FailingGoOn", kNoCount, kFailingStep, 1, 4, 4},
    // The emptied column nullable: both items in one batch, one rewrite.
    {"Retype", kNullable, kRetypeStep, 0, 4, 1},
    // An index on the column: the batch goes, its statements as written.
    {"RetypeIndexed", "CREATE TABLE vorn.FoldCount (n integer); ALTER TABLE vorn.FoldBox ALTER COLUMN B DROP NOT NULL;"
                      "CREATE INDEX FoldBoxB ON vorn.FoldBox (B)", kRetypeStep, 0, 4, 1},
    // NOT NULL: the re-typing fails (its values become NULL), the batch leaves nothing; one by one the
    // first item stays and the step stops at the re-typing.
    {"RetypeNotNull", kNoCount, kRetypeStep, 0, 3, 4},
    // With continueOnError the fill still runs, into the renamed text column.
    {"RetypeNotNullGoOn", kNoCount, kRetypeStep, 1, 4, 5},
    // Two batches, one inside the inner item, and two statements alone.
    {"InnerItem", kNoCount, kInnerStep, 0, 6, 4},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, TrialBatches, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The ladder from the oldest release, and the whole of its run.
struct LadderRun {
  int answer = 0;
  std::string message, log;
};

LadderRun RunLadder(const svtest::TestMachine& machine, const svtest::TestDatabase& db, bool batched) {
  char buffer[kMessageBufferSize] = "";
  MessageBuffer message(buffer);
  const std::size_t logged = machine.InstallLogLines().size();
  auto connection = schemora_test::OwnerConnection(db);
  std::optional<ScopedTrialBatches> batches;
  if (batched) batches.emplace();
  LadderRun run;
  if (RunDataFixUps(DataFixUpOrder(), "03.03.06.02", *connection, message, 0, run.answer))
    RunSchemaSteps(UpgradeVersionLadder(), "03.03.06.02", *connection, message, 0, run.answer);
  run.message = message.Text();
  run.log = LogSince(machine, logged);
  return run;
}

// The whole ladder on a populated database with its server faults, in
// batches on a copy and as issued: the same catalog and every row.
TEST(TrialBatchesLadder, EndsWithTheCatalogAndRowsOfTheLadderAsIssued) {
  svtest::TestMachine machine;
  const svtest::ReleaseOptions options{300, {"admin-at-40", "reserved-13-taken"}};
  svtest::ReleaseDatabase issued(machine, "03.03.06.02", options, "issued");
  svtest::ReleaseDatabase batched(machine, "03.03.06.02", options, "batched");
  svtest::MarkThrownAway(batched.Name());
  const LadderRun asIssued = RunLadder(machine, issued, false);
  const LadderRun inBatches = RunLadder(machine, batched, true);
  EXPECT_EQ(asIssued.answer, 0) << asIssued.message;
  EXPECT_EQ(inBatches.answer, asIssued.answer);
  EXPECT_EQ(inBatches.message, asIssued.message);
  EXPECT_EQ(inBatches.log, asIssued.log);
  const svtest::DatabaseSnapshot a = svtest::SnapshotOf(issued.Name());
  const svtest::DatabaseSnapshot b = svtest::SnapshotOf(batched.Name());
  auto differences = svcatalog::Compare(a.catalog, b.catalog);
  EXPECT_TRUE(differences.empty()) << svcatalog::Describe(differences, "as issued", "in batches");
  EXPECT_EQ(a.rows, b.rows);
  // The oldest step's emptied, renamed, re-typed and filled number column
  // went as one rewrite: the same column, and its two updates of every row
  // (more than one row update a row) did not run.
  const char* column =
      "SELECT concat_ws('|', format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
      "(SELECT count(*) FROM vorn.QMMBoxUser WHERE TemplateID = 0), (SELECT count(*) FROM vorn.QMMBoxUser)) "
      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = 'vorn.qmmboxuser'::regclass AND a.attname = 'templateid'";
  EXPECT_EQ(batched.Value(column), issued.Value(column));
  const std::string rows = issued.Value("SELECT count(*) FROM vorn.QMMBoxUser").value_or("");
  EXPECT_EQ(issued.Value(column).value_or(""), "integer|f|" + rows + "|" + rows);
  auto updates = [](const svtest::TestDatabase& db) {
    return std::stol(
        db.Value("SELECT n_tup_upd FROM pg_stat_user_tables WHERE relid = 'vorn.qmmboxuser'::regclass").value_or("0"));
  };
  EXPECT_GT(updates(issued) - updates(batched), std::stol(rows));
}

// An object of the class-of-service table that reads two of the columns the
// oldest step's updates set, so that the states between those updates break
// it: the first update alone divides by zero, or makes two rows clash, or
// breaks the policy. The live upgrade fails there; on the copy, in batches,
// the trial fails there too, with the same answer, buffer and log lines.
struct Breaker {
  const char* name;
  const char* object;
};

class TrialBatchesBreaker : public ::testing::TestWithParam<Breaker> {};

TEST_P(TrialBatchesBreaker, FailsTheTrialWhereItFailsTheUpgrade) {
  svtest::TestMachine machine;
  svtest::ReleaseDatabase live(machine, "03.03.06.02", {}, "live");
  svtest::ReleaseDatabase copy(machine, "03.03.06.02", {}, "copy");
  svtest::MarkThrownAway(copy.Name());
  for (const svtest::ReleaseDatabase* db : {&live, &copy})
    db->Exec(std::string("UPDATE vorn.QMCOS SET LotusNotesAgent = 1, BlockVoiceForward = 1;") + GetParam().object);
  const LadderRun upgrade = RunLadder(machine, live, false);
  const LadderRun trial = RunLadder(machine, copy, true);
  EXPECT_NE(upgrade.answer, 0);
  EXPECT_EQ(upgrade.message, "ERROR: Failed to UPDATE vorn.QMCOS SET LotusNotesAgent = 0");
  EXPECT_EQ(trial.answer, upgrade.answer);
  EXPECT_EQ(trial.message, upgrade.message);
  EXPECT_EQ(trial.log, upgrade.log);
}

// clang-format off
const Breaker kBreakers[] = {
    {"ExpressionIndex", "CREATE INDEX probe_expr ON vorn.QMCOS ((1 / (LotusNotesAgent - BlockVoiceForward + 1)))"},
    {"PartialUniqueIndex", "CREATE UNIQUE INDEX probe_partial ON vorn.QMCOS ((1)) WHERE LotusNotesAgent <> BlockVoiceForward"},
    {"RowSecurityPolicy", "ALTER TABLE vorn.QMCOS ENABLE ROW LEVEL SECURITY; ALTER TABLE vorn.QMCOS FORCE ROW LEVEL SECURITY;"
                          "CREATE POLICY probe_policy ON vorn.QMCOS USING (true) WITH CHECK (LotusNotesAgent = BlockVoiceForward)"},
    {"ExclusionConstraint", "ALTER TABLE vorn.QMCOS ADD CONSTRAINT probe_exclusion EXCLUDE USING btree ((1) WITH =) "
                            "WHERE (LotusNotesAgent <> BlockVoiceForward)"},
    {"GeneratedColumn", "ALTER TABLE vorn.QMCOS ADD probe_generated integer "
                        "GENERATED ALWAYS AS (1 / (LotusNotesAgent - BlockVoiceForward + 1)) STORED"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Objects, TrialBatchesBreaker, ::testing::ValuesIn(kBreakers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
