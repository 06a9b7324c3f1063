// What the driver decides for a batch, against its statements run one by one
// through the driver on a twin, each committed at once, stopping at the
// first failure. The batch, and where it failed the caller's fallback (its
// statements one by one, until one fails), must end as one by one ends: the
// same answer, rows (what triggers, rules and event triggers wrote
// included), sequences and catalog. A batch that fails leaves nothing and
// answers the failing statement's error. Most cases hold a statement of the
// batch that changes what a later one does (a trigger, a check, a right, a
// column) or an object that sees the rows between folded statements, which a
// decision made before the batch runs misses; the rest show that the driver
// folds where it may and only there.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "admin_session.h"
#include "batch_run.h"
#include "database_snapshot.h"
#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

constexpr const char* kBox =
    "CREATE TABLE vorn.box (id integer PRIMARY KEY, a integer, b integer);"
    "INSERT INTO vorn.box VALUES (1, 10, 20), (2, 11, 21), (3, 12, 22);";

// A character column for the re-typing quartet.
constexpr const char* kWithM =
    "CALL svcompat.sa_char_types(ARRAY[10]); ALTER TABLE vorn.box ADD m svcompat.sa_varchar_10;"
    "UPDATE vorn.box SET m = 'm' || id;";

// A tally that a trigger function or a rule adds 1 to.
constexpr const char* kTally =
    "CREATE TABLE vorn.tally (n integer); INSERT INTO vorn.tally VALUES (0);"
    "CREATE FUNCTION vorn.counted() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN UPDATE vorn.tally SET n = n + 1; RETURN NULL; END$$;";

// A generated column over a, a row trigger of an update of it that logs,
// and a BEFORE row trigger of an update of id that changes nothing: with a
// BEFORE row trigger the engine counts every generated column as updated,
// so each update, of whichever column, logs every row.
constexpr const char* kGenerated =
    "ALTER TABLE vorn.box ADD c integer, ADD g integer GENERATED ALWAYS AS (a + 1) STORED;"
    "CREATE TABLE vorn.log (n serial, line text);"
    "CREATE FUNCTION vorn.logged() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN INSERT INTO vorn.log (line) VALUES (TG_NAME || ' ' || NEW.id || ' ' || NEW.g); RETURN NULL; END$$;"
    "CREATE FUNCTION vorn.unchanged() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
    "CREATE TRIGGER logged AFTER UPDATE OF g ON vorn.box FOR EACH ROW EXECUTE FUNCTION vorn.logged();"
    "CREATE TRIGGER unchanged BEFORE UPDATE OF id ON vorn.box FOR EACH ROW EXECUTE FUNCTION vorn.unchanged();";

// Event triggers (the administrator's to make) logging every command at its
// end and every command tag at its start; m with a default, which MODIFY
// drops in a command of its own.
constexpr const char* kDdlLog =
    "CREATE TABLE vorn.ddl_log (n serial, line text); ALTER TABLE vorn.box ALTER m SET DEFAULT 'd';";
constexpr const char* kEventTriggers =
    "CREATE FUNCTION vorn.ddl_ended() RETURNS event_trigger LANGUAGE plpgsql AS $$BEGIN "
    "INSERT INTO vorn.ddl_log (line) SELECT 'end ' || command_tag || ' ' || coalesce(object_identity, '') "
    "FROM pg_event_trigger_ddl_commands(); END$$;"
    "CREATE FUNCTION vorn.ddl_started() RETURNS event_trigger LANGUAGE plpgsql AS "
    "$$BEGIN INSERT INTO vorn.ddl_log (line) VALUES ('start ' || TG_TAG); END$$;"
    "CREATE EVENT TRIGGER ddl_ended ON ddl_command_end EXECUTE FUNCTION vorn.ddl_ended();"
    "CREATE EVENT TRIGGER ddl_started ON ddl_command_start EXECUTE FUNCTION vorn.ddl_started();";

// Column b of a domain whose check reads the table: it refuses any value
// once a row has a = 1. STABLE, so it sees the table as its statement found
// it: folded with the update of a, it would see no a = 1.
#define SQLANY_GUARDED                                                                      \
  "CREATE FUNCTION vorn.guard(v integer) RETURNS boolean LANGUAGE sql STABLE AS "         \
  "$$SELECT NOT EXISTS (SELECT 1 FROM vorn.box WHERE a = 1)$$;"                           \
  "CREATE DOMAIN vorn.guarded AS integer CHECK (vorn.guard(VALUE));"
constexpr const char* kGuardedB = SQLANY_GUARDED "ALTER TABLE vorn.box ALTER b TYPE vorn.guarded;";

// Column p of a composite type whose field x is of that domain.
constexpr const char* kGuardedField =
    SQLANY_GUARDED "CREATE TYPE vorn.pair AS (x vorn.guarded, y integer); ALTER TABLE vorn.box ADD p vorn.pair;";
#undef SQLANY_GUARDED

// Column p of a composite type that an integer becomes on assignment
// through a function reading the table: its y counts the rows with a = 1.
constexpr const char* kCastToPair =
    "CREATE TYPE vorn.pair AS (x integer, y integer);"
    "CREATE FUNCTION vorn.to_pair(v integer) RETURNS vorn.pair LANGUAGE sql STABLE AS "
    "$$SELECT ROW(v, (SELECT count(*) FROM vorn.box WHERE a = 1))::vorn.pair$$;"
    "CREATE CAST (integer AS vorn.pair) WITH FUNCTION vorn.to_pair(integer) AS ASSIGNMENT;"
    "ALTER TABLE vorn.box ADD p vorn.pair;";

// A key over (id, x) that allows no mix of NULL and other values, made
// without checking the rows, whose x are all NULL: an update of any column
// of a row checks it.
constexpr const char* kMixedFullKey =
    "CREATE TABLE vorn.parent (id integer, x integer, UNIQUE (id, x)); ALTER TABLE vorn.box ADD x integer;"
    "ALTER TABLE vorn.box ADD CONSTRAINT full_key FOREIGN KEY (id, x) REFERENCES vorn.parent (id, x) "
    "MATCH FULL NOT VALID;";

using Statements = std::vector<std::string>;

const Statements kTwoUpdates = {"UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET b = 2"};

// Emptying, renaming, re-typing and filling m.
Statements Retype(const std::string& to = "n") {
  return {"UPDATE vorn.box SET m = ''", "ALTER TABLE vorn.box RENAME m TO " + to,
          "ALTER TABLE vorn.box MODIFY " + to + " INTEGER", "UPDATE vorn.box SET " + to + " = 5"};
}

Statements Then(Statements first, const Statements& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// The row versions vorn.box holds after the batch: each update of its three
// rows adds three (they stay in its one page); a rewrite leaves three.
constexpr int kUncounted = 0;
constexpr int kUpdatedTwice = 9;
constexpr int kUpdatedOnce = 6;
constexpr int kRewritten = 3;

enum class Database { ThrownAway, Live };

struct DecisionCase {
  std::string name;
  std::string catalog{};  // after kBox, past the driver as dba
  Statements statements{};
  std::string oneByOne = "ok";  // their answer one by one: "ok" or "statement <n>: <SQLSTATE>/<native>"
  Database database = Database::ThrownAway;
  int versions = kUncounted;    // of vorn.box after the batch, which must then succeed
  std::string administrator{};  // after the catalog, as the engine's administrator
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

// Where a run of statements ended.
struct End {
  std::string answer;  // as DecisionCase::oneByOne
  svtest::DatabaseSnapshot database;
};

// Where the batch and its fallback ended, and what the batch did itself.
struct BatchEnd : End {
  bool batchOk = false;
  bool refused = false;    // before it ran, for its statements to run one by one
  std::string batchError;  // when it failed: "<SQLSTATE>/<native>"
  int versions = 0;        // when it succeeded: vorn.box's row versions
};

int Versions(const svtest::TestDatabase& db) {
  return std::stoi(db.Value("SELECT max((ctid::text::point)[1])::integer FROM vorn.box").value_or("0"));
}

std::string Error(const sqlany_test::Diag& diag) { return diag.sqlstate + "/" + std::to_string(diag.native); }

bool Succeeded(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }

// The statements one by one on the session, until one fails.
std::string OneByOneOn(OdbcSession& session, const Statements& statements) {
  for (std::size_t i = 0; i < statements.size(); ++i)
    if (!Succeeded(session.Exec(statements[i])))
      return "statement " + std::to_string(i + 1) + ": " + Error(session.Last());
  return "ok";
}

std::string ErrorOf(const std::string& answer) { return answer.substr(answer.find(": ") + 2); }

class BatchDecision : public ::testing::TestWithParam<DecisionCase> {
 protected:
  // A database with the case's catalog, marked thrown away unless the case is live.
  void Prepare(const svtest::TestDatabase& db) const {
    db.Exec(kBox + GetParam().catalog);
    if (!GetParam().administrator.empty()) {
      std::string error;
      auto admin = sqlany::AdminSession::Connect(svtest::TestEngine::Get().SocketDir(), db.Name(), &error);
      if (!admin || !admin->Exec(GetParam().administrator, &error)) ADD_FAILURE() << error;
    }
    if (GetParam().database == Database::ThrownAway) svtest::MarkThrownAway(db.Name());
  }

  // In autocommit, with ODBC 3's states.
  static void Connect(OdbcSession& session, const svtest::TestDatabase& db) {
    ASSERT_TRUE(SQL_SUCCEEDED(session.Connect(db.ConnectString()))) << session.Last().message;
  }

  End OneByOne() {
    svtest::TestDatabase db(machine, "issued");
    Prepare(db);
    End end;
    {
      OdbcSession session(SQL_OV_ODBC3);
      Connect(session, db);
      end.answer = OneByOneOn(session, GetParam().statements);
    }
    end.database = svtest::SnapshotOf(db.Name());
    return end;
  }

  // The batch, then its statements one by one where it failed, as the trial runs them.
  BatchEnd Batched() {
    svtest::TestDatabase db(machine, "batched");
    Prepare(db);
    const svtest::DatabaseSnapshot before = svtest::SnapshotOf(db.Name());
    std::string text;
    for (const auto& s : GetParam().statements) text += (text.empty() ? "" : ";\n") + s;
    BatchEnd end;
    {
      OdbcSession session(SQL_OV_ODBC3);
      Connect(session, db);
      end.batchOk = Succeeded(session.Exec(text));
      if (end.batchOk) {
        end.answer = "ok";
        end.versions = Versions(db);
      } else {
        end.batchError = Error(session.Last());
        end.refused = session.Last().message.find(sqlany::kRefusedBatch) != std::string::npos;
        EXPECT_TRUE(svtest::Unchanged(before, db.Name()))
            << "the batch failed with " << end.batchError << " and left some of its work";
        end.answer = OneByOneOn(session, GetParam().statements);
      }
    }
    end.database = svtest::SnapshotOf(db.Name());
    return end;
  }

  svtest::TestMachine machine;
};

TEST_P(BatchDecision, EndsAsItsStatementsOneByOne) {
  const End issued = OneByOne();
  ASSERT_EQ(issued.answer, GetParam().oneByOne) << "the case's statements one by one";
  const BatchEnd batched = Batched();
  EXPECT_EQ(batched.answer, issued.answer) << "the batch and its fallback";
  const std::string difference = svtest::SnapshotDifference(issued.database, batched.database);
  EXPECT_TRUE(difference.empty()) << "one by one (-), the batch and its fallback (+):\n" << difference;
  if (!batched.batchOk && !batched.refused && issued.answer != "ok") {
    EXPECT_EQ(batched.batchError, ErrorOf(issued.answer)) << "the batch's own error";
  }
  if (GetParam().versions != kUncounted) {
    ASSERT_TRUE(batched.batchOk) << batched.batchError;
    EXPECT_EQ(batched.versions, GetParam().versions) << "folded otherwise than expected";
  }
}

// clang-format off
const DecisionCase kCases[] = {
    // Made by the batch before the updates it sees.
    {.name = "RowTriggerMadeFirst", .catalog = kTally,
     .statements = Then({"CREATE TRIGGER counted AFTER UPDATE ON vorn.box FOR EACH ROW "
                         "EXECUTE FUNCTION vorn.counted()"}, kTwoUpdates)},
    {.name = "RuleMadeFirst", .catalog = kTally,
     .statements = Then({"CREATE RULE counted AS ON UPDATE TO vorn.box DO ALSO UPDATE vorn.tally SET n = n + 1"},
                        kTwoUpdates)},
    {.name = "CheckMadeFirst",
     .statements = {"ALTER TABLE vorn.box ADD CONSTRAINT together CHECK ((a = 1) = (b = 1))",
                    "UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET b = 1"},
     .oneByOne = "statement 2: 23000/-209"},
    {.name = "NotNullMadeFirst", .catalog = kWithM,
     .statements = Then({"ALTER TABLE vorn.box ALTER COLUMN m SET NOT NULL"}, Retype()),
     .oneByOne = "statement 4: 23000/-195"},
    // Between the updates a = 20 and b = 20 in the first row.
    {.name = "ExpressionIndexMadeFirst",
     .statements = {"CREATE INDEX apart ON vorn.box ((1 / (a - b)))", "UPDATE vorn.box SET a = 20",
                    "UPDATE vorn.box SET b = 5"},
     .oneByOne = "statement 2: 22012/-628"},
    {.name = "RightRevokedFirst", .catalog = kWithM,
     .statements = Then({"REVOKE UPDATE ON vorn.box FROM dba"}, Retype()), .oneByOne = "statement 2: 42000/-121"},
    // Made before the batch, seeing the states between the statements.
    {.name = "GeneratedColumnTriggerOfOtherUpdates", .catalog = kGenerated,
     .statements = {"UPDATE vorn.box SET b = 1", "UPDATE vorn.box SET c = 2"}},
    {.name = "GeneratedColumnTriggerOfTheRetype", .catalog = kWithM + std::string(kGenerated),
     .statements = Retype()},
    {.name = "EventTriggers", .catalog = kWithM + std::string(kDdlLog), .statements = Retype(),
     .administrator = kEventTriggers},
    {.name = "DomainReadingTheTable", .catalog = kGuardedB, .statements = kTwoUpdates,
     .oneByOne = "statement 2: 23000/-209"},
    // A failed batch takes its identity values with it.
    {.name = "IdentityBeforeAFailure",
     .catalog = "CREATE TABLE vorn.auto (k integer GENERATED BY DEFAULT AS IDENTITY, v integer);",
     .statements = {"INSERT INTO vorn.auto (v) VALUES (1)", "UPDATE vorn.auto SET v = 'x'"},
     .oneByOne = "statement 2: 07006/-157"},
    // Another owner's sequence, which the connection may only take values
    // of, and another owner's identity: the batch could not set them back.
    {.name = "SequenceUsedOnlyBeforeAFailure",
     .statements = {"INSERT INTO vorn.t (v) VALUES (1)", "UPDATE vorn.t SET v = 'x'"},
     .oneByOne = "statement 2: 07006/-157",
     .administrator = "CREATE SEQUENCE vorn.s; GRANT USAGE ON SEQUENCE vorn.s TO dba;"
                      "CREATE TABLE vorn.t (k integer DEFAULT nextval('vorn.s'), v integer);"
                      "ALTER TABLE vorn.t OWNER TO dba;"},
    {.name = "AnotherOwnersIdentityBeforeAFailure",
     .statements = {"INSERT INTO vorn.theirs (v) VALUES (1)", "UPDATE vorn.theirs SET v = 'x'"},
     .oneByOne = "statement 2: 07006/-157",
     .administrator = "CREATE TABLE vorn.theirs (k integer GENERATED BY DEFAULT AS IDENTITY, v integer);"
                      "GRANT SELECT, INSERT, UPDATE ON vorn.theirs TO dba;"},
    // A key not checked on the rows, which no row meets: in one transaction
    // the second update of a row checks it.
    {.name = "UncheckedKeyOfARowUpdatedTwice",
     .catalog = "CREATE TABLE vorn.parent (x integer PRIMARY KEY); "
                "ALTER TABLE vorn.box ADD CONSTRAINT loose FOREIGN KEY (a) REFERENCES vorn.parent NOT VALID;",
     .statements = {"UPDATE vorn.box SET b = 1 WHERE id = 1", "UPDATE vorn.box SET b = 2 WHERE id = 1",
                    "UPDATE vorn.box SET id = 2 WHERE id = 1"},
     .oneByOne = "statement 3: 23000/-193"},
    // What the set columns' types run: a field's domain, an assignment cast.
    {.name = "FieldDomainReadingTheTable", .catalog = kGuardedField,
     .statements = {"UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET p = '(5,5)'"},
     .oneByOne = "statement 2: 23000/-209"},
    {.name = "AssignmentCastOfAColumnReadingTheTable", .catalog = kCastToPair,
     .statements = {"UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET p = b"}},
    {.name = "AssignmentCastOfALiteralReadingTheTable", .catalog = kCastToPair,
     .statements = {"UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET p = 7"}},
    // The re-typing's updates check the key; its rewrite does not.
    {.name = "MixedFullKeyInTheRetype", .catalog = kWithM + std::string(kMixedFullKey), .statements = Retype(),
     .oneByOne = "statement 1: 23000/-194"},
    // An index over a column neither sets, its predicate over both: one by
    // one every row enters it at the first update.
    {.name = "PartialUniqueOverBothSetColumns",
     .catalog = "ALTER TABLE vorn.box ADD g integer DEFAULT 0; "
                "CREATE UNIQUE INDEX lone ON vorn.box (g) WHERE a = 1 AND b <> 1;",
     .statements = {"UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET b = 1"},
     .oneByOne = "statement 1: 23000/-193"},
    // A question of the fold that fails, asked once a part ran: the batch
    // runs as written.
    {.name = "FailedQuestionRunsAsWritten",
     .statements = Then({"CREATE TABLE vorn.fresh (x integer)"}, kTwoUpdates), .versions = kUpdatedTwice,
     .administrator = "REVOKE SELECT ON pg_catalog.pg_depend FROM PUBLIC"},
    // The folded text names the column as the statements do.
    {.name = "RetypeToAReservedWordFolds", .catalog = kWithM, .statements = Retype("\"order\""),
     .versions = kRewritten},
    // Folded, the second update's bad value would be the first error.
    {.name = "NullIntoNotNullThenABadValue", .catalog = "ALTER TABLE vorn.box ALTER a SET NOT NULL;",
     .statements = {"UPDATE vorn.box SET a = NULL", "UPDATE vorn.box SET b = 'abc'"},
     .oneByOne = "statement 1: 23000/-195"},
    // Folding where it may and only there.
    // Between the updates every row is (1, 7); folded none would clash.
    {.name = "UniqueOverBothSetColumns",
     .catalog = "UPDATE vorn.box SET b = 7; CREATE UNIQUE INDEX pair ON vorn.box (a, b);",
     .statements = {"UPDATE vorn.box SET a = 1", "UPDATE vorn.box SET b = id"},
     .oneByOne = "statement 1: 23000/-193"},
    {.name = "TwoUpdatesOnALiveDatabaseRunAsWritten", .statements = kTwoUpdates, .database = Database::Live,
     .versions = kUpdatedTwice},
    {.name = "TwoUpdatesFold", .statements = kTwoUpdates, .versions = kUpdatedOnce},
    {.name = "RetypeFolds", .catalog = kWithM, .statements = Retype(), .versions = kRewritten},
};

// A positional insert counts the columns the table has when it runs.
const DecisionCase kPositionalInserts[] = {
    {.name = "InsertShortOfACreatedTable",
     .statements = {"CREATE TABLE vorn.fresh (a INTEGER, b VARCHAR(10), c INTEGER)",
                    "INSERT INTO vorn.fresh VALUES (1, 'x')"},
     .oneByOne = "statement 2: 21S01/-207"},
    {.name = "InsertShortOfAnAddedColumn",
     .statements = {"ALTER TABLE vorn.box ADD x INTEGER", "INSERT INTO vorn.box VALUES (4, 4, 4)"},
     .oneByOne = "statement 2: 21S01/-207"},
    {.name = "InsertShortOfANotNullColumn",
     .statements = {"CREATE TABLE vorn.fresh (a INTEGER, b INTEGER NOT NULL)", "INSERT INTO vorn.fresh VALUES (1)"},
     .oneByOne = "statement 2: 21S01/-207"},
    {.name = "InsertShortOfAGeneratedColumn",
     .statements = {"ALTER TABLE vorn.box ADD g INTEGER GENERATED ALWAYS AS (a + 1) STORED",
                    "INSERT INTO vorn.box VALUES (4, 4, 4)"},
     .oneByOne = "statement 2: 21S01/-207"},
    {.name = "InsertFittingACreatedTable",
     .statements = {"CREATE TABLE vorn.fresh (a INTEGER, b VARCHAR(10), c INTEGER)",
                    "INSERT INTO vorn.fresh VALUES (1, 'x', 2)"}},
    {.name = "InsertFittingAnAddedColumn",
     .statements = {"ALTER TABLE vorn.box ADD x INTEGER", "INSERT INTO vorn.box VALUES (4, 4, 4, 4)"}},
};
// clang-format on

// Each case on a thrown-away database and on a live one.
std::vector<DecisionCase> OnBoth(const std::vector<DecisionCase>& cases) {
  std::vector<DecisionCase> both;
  for (DecisionCase c : cases) {
    both.push_back(c);
    c.name += "OnALiveDatabase";
    c.database = Database::Live;
    both.push_back(c);
  }
  return both;
}

std::string NameOf(const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, BatchDecision, ::testing::ValuesIn(kCases), NameOf);
INSTANTIATE_TEST_SUITE_P(PositionalInserts, BatchDecision,
                         ::testing::ValuesIn(OnBoth({std::begin(kPositionalInserts), std::end(kPositionalInserts)})),
                         NameOf);

}  // namespace
