// The schema steps of ladder groups 2 to 18 on the product databases of
// their releases: each step takes every baseline of its group to the next
// group's first baseline (the target after the last step), fingerprint for
// fingerprint, and a second run changes nothing; the edge cases of their
// documentation; the observer's report of the guard outcomes the baselines,
// the edge cases and the fault overlays reach, with the reason for each one
// none reaches; and the whole ladder from every release of the ladder to
// the target, through the upgrade's own tables and through UpgradeDatabase.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classlib/odbc_connection.h"
#include "database_snapshot.h"
#include "guard_observer.h"
#include "maintenance_fixture.h"
#include "message_buffer.h"
#include "owner_connection.h"
#include "release_database.h"
#include "release_ledger.h"
#include "schema_steps.h"
#include "schemora.h"
#include "side_by_side.h"
#include "step_runner.h"
#include "upgrade_ladder.h"

namespace {

using namespace schemora;
using schemora_test::GuardObserver;
using schemora_test::Unreachable;

constexpr const char* kTarget = "04.04.04.02";
constexpr GuardOutcome kHolds = GuardOutcome::Holds;
constexpr GuardOutcome kNot = GuardOutcome::DoesNotHold;

// ------------------------------------------------------------ the reasons no run reaches an outcome

constexpr const char* kJustDropped = "the item before it has just dropped what it probes";
constexpr const char* kInstallMade = "every release of the ladder has it (the install made it)";
constexpr const char* kGroupOneMade = "every release from 03.10.12.00 on has it (group 1's step or the install made it)";

// clang-format off
constexpr Unreachable kUnreached031012[] = {
    {{2, 0, kNot}, kInstallMade},
    {{3, 0, kNot}, kJustDropped},
    {{4, 0, kNot}, kGroupOneMade},
    {{5, 0, kNot}, kGroupOneMade},
};
constexpr Unreachable kUnreached031100[] = {
    {{1, 0, kNot}, "every release from 03.10.12.00 on has the directory-sync administrator (number 010101)"},
    {{2, 0, kNot}, kGroupOneMade},
    {{2, 1, kNot}, "every release from 03.10.12.00 on has the mailbox-number maps 1 and 9"},
    {{3, 0, kNot}, kGroupOneMade},
};
constexpr Unreachable kUnreached031204[] = {
    {{1, 0, kNot}, kGroupOneMade},
    {{2, 0, kNot}, kGroupOneMade},
};
constexpr Unreachable kUnreached040102[] = {
    {{2, 0, kHolds}, "every release from 02.50.06.14 on has the delivery settings' SSLRequired"},
};
constexpr Unreachable kUnreached040105[] = {
    {{1, 0, kNot}, kInstallMade},
    {{2, 0, kNot}, kJustDropped},
};
constexpr Unreachable kUnreached040106[] = {
    {{2, 0, kNot}, "every release from 03.10.12.00 on has the given-name maps 2 and 10"},
    {{3, 0, kNot}, "every release from 03.10.12.00 on has the given-name maps 2 and 10"},
    {{6, 0, kHolds}, "the directory-sync tables are made with an index of that name (on SchemaProfID), which the "
                     "probe by name finds: stored databases carry the clash"},
};
constexpr Unreachable kUnreached040109[] = {
    {{1, 0, kNot}, kInstallMade},
};
constexpr Unreachable kUnreached040200[] = {
    {{1, 0, kNot}, kInstallMade},
};
constexpr Unreachable kUnreached040201[] = {
    {{1, 0, kNot}, kInstallMade},
    {{2, 0, kNot}, kInstallMade},
    {{3, 0, kNot}, kInstallMade},
    {{4, 0, kNot}, kJustDropped},
    {{5, 0, kNot}, kJustDropped},
    {{6, 0, kNot}, kJustDropped},
};
constexpr Unreachable kUnreached040204[] = {
    {{1, 0, kNot}, kInstallMade},
    {{2, 0, kNot}, kJustDropped},
    {{14, 0, kNot}, kJustDropped},
};
constexpr Unreachable kUnreached040300[] = {
    {{1, 0, kNot}, kInstallMade},
    {{2, 0, kNot}, kInstallMade},
    {{3, 0, kNot}, kInstallMade},
    {{4, 0, kNot}, kInstallMade},
    {{5, 0, kNot}, kInstallMade},
};
constexpr Unreachable kUnreached040301[] = {
    {{3, 0, kNot}, kInstallMade},
};
constexpr Unreachable kUnreached040308[] = {
    {{1, 0, kNot}, kInstallMade},
    {{3, 0, kNot}, kJustDropped},
};
// clang-format on

// ------------------------------------------------------------ the steps and their groups

struct StepCase {
  const StepTable& step;
  std::vector<const char*> releases;  // the group's releases that have a baseline of their own
  const char* next;                   // the first release of the next group, or the target
  std::span<const Unreachable> unreachable;
};

// An edge case of a step's documentation: the step on a baseline changed
// first (on the engine's own session), and what holds after it.
struct EdgeRun {
  const StepTable& step;
  const char* release;
  const char* what;
  const char* setup;
  const char* after;   // gives "t"
  bool stays = false;  // it held before the step too: the step leaves it
};

// clang-format off
const StepCase kPart0310To0401[] = {
    {kUpgradeSchemaFrom031012, {"03.10.12.00"}, "03.11.00.00", kUnreached031012},
    {kUpgradeSchemaFrom031100, {"03.11.00.00"}, "03.12.04.00", kUnreached031100},
    {kUpgradeSchemaFrom031204, {"03.12.04.00"}, "04.00.00.00", kUnreached031204},
    {kUpgradeSchemaFrom040000, {"04.00.00.00"}, "04.01.02.00", {}},
    {kUpgradeSchemaFrom040102, {"04.01.02.00"}, "04.01.05.00", kUnreached040102},
    {kUpgradeSchemaFrom040105, {"04.01.05.00"}, "04.01.06.00", kUnreached040105},
};
const EdgeRun kEdges0310To0401[] = {
    {kUpgradeSchemaFrom031012, "03.10.12.00", "holidays: the counter takes the last holiday id",
     "INSERT INTO vorn.qmholidays (custid, holidayid) VALUES (1, 3), (1, 7)",
     "SELECT counter = 7 FROM vorn.qmcounter WHERE counterid = 48"},
    {kUpgradeSchemaFrom040105, "04.01.05.00", "codes no plan uses go, the others stay",
     "UPDATE vorn.qmmsglocation SET dialplan = 1 WHERE location = 1; "
     "INSERT INTO vorn.qmcodes VALUES (1, '77', 1, ''), (1, '88', 2, ''), (1, '99', 4, '')",
     "SELECT string_agg(location || ':' || code, ' ' ORDER BY location, code) = '1:88 1:99 2:0 2:2 2:555 "
     "2:sonavault.local' FROM vorn.qmcodes"},
    {kUpgradeSchemaFrom040105, "04.01.05.00", "no location of plan 0 or 2: the ESN access codes stay",
     "UPDATE vorn.qmmsglocation SET dialplan = 3, esn_accesscode1 = '4' WHERE location = 1",
     "SELECT esn_accesscode1 = '4' FROM vorn.qmmsglocation WHERE location = 1", true},
};

const StepCase kPart0401To0402[] = {
    {kUpgradeSchemaFrom040106, {"04.01.06.00"}, "04.01.07.00", kUnreached040106},
    {kUpgradeSchemaFrom040107, {"04.01.07.00"}, "04.01.09.00", {}},
    {kUpgradeSchemaFrom040109, {"04.01.09.00"}, "04.02.00.00", kUnreached040109},
    {kUpgradeSchemaFrom040200, {"04.02.00.00"}, "04.02.01.00", kUnreached040200},
    {kUpgradeSchemaFrom040201, {"04.02.01.00"}, "04.02.04.00", kUnreached040201},
};
const EdgeRun kEdges0401To0402[] = {
    {kUpgradeSchemaFrom040109, "04.01.09.00", "the event log's rows all go",
     "INSERT INTO vorn.vxeventlog (eventid, mailboxid) VALUES (901, 0), (902, 13)",
     "SELECT count(*) = 0 FROM vorn.vxeventlog"},
};

const StepCase kPart0402To0404[] = {
    {kUpgradeSchemaFrom040204, {"04.02.04.00", "04.02.05.00", "04.02.06.00"}, "04.03.00.00", kUnreached040204},
    {kUpgradeSchemaFrom040300, {"04.03.00.00"}, "04.03.01.00", kUnreached040300},
    {kUpgradeSchemaFrom040301, {"04.03.01.00"}, "04.03.02.00", kUnreached040301},
    {kUpgradeSchemaFrom040302, {"04.03.02.00"}, "04.03.08.00", {}},
    {kUpgradeSchemaFrom040308, {"04.03.08.00", "04.03.10.00"}, "04.04.00.00", kUnreached040308},
    {kUpgradeSchemaFrom040400, {"04.04.00.00", "04.04.01.00", "04.04.02.00", "04.04.03.00", "04.04.04.00"},
     kTarget, {}},
};
const EdgeRun kEdges0402To0404[] = {
    {kUpgradeSchemaFrom040204, "04.02.04.00", "a profile's middle-name map goes, its other maps stay",
     "INSERT INTO vorn.qmdirsyncschemaprof (schemaprofid, sourcesrvid, destsrvid, descriptivename) "
     "VALUES (1, 0, 0, 'profile'); "
     "INSERT INTO vorn.qmdirsyncschemamap (schemamapid, schemaprofid, destattrib) "
     "VALUES (1, 1, 'MiddleName'), (2, 1, 'GivenName')",
     "SELECT string_agg(destattrib, ' ') = 'GivenName' FROM vorn.qmdirsyncschemamap"},
    {kUpgradeSchemaFrom040204, "04.02.04.00", "without server types 4 and 5 none is inserted",
     "DELETE FROM vorn.qmdirsyncservertype WHERE typeid IN (4, 5)",
     "SELECT NOT EXISTS (SELECT 1 FROM vorn.qmdirsyncservertype WHERE typeid IN (4, 5))", true},
    {kUpgradeSchemaFrom040300, "04.03.00.00", "codes without a primary key: widened, and the key added",
     "CALL svcompat.sa_drop_primary_key('vorn.qmcodes')",
     "SELECT (SELECT string_agg(cname, ' ' ORDER BY colno) FROM sys.syscolumns "
     "        WHERE tname = 'QMCodes' AND in_primary_key = 'Y') = 'location code type' "
     "AND (SELECT length FROM sys.syscolumns WHERE tname = 'QMCodes' AND cname = 'Code') = 40"},
    {kUpgradeSchemaFrom040400, "04.04.00.00", "no mailbox user: the mailbox counter stays",
     "TRUNCATE vorn.qmmboxuser CASCADE",
     "SELECT counter = 12 FROM vorn.qmcounter WHERE counterid = 3", true},
};
// clang-format on

// ------------------------------------------------------------ the fixture

class SchemaSteps : public ::testing::Test {
 protected:
  int Step(const StepTable& step, const svtest::TestDatabase& db, short continueOnError = 0,
           StepTrace* trace = nullptr) {
    auto connection = schemora_test::OwnerConnection(db);
    return RunStep(step, *connection, message, continueOnError, trace);
  }

  // The whole upgrade on the connection, as UpgradeDatabase runs it: the
  // fix-ups for the release, then the steps from its group on.
  int Ladder(const svtest::TestDatabase& db, const std::string& release) {
    auto connection = schemora_test::OwnerConnection(db);
    int lastFailure = 0;
    if (RunDataFixUps(DataFixUpOrder(), release, *connection, message, 0, lastFailure))
      RunSchemaSteps(UpgradeVersionLadder(), release, *connection, message, 0, lastFailure);
    return lastFailure;
  }

  // A step from each baseline of its group, again on what it made, and on
  // the next group's baseline, which has all it makes; then its edge cases;
  // its observer then knows every outcome but the unreachable ones.
  void RunStepCase(const StepCase& c, std::span<const EdgeRun> edges) {
    GuardObserver observer(c.step, c.unreachable);
    for (const char* release : c.releases) {
      SCOPED_TRACE(std::string(c.step.Name()) + " from " + release);
      svtest::ReleaseDatabase db(machine, release);
      StepTrace first, second;
      EXPECT_EQ(Step(c.step, db, 0, &first), 0) << message.Text();
      EXPECT_TRUE(svtest::SameCatalog(db.Name(), svtest::ReleaseImage(c.next)));
      svtest::DatabaseSnapshot upgraded = svtest::SnapshotOf(db.Name());
      EXPECT_EQ(Step(c.step, db, 0, &second), 0) << message.Text();
      EXPECT_TRUE(svtest::Unchanged(upgraded, db.Name())) << "the second run";
      observer.Add(release, first);
      observer.Add(std::string(release) + " run again", second);
    }
    {
      SCOPED_TRACE(std::string(c.step.Name()) + " on " + c.next);
      svtest::ReleaseDatabase done(machine, c.next);
      StepTrace trace;
      EXPECT_EQ(Step(c.step, done, 0, &trace), 0) << message.Text();
      EXPECT_TRUE(svtest::SameCatalog(done.Name(), svtest::ReleaseImage(c.next))) << "it has every change already";
      observer.Add(std::string("the next baseline ") + c.next, trace);
    }
    for (const EdgeRun& e : edges) {
      if (&e.step != &c.step) continue;
      SCOPED_TRACE(std::string(e.step.Name()) + " on " + e.release + ": " + e.what);
      svtest::ReleaseDatabase db(machine, e.release);
      db.Exec(e.setup);
      ASSERT_EQ(db.Value(e.after).value_or("?") == "t", e.stays) << "what the step changes, or leaves";
      StepTrace trace;
      EXPECT_EQ(Step(e.step, db, 0, &trace), 0) << message.Text();
      EXPECT_EQ(db.Value(e.after).value_or("?"), "t");
      observer.Add(e.what, trace);
    }
    EXPECT_TRUE(observer.Unreached() == observer.Expected()) << observer.Report();
    EXPECT_FALSE(observer.Reached(GuardOutcome::Skipped)) << observer.Report();
    std::cout << observer.Report();
  }

  svtest::TestMachine machine;
  char text[kMessageBufferSize] = {};
  MessageBuffer message{text};
};

// The steps of the releases 03.10 to 04.04, each a case of its own (each
// with the edge cases of its documentation).
struct PartOfTheLadder {
  std::span<const StepCase> cases;
  std::span<const EdgeRun> edges;
};
const PartOfTheLadder kParts[] = {
    {kPart0310To0401, kEdges0310To0401},
    {kPart0401To0402, kEdges0401To0402},
    {kPart0402To0404, kEdges0402To0404},
};

struct StepOfAPart {
  const StepCase* step;
  std::span<const EdgeRun> edges;
};

std::vector<StepOfAPart> StepsOfTheParts() {
  std::vector<StepOfAPart> steps;
  for (const PartOfTheLadder& part : kParts)
    for (const StepCase& c : part.cases) steps.push_back({&c, part.edges});
  return steps;
}

class EachStep : public SchemaSteps, public ::testing::WithParamInterface<StepOfAPart> {};

TEST_P(EachStep, FromEveryBaselineOfItsGroupGivesTheNextGroupsBaselineAndReachesEveryReachableOutcome) {
  RunStepCase(*GetParam().step, GetParam().edges);
}

INSTANTIATE_TEST_SUITE_P(OfTheReleases0310To0404, EachStep, ::testing::ValuesIn(StepsOfTheParts()),
                         [](const ::testing::TestParamInfo<StepOfAPart>& info) {
                           return std::string(info.param.step->step.Name());
                         });

// Two classes of service that share all 70 properties: the index cannot be
// made; the step answers the failure (continueOnError or not, it is the
// last statement) and the index is missing.
TEST_F(SchemaSteps, TwoEqualClassesOfServiceLeaveTheStepFailedAndTheIndexMissing) {
  const char* missing = "SELECT count(*) = 0 FROM sys.sysindex WHERE index_name = 'COSProperty'";
  for (short continueOnError : {0, 1}) {
    SCOPED_TRACE(continueOnError);
    svtest::ReleaseDatabase db(machine, "04.02.05.00", {0, {"equal-cos"}});
    auto connection = schemora_test::OwnerConnection(db);
    StepTrace trace;
    EXPECT_EQ(RunStep(kUpgradeSchemaFrom040204, *connection, message, continueOnError, &trace), -1);
    EXPECT_EQ(message.Text(), "ERROR: Failed to CREATE UNIQUE INDEX COSProperty ON vorn.QMCOS");
    EXPECT_EQ(connection->IsOpen(), continueOnError != 0) << "closed when the step stops";
    EXPECT_EQ(db.Value(missing), "t");
    ASSERT_FALSE(trace.items.empty());
    EXPECT_EQ(trace.items.back().item, 14);
  }
}

// ------------------------------------------------------------ the whole ladder

// From every release of the ladder the upgrade ends at the target,
// and run again changes nothing. Releases that share a baseline share its
// database: they differ only in the release the service record names,
// which the upgrade does not read (it is given the release). The releases
// climb side by side, each on a machine and a database of its own; the
// ladder is cut into slices of consecutive releases, each a case (and a
// CTest test) of its own, so that no one test holds the whole climb.
constexpr int kLadderSlices = 4;

class TheLadder : public SchemaSteps, public ::testing::WithParamInterface<int> {};

TEST_P(TheLadder, FromEveryReleaseOfTheSliceEndsAtTheTargetAndASecondRunChangesNothing) {
  svtool::ReleaseLedger ledger;
  std::string error;
  ASSERT_TRUE(svtool::ReleaseLedger::Read(svtool::SourceSchemaFolder(), &ledger, &error)) << error;
  std::map<std::string, std::string> firstOf;  // baseline file -> the first release it serves
  std::vector<std::pair<std::string, std::string>> climbs;  // release, the release of its database
  for (const svtool::LadderRelease& r : ledger.Releases()) {
    if (r.group == 0) continue;  // the target itself
    firstOf.emplace(r.baseline, r.release);
    climbs.emplace_back(r.release, firstOf.at(r.baseline));
  }
  ASSERT_EQ(climbs.size(), 52u) << "every release of the 18 groups";
  const std::size_t slice = static_cast<std::size_t>(GetParam());
  const std::size_t from = climbs.size() * slice / kLadderSlices, to = climbs.size() * (slice + 1) / kLadderSlices;
  svtest::TestEngine::Get().Attach(machine);
  const svcatalog::Fingerprint target = svtest::CatalogFingerprint(svtest::ReleaseImage(kTarget));
  // The slice's images first: a part that built its own would hold a
  // session for each image of the chain below it, and parts side by side
  // would wait on each other's chains, which are built in order anyway.
  for (std::size_t i = from; i < to; ++i) svtest::ReleaseImage(climbs[i].second);
  std::vector<svtest::Part> parts;
  for (std::size_t i = from; i < to; ++i)
    parts.push_back({climbs[i].first, [this, &target, release = climbs[i].first, baseline = climbs[i].second] {
      svtest::TestMachine own;
      svtest::ReleaseDatabase db(own, baseline);
      EXPECT_EQ(Ladder(db, release), 0) << message.Text();
      svtest::DatabaseSnapshot upgraded = svtest::SnapshotOf(db.Name());
      auto differences = svcatalog::Compare(upgraded.catalog, target);
      EXPECT_TRUE(differences.empty()) << svcatalog::Describe(differences, db.Name(), kTarget);
      EXPECT_EQ(Ladder(db, release), 0) << message.Text();
      EXPECT_TRUE(svtest::Unchanged(upgraded, db.Name())) << "the second run";
    }});
  ASSERT_FALSE(parts.empty());
  svtest::RunSideBySide(parts);
}

INSTANTIATE_TEST_SUITE_P(Slices, TheLadder, ::testing::Range(0, kLadderSlices));

class UpgradeToTheTarget : public schemora_test::MaintenanceFixture {
 protected:
  UpgradeToTheTarget() : MaintenanceFixture("03.10.12.00") { AddSysopsDataSource(); }
  char text[kMessageBufferSize] = "the caller's text";
};

TEST_F(UpgradeToTheTarget, TheInstallsUpgradeOfTheLiveDatabaseEndsAtTheTargetWithTheSuccessText) {
  SetInstalledRelease("03.10.12.00");
  EXPECT_EQ(UpgradeDatabase(text, 0, 0), 0) << text;
  EXPECT_EQ(std::string(text), "******** Database has been upgraded successfully ********");
  EXPECT_TRUE(svtest::SameCatalog(live, svtest::ReleaseImage(kTarget)));
}

}  // namespace
