// Folded updates of every row against the run as issued, each case on two
// databases made alike: the same answer, message buffer, install-log lines
// and rows; and the number of transactions tells whether the fold happened
// (each statement stands alone, so as issued every UPDATE is one; a fold in
// these cases saves at least two where it happens).
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "classlib/odbc_connection.h"
#include "database_snapshot.h"
#include "message_buffer.h"
#include "owner_connection.h"
#include "schema_steps.h"
#include "step_runner.h"
#include "test_engine.h"
#include "test_machine.h"
#include "upgrade_ladder.h"
#include "win/text.h"

namespace {

using namespace schemora;
using namespace schemora::step;

// Three constant updates of one table, then one that reads a column an
// earlier one set, then one that sets a column twice over.
constexpr StepRow kPlainRows[] = {
    IfPresent(Table(u"FoldBox")),
    Run(u"UPDATE vorn.FoldBox SET A = 1", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 1"),
    Run(u"UPDATE FoldBox SET B = 'it''s'", "ERROR: Failed to UPDATE FoldBox SET B"),
    Run(u"UPDATE vorn.FoldBox SET C = -2, D = E", "ERROR: Failed to UPDATE vorn.FoldBox SET C, D"),
    Run(u"UPDATE vorn.FoldBox SET E = A", "ERROR: Failed to UPDATE vorn.FoldBox SET E = A"),
    Run(u"UPDATE vorn.FoldBox SET A = 5", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 5"),
};
constexpr StepTable kPlainStep{"FoldPlain", kPlainRows};

// The second of three updates fails (B is NOT NULL); a condition between
// two updates ends a run.
constexpr StepRow kFailingRows[] = {
    Always(),
    Run(u"UPDATE vorn.FoldBox SET A = 7", "ERROR: Failed to UPDATE vorn.FoldBox SET A = 7"),
    Run(u"UPDATE vorn.FoldBox SET B = NULL", "ERROR: Failed to UPDATE vorn.FoldBox SET B = NULL"),
    Run(u"UPDATE vorn.FoldBox SET C = 8", "ERROR: Failed to UPDATE vorn.FoldBox SET C = 8"),
    Run(u"UPDATE vorn.FoldBox SET D = 9 WHERE A = 7", "ERROR: Failed to UPDATE vorn.FoldBox SET D = 9"),
    Run(u"UPDATE vorn.FoldBox SET E = 10", "ERROR: Failed to UPDATE vorn.FoldBox SET E = 10"),
};
constexpr StepTable kFailingStep{"FoldFailing", kFailingRows};

// A text column emptied and renamed, then, in the next item, re-typed and
// filled: one rewrite of the table where that is known safe.
constexpr StepRow kRetypeRows[] = {
    Always(),
    Run(u"UPDATE vorn.FoldBox SET B = ''", "ERROR: Failed to UPDATE vorn.FoldBox SET B = ''"),
    Run(u"ALTER TABLE vorn.FoldBox RENAME B TO F", "ERROR: Failed to ALTER TABLE vorn.FoldBox RENAME B TO F"),
    IfPresent(Column(u"FoldBox", u"F")),
    Run(u"ALTER table vorn.FoldBox modify F INTEGER", "ERROR: Failed to ALTER table vorn.FoldBox modify F INTEGER"),
    Run(u"UPDATE vorn.FoldBox SET F = 3", "ERROR: Failed to UPDATE vorn.FoldBox SET F = 3"),
};
constexpr StepTable kRetypeStep{"FoldRetype", kRetypeRows};

struct FoldCase {
  const char* name;
  const char* setup;  // after the table is made
  const StepTable& step;
  short continueOnError;
  long transactionsIssued;  // the step's transactions as issued
  long transactionsFolded;  // and folded
};

class UpdateFolding : public ::testing::TestWithParam<FoldCase> {
 protected:
  struct Outcome {
    int answer = 0;
    std::string message, log, rows;
    long transactions = 0;
    int statementsRun = 0;
  };

  Outcome Run(bool fold) {
    svtest::TestDatabase db(machine);
    db.Exec("CREATE TABLE vorn.FoldBox (Id integer PRIMARY KEY, A integer, B varchar(10) NOT NULL DEFAULT '', "
            "C integer, D integer, E integer);"
            "INSERT INTO vorn.FoldBox SELECT g, g, 'b' || g, g, g, 100 + g FROM generate_series(1, 20) g");
    if (*GetParam().setup) db.Exec(GetParam().setup);
    char text[kMessageBufferSize] = "the caller's text";
    MessageBuffer message(text);
    const std::size_t logged = machine.InstallLogLines().size();
    classlib::OdbcConnection connection;
    EXPECT_TRUE(connection.Open(win::FromUtf8(db.ConnectString())));
    const long before = std::stol(db.Value("SELECT txid_current()").value_or("0"));
    StepTrace trace;
    Outcome out;
    {
      std::optional<ScopedUpdateFolding> folding;
      if (fold) folding.emplace();
      out.answer = RunStep(GetParam().step, connection, message, GetParam().continueOnError, &trace);
    }
    // Less the probe of txid_current itself.
    out.transactions = std::stol(db.Value("SELECT txid_current()").value_or("0")) - before - 1;
    out.message = message.Text();
    const std::vector<std::string> lines = machine.InstallLogLines();
    for (std::size_t i = logged; i < lines.size(); ++i) {
      const std::size_t time = lines[i].find(" | ");
      out.log += (time == std::string::npos ? lines[i] : lines[i].substr(time)) + "\n";  // without the time
    }
    // Every row and every column with its type, nullability and default.
    out.rows = db.Value("SELECT string_agg(t::text, ' ' ORDER BY Id) FROM vorn.FoldBox t "
                        "UNION ALL SELECT string_agg(n::text, ',') FROM vorn.FoldCount "
                        "UNION ALL SELECT string_agg(concat_ws(' ', a.attname, format_type(a.atttypid, a.atttypmod), "
                        "a.attnotnull, pg_get_expr(d.adbin, d.adrelid)), ', ' ORDER BY a.attnum) "
                        "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                        "WHERE a.attrelid = 'vorn.foldbox'::regclass AND a.attnum > 0 AND NOT a.attisdropped")
                   .value_or("");
    for (const ItemTrace& t : trace.items) out.statementsRun += static_cast<int>(t.statements.size());
    return out;
  }

  svtest::TestMachine machine;
};

TEST_P(UpdateFolding, LeavesWhatTheStatementsAsIssuedLeave) {
  const Outcome issued = Run(false);
  const Outcome folded = Run(true);
  EXPECT_EQ(folded.answer, issued.answer);
  EXPECT_EQ(folded.message, issued.message);
  EXPECT_EQ(folded.log, issued.log);
  EXPECT_EQ(folded.rows, issued.rows);
  EXPECT_EQ(folded.statementsRun, issued.statementsRun);
  // The counter is the cluster's: other work on the engine meanwhile (an
  // analyze, another program's cases) only adds to it, so the fewest of a
  // few runs counts.
  long issuedTransactions = issued.transactions;
  long foldedTransactions = folded.transactions;
  for (int again = 0; again < 4; ++again) {
    const bool issuedHigh = issuedTransactions > GetParam().transactionsIssued + 1;
    const bool foldedHigh = foldedTransactions > GetParam().transactionsFolded + 1;
    if (!issuedHigh && !foldedHigh) break;
    if (issuedHigh) issuedTransactions = std::min(issuedTransactions, Run(false).transactions);
    if (foldedHigh) foldedTransactions = std::min(foldedTransactions, Run(true).transactions);
  }
  EXPECT_GE(issuedTransactions, GetParam().transactionsIssued);
  EXPECT_LE(issuedTransactions, GetParam().transactionsIssued + 1);
  EXPECT_GE(foldedTransactions, GetParam().transactionsFolded);
  EXPECT_LE(foldedTransactions, GetParam().transactionsFolded + 1);
}

constexpr const char* kCounted =
    "CREATE TABLE vorn.FoldCount (n integer); INSERT INTO vorn.FoldCount VALUES (0);"
    "CREATE FUNCTION vorn.FoldCounted() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN UPDATE vorn.FoldCount SET n = n + 1; RETURN NEW; END$$;"
    "CREATE TRIGGER FoldCounted AFTER UPDATE ON vorn.FoldBox FOR EACH ROW EXECUTE FUNCTION vorn.FoldCounted()";
constexpr const char* kNoCount = "CREATE TABLE vorn.FoldCount (n integer)";

// clang-format off
const FoldCase kFoldCases[] = {
    // A, B and C/D fold; E = A reads A, so it starts a run of its own, with A = 5.
    {"Plain", kNoCount, kPlainStep, 0, 5, 2},
    // A trigger counts every row's update: nothing folds.
    {"Trigger", kCounted, kPlainStep, 0, 5, 5},
    // A check over two columns: nothing folds.
    {"CheckOverTwoColumns", "CREATE TABLE vorn.FoldCount (n integer);"
                            "ALTER TABLE vorn.FoldBox ADD CHECK (A IS NOT NULL OR C IS NOT NULL)", kPlainStep, 0, 5, 5},
    // A column that a foreign key references among those set: nothing folds.
    {"ReferencedColumn", "CREATE TABLE vorn.FoldCount (n integer); DELETE FROM vorn.FoldBox WHERE Id > 1;"
                         "CREATE UNIQUE INDEX FoldBoxA ON vorn.FoldBox (A);"
                         "CREATE TABLE vorn.FoldRef (A integer REFERENCES vorn.FoldBox (A))", kPlainStep, 0, 5, 5},
    // A unique index over two columns while a value is read from a column: nothing folds.
    {"UniqueOverTwoColumns", "CREATE TABLE vorn.FoldCount (n integer);"
                             "CREATE UNIQUE INDEX FoldBoxCd ON vorn.FoldBox (C, Id)", kPlainStep, 0, 5, 5},
    // The fold fails, the statements run one by one: A = 7 stays, the step stops at B.
    {"FailingStop", kNoCount, kFailingStep, 0, 1, 1},
    // With continueOnError the rest runs: C = 8, then D = 9 alone, then E = 10.
    {"FailingGoOn", kNoCount, kFailingStep, 1, 4, 4},
    // The emptied column nullable: the rename and the re-typing as one rewrite.
    {"Retype", "CREATE TABLE vorn.FoldCount (n integer); ALTER TABLE vorn.FoldBox ALTER COLUMN B DROP NOT NULL",
     kRetypeStep, 0, 4, 1},
    // An index on the column: as issued.
    {"RetypeIndexed", "CREATE TABLE vorn.FoldCount (n integer); ALTER TABLE vorn.FoldBox ALTER COLUMN B DROP NOT NULL;"
                      "CREATE INDEX FoldBoxB ON vorn.FoldBox (B)", kRetypeStep, 0, 4, 4},
    // NOT NULL: as issued, the re-typing fails (its values become NULL) and the step stops there.
    {"RetypeNotNull", kNoCount, kRetypeStep, 0, 3, 3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, UpdateFolding, ::testing::ValuesIn(kFoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole ladder from the oldest release on a populated database with its
// server faults, folded and as issued: the same catalog and every row.
TEST(UpdateFoldingLadder, EndsWithTheCatalogAndRowsOfTheLadderAsIssued) {
  svtest::TestMachine machine;
  const svtest::ReleaseOptions options{300, {"admin-at-40", "reserved-13-taken"}};
  auto ladder = [&](const svtest::TestDatabase& db, bool fold, std::string* text) {
    char buffer[kMessageBufferSize] = "";
    MessageBuffer message(buffer);
    auto connection = schemora_test::OwnerConnection(db);
    std::optional<ScopedUpdateFolding> folding;
    if (fold) folding.emplace();
    int lastFailure = 0;
    if (RunDataFixUps(DataFixUpOrder(), "03.03.06.02", *connection, message, 0, lastFailure))
      RunSchemaSteps(UpgradeVersionLadder(), "03.03.06.02", *connection, message, 0, lastFailure);
    *text = message.Text();
    return lastFailure;
  };
  svtest::ReleaseDatabase issued(machine, "03.03.06.02", options, "issued");
  svtest::ReleaseDatabase folded(machine, "03.03.06.02", options, "folded");
  std::string issuedText, foldedText;
  EXPECT_EQ(ladder(issued, false, &issuedText), 0) << issuedText;
  EXPECT_EQ(ladder(folded, true, &foldedText), 0) << foldedText;
  EXPECT_EQ(foldedText, issuedText);
  const schemora_test::DatabaseSnapshot a = schemora_test::TakeSnapshot(issued.Name());
  const schemora_test::DatabaseSnapshot b = schemora_test::TakeSnapshot(folded.Name());
  auto differences = svcatalog::Compare(a.catalog, b.catalog);
  EXPECT_TRUE(differences.empty()) << svcatalog::Describe(differences, "as issued", "folded");
  EXPECT_EQ(a.rows, b.rows);
  // The oldest step's emptied, renamed, re-typed and filled number column
  // went as one rewrite: the same column, and its two updates of every row
  // (more than one row update a row) did not run.
  const char* column =
      "SELECT concat_ws('|', format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
      "(SELECT count(*) FROM vorn.QMMBoxUser WHERE TemplateID = 0), (SELECT count(*) FROM vorn.QMMBoxUser)) "
      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = 'vorn.qmmboxuser'::regclass AND a.attname = 'templateid'";
  EXPECT_EQ(folded.Value(column), issued.Value(column));
  const std::string rows = issued.Value("SELECT count(*) FROM vorn.QMMBoxUser").value_or("");
  EXPECT_EQ(issued.Value(column).value_or(""), "integer|f|" + rows + "|" + rows);
  auto updates = [](const svtest::TestDatabase& db) {
    return std::stol(
        db.Value("SELECT n_tup_upd FROM pg_stat_user_tables WHERE relid = 'vorn.qmmboxuser'::regclass").value_or("0"));
  };
  EXPECT_GT(updates(issued) - updates(folded), std::stol(rows));
}

}  // namespace
