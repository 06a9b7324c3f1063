// A batch on a database that is thrown away after use, against its
// statements run one by one, each committed at once, on a twin: the batch
// succeeds exactly when every statement does, then leaves the same rows,
// tally and columns, and when one fails it fails with that statement's
// error and leaves nothing. Each case names an object that could see the
// states between folded statements (the engine must then run them as
// written) or one that cannot (it may fold them); the number of row
// versions the table holds tells whether it did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

// Ten rows with A = C, and a tally that triggers and rules count in.
constexpr const char* kTable =
    "CREATE TABLE vorn.FoldBox (Id integer PRIMARY KEY, A integer, B varchar(10) NOT NULL DEFAULT '', C integer, "
    "D integer, E integer);"
    "INSERT INTO vorn.FoldBox SELECT g, g, 'b' || g, g, g, 100 + g FROM generate_series(1, 10) g;"
    "CREATE TABLE vorn.FoldCount (n integer); INSERT INTO vorn.FoldCount VALUES (0);"
    "CREATE FUNCTION vorn.FoldCounted() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
    "IF TG_LEVEL = 'ROW' AND TG_OP = 'UPDATE' THEN "
    "UPDATE vorn.FoldCount SET n = n + OLD.A * 10000 + OLD.C * 100 + NEW.E; "
    "ELSE UPDATE vorn.FoldCount SET n = n + 1; END IF; RETURN NULL; END$$;";

// Two runs that fold: A, B and C with D; then E = A, which reads A, with A = 5.
// After the first, A is 1 and C is still each row's own.
const std::vector<std::string> kUpdates = {
    "UPDATE vorn.FoldBox SET A = 1",   "UPDATE FoldBox SET B = 'it''s'", "UPDATE vorn.FoldBox SET C = 1, D = E",
    "UPDATE vorn.FoldBox SET E = A",   "UPDATE vorn.FoldBox SET A = 5"};

// The emptied, renamed, re-typed and filled column.
const std::vector<std::string> kRetype = {"UPDATE vorn.FoldBox SET B = ''", "ALTER TABLE vorn.FoldBox RENAME B TO F",
                                          "ALTER table vorn.FoldBox modify F INTEGER",
                                          "UPDATE vorn.FoldBox SET F = 3"};

constexpr const char* kNullable = "ALTER TABLE vorn.FoldBox ALTER COLUMN B DROP NOT NULL;";

// The row versions the table holds after the batch: each update of its ten
// rows adds ten (they stay in its one page), a rewrite leaves ten.
constexpr int kAsWritten = 60;        // the five updates
constexpr int kSecondFolded = 50;     // the first run as written, the second folded
constexpr int kFolded = 30;           // both runs folded
constexpr int kRetypeAsWritten = 20;  // two updates and a rewrite
constexpr int kRetypeFolded = 10;     // one rewrite
constexpr int kFails = 0;             // the batch fails and leaves nothing

struct BatchCase {
  const char* name;
  std::string setup;  // after kTable
  const std::vector<std::string>& statements;
  int versions;
};

struct Outcome {
  bool ok = true;
  std::string sqlstate;
  std::string state;  // rows, tally and columns
  int versions = 0;   // the highest line pointer of the table's rows
};

// Rows and columns of the table, and the tally.
std::string State(const svtest::TestDatabase& db) {
  return svtest::TableContents(db.Name(), "vorn.FoldBox") + "tally " + db.Text("SELECT n FROM vorn.FoldCount") + "\n";
}

int Versions(const svtest::TestDatabase& db) {
  return std::stoi(svtest::TestEngine::Get()
                       .Value(db.Name(), "SELECT max((ctid::text::point)[1])::integer FROM vorn.FoldBox")
                       .value_or("0"));
}

class ThrowAwayBatch : public ::testing::TestWithParam<BatchCase> {
 protected:
  std::string Batch() const {
    std::string text;
    for (const auto& s : GetParam().statements) text += (text.empty() ? "" : ";\n") + s;
    return text;
  }

  void Prepare(const svtest::TestDatabase& db) const {
    db.Exec(std::string(kTable) + GetParam().setup);
  }

  Outcome OneByOne() {
    svtest::TestDatabase db(machine, "issued");
    Prepare(db);
    Outcome out;
    {
      OdbcSession session;
      EXPECT_TRUE(SQL_SUCCEEDED(session.Connect(db.ConnectString()))) << session.Last().message;
      for (const auto& s : GetParam().statements) {
        SQLRETURN rc = session.Exec(s);
        if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) continue;
        out.ok = false;
        out.sqlstate = session.Last().sqlstate;
        break;
      }
    }
    out.state = State(db);
    out.versions = Versions(db);
    return out;
  }

  Outcome Batched(std::string* before) {
    svtest::TestDatabase db(machine, "batched");
    Prepare(db);
    svtest::MarkThrownAway(db.Name());
    *before = State(db);
    Outcome out;
    {
      OdbcSession session;
      EXPECT_TRUE(SQL_SUCCEEDED(session.Connect(db.ConnectString()))) << session.Last().message;
      SQLRETURN rc = session.Exec(Batch());
      out.ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
      if (!out.ok) out.sqlstate = session.Last().sqlstate;
    }
    out.state = State(db);
    out.versions = Versions(db);
    return out;
  }

  svtest::TestMachine machine;
};

TEST_P(ThrowAwayBatch, LeavesWhatItsStatementsLeaveOneByOne) {
  const Outcome issued = OneByOne();
  std::string before;
  const Outcome batched = Batched(&before);
  ASSERT_EQ(batched.ok, issued.ok) << issued.sqlstate << " " << batched.sqlstate;
  EXPECT_EQ(issued.ok, GetParam().versions != kFails);
  if (issued.ok) {
    EXPECT_EQ(batched.state, issued.state);
    EXPECT_EQ(batched.versions, GetParam().versions) << "folded otherwise than expected";
  } else {
    EXPECT_EQ(batched.sqlstate, issued.sqlstate);
    EXPECT_EQ(batched.state, before) << "a failed batch left some of its work";
  }
}

std::string Counted(const char* when, const char* each = "ROW") {
  return std::string("CREATE TRIGGER FoldCounted ") + when + " ON vorn.FoldBox FOR EACH " + each +
         " EXECUTE FUNCTION vorn.FoldCounted();";
}

// clang-format off
const BatchCase kCases[] = {
    {"Plain", "", kUpdates, kFolded},
    {"RowTrigger", Counted("AFTER UPDATE"), kUpdates, kAsWritten},
    {"StatementTrigger", Counted("AFTER UPDATE", "STATEMENT"), kUpdates, kAsWritten},
    {"TriggerOfASetColumn", Counted("AFTER UPDATE OF C"), kUpdates, kSecondFolded},
    {"TriggerOfAnotherColumn", Counted("BEFORE UPDATE OF Id"), kUpdates, kFolded},
    {"InsertTrigger", Counted("AFTER INSERT"), kUpdates, kFolded},
    {"Rule", "CREATE RULE FoldRule AS ON UPDATE TO vorn.FoldBox DO ALSO UPDATE vorn.FoldCount SET n = n + 1;",
     kUpdates, kAsWritten},
    // As written the first update breaks the policy (A = 1, C still the row's own); folded, nothing would.
    {"RowSecurity", "ALTER TABLE vorn.FoldBox ENABLE ROW LEVEL SECURITY; ALTER TABLE vorn.FoldBox FORCE ROW LEVEL "
                    "SECURITY; CREATE POLICY FoldPolicy ON vorn.FoldBox USING (true) WITH CHECK (A = C);",
     kUpdates, kFails},
    {"PolicyWithoutRowSecurity", "CREATE POLICY FoldPolicy ON vorn.FoldBox USING (true) WITH CHECK (A = C);",
     kUpdates, kAsWritten},
    // 1 / (A - C + 1) divides by zero for the second row between the first updates.
    {"ExpressionIndex", "CREATE INDEX FoldExpr ON vorn.FoldBox ((1 / (A - C + 1)));", kUpdates, kFails},
    {"IndexOfOneSetColumn", "CREATE INDEX FoldA ON vorn.FoldBox ((A * 2), Id);", kUpdates, kFolded},
    {"PlainIndexes", "CREATE INDEX FoldA ON vorn.FoldBox (A); CREATE INDEX FoldCd ON vorn.FoldBox (C, Id);",
     kUpdates, kFolded},
    // Rows with A = 1 and A <> C, there only between the first updates, clash.
    {"PartialUniqueIndex", "CREATE UNIQUE INDEX FoldPartial ON vorn.FoldBox ((1)) WHERE A <> C AND A = 1;",
     kUpdates, kFails},
    {"ExclusionConstraint", "ALTER TABLE vorn.FoldBox ADD CONSTRAINT FoldExclusion EXCLUDE USING btree ((1) WITH =) "
                            "WHERE (A <> C AND A = 1);", kUpdates, kFails},
    {"GeneratedColumn", "ALTER TABLE vorn.FoldBox ADD G integer GENERATED ALWAYS AS (1 / (A - C + 1)) STORED;",
     kUpdates, kFails},
    {"CheckOverTwoSetColumns", "ALTER TABLE vorn.FoldBox ADD CHECK (A - C + 1 <> 0);", kUpdates, kFails},
    {"CheckOverOneColumn", "ALTER TABLE vorn.FoldBox ADD CHECK (A > 0);", kUpdates, kAsWritten},
    {"Domain", "CREATE DOMAIN vorn.FoldSmall AS integer CHECK (VALUE < 1000);"
               "ALTER TABLE vorn.FoldBox ALTER COLUMN A TYPE vorn.FoldSmall;", kUpdates, kFolded},
    // A set from literals may stand in a unique index; a column copied from another may not (the order
    // in which rows are updated could then make a passing clash).
    {"UniqueOfALiteral", "CREATE UNIQUE INDEX FoldUnique ON vorn.FoldBox (A, Id);", kUpdates, kFolded},
    {"UniqueOfACopy", "CREATE UNIQUE INDEX FoldUnique ON vorn.FoldBox (D);", kUpdates, kSecondFolded},
    {"ForeignKeyOfTheTable", "CREATE TABLE vorn.FoldParent (x integer PRIMARY KEY); INSERT INTO vorn.FoldParent "
                             "SELECT generate_series(1, 200); ALTER TABLE vorn.FoldBox ADD FOREIGN KEY (D) "
                             "REFERENCES vorn.FoldParent;", kUpdates, kFolded},
    {"ForeignKeyToASetColumn", "CREATE UNIQUE INDEX FoldD ON vorn.FoldBox (D); CREATE TABLE vorn.FoldRef (D integer "
                               "REFERENCES vorn.FoldBox (D));", kUpdates, kSecondFolded},
    {"View", "CREATE VIEW vorn.FoldView AS SELECT A, C FROM vorn.FoldBox;", kUpdates, kFolded},
    {"InheritingTable", "CREATE TABLE vorn.FoldChild () INHERITS (vorn.FoldBox);", kUpdates, kAsWritten},
    // A deferred check sees the first update's C = 0 at the end of that statement, as each commits alone.
    {"DeferredForeignKey", "CREATE TABLE vorn.FoldParent (x integer PRIMARY KEY); INSERT INTO vorn.FoldParent "
                           "SELECT generate_series(1, 10); ALTER TABLE vorn.FoldBox ADD FOREIGN KEY (C) REFERENCES "
                           "vorn.FoldParent DEFERRABLE INITIALLY DEFERRED;",
     std::vector<std::string>{"UPDATE vorn.FoldBox SET C = 0", "UPDATE vorn.FoldBox SET C = 1"}, kFails},
    {"Retype", kNullable, kRetype, kRetypeFolded},
    {"RetypeIndexed", std::string(kNullable) + "CREATE INDEX FoldB ON vorn.FoldBox (B);", kRetype, kRetypeAsWritten},
    {"RetypeNotNull", "", kRetype, kFails},
    {"RetypeDomainRefusingEmpty", "CREATE DOMAIN vorn.FoldText AS varchar(10) CHECK (VALUE <> '');"
                                  "ALTER TABLE vorn.FoldBox ALTER COLUMN B DROP DEFAULT, ALTER COLUMN B DROP NOT NULL,"
                                  "ALTER COLUMN B TYPE vorn.FoldText;", kRetype, kFails},
    {"RetypeUpdateTrigger", kNullable + Counted("AFTER UPDATE"), kRetype, kRetypeAsWritten},
    {"RetypeTriggerOfAnotherColumn", kNullable + Counted("BEFORE UPDATE OF Id"), kRetype, kRetypeFolded},
    {"RetypeRule", std::string(kNullable) +
                       "CREATE RULE FoldRule AS ON UPDATE TO vorn.FoldBox DO ALSO UPDATE vorn.FoldCount SET n = n + 1;",
     kRetype, kRetypeAsWritten},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ThrowAwayBatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
