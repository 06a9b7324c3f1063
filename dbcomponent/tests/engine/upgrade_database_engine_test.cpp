// UpgradeDatabase itself, with the product's tables, on the product
// database at a release served as on a server: the wizard's trial on the
// engine backup changes only the copy, the live upgrade of the oldest group
// ends at the target, sending its statements one at a time, and a trial
// fails where the live upgrade fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database_snapshot.h"
#include "maintenance_fixture.h"
#include "message_buffer.h"
#include "release_database.h"
#include "schemora.h"

namespace {

using svtest::DatabaseSnapshot;
using schemora_test::kCopyFile;
using svtest::SnapshotOf;
using svtest::Unchanged;

using schemora_test::kServerFaults;
using schemora_test::kServerFaultsMended;

class TrialUpgrade : public schemora_test::MaintenanceFixture {
 protected:
  TrialUpgrade() : MaintenanceFixture("04.04.04.02", kServerFaults) {}
  char text[schemora::kMessageBufferSize] = "the caller's text";
};

TEST_F(TrialUpgrade, OnTheEngineBackupChangesOnlyTheCopy) {
  SetInstalledRelease("04.04.04.02");  // the target: the fix-ups and the commit, no step
  DatabaseSnapshot liveBefore = SnapshotOf(live);
  ASSERT_NE(engine.Value(live, kServerFaultsMended).value_or("?"), "t");

  ASSERT_EQ(BackupDatabaseFileA(), 0);
  const std::string copy = DatabaseOf(kCopyFile);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(UpgradeDatabase(text, 0, 1), 0) << text;
  EXPECT_EQ(std::string(text), "ERROR: Failed to commit All upgrade changes ****")
      << "a release outside the success list";
  EXPECT_EQ(engine.Value(copy, kServerFaultsMended).value_or("?"), "t") << "the copy is repaired";
  EXPECT_TRUE(Unchanged(liveBefore, live)) << "the live database is not touched";
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "******** Performing the Upgrade on backup Database  ********"));

  EXPECT_EQ(DeleteDSNandBackupFiles(), 0);
  EXPECT_TRUE(Unchanged(liveBefore, live));
}

class LiveUpgrade : public schemora_test::MaintenanceFixture {
 protected:
  LiveUpgrade() : MaintenanceFixture("03.03.06.02") { AddSysopsDataSource(); }
  char text[schemora::kMessageBufferSize] = "the caller's text";
};

// The oldest group's upgrade runs every step of the ladder on the live
// database and ends at the target with the success text.
TEST_F(LiveUpgrade, TheOldestGroupsDatabaseEndsAtTheTargetWithTheSuccessText) {
  SetInstalledRelease("03.03.06.02");
  EXPECT_EQ(UpgradeDatabase(text, 0, 0), 0) << text;
  EXPECT_EQ(std::string(text), "******** Database has been upgraded successfully ********");
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "******** Database has been upgraded successfully ********"));
  EXPECT_TRUE(svtest::SameCatalog(live, svtest::ReleaseImage("04.04.04.02")));
}

// On the live database the upgrade hands the engine its statements one at
// a time, each committed on its own, as only the trial's copy takes them in
// batches: a statement trigger on vorn.QMCOS, which the oldest step updates
// column by column, logs the transaction of every update.
TEST_F(LiveUpgrade, SendsEveryStatementAlone) {
  SetInstalledRelease("03.03.06.02");
  engine.Exec(live, "CREATE TABLE vorn.probe_txids (txid bigint); GRANT INSERT ON vorn.probe_txids TO PUBLIC;"
                    "CREATE FUNCTION vorn.probe_txid() RETURNS trigger LANGUAGE plpgsql AS "
                    "$$BEGIN INSERT INTO vorn.probe_txids VALUES (txid_current()); RETURN NULL; END$$;"
                    "CREATE TRIGGER probe_txid AFTER UPDATE ON vorn.QMCOS FOR EACH STATEMENT "
                    "EXECUTE FUNCTION vorn.probe_txid()");
  EXPECT_EQ(UpgradeDatabase(text, 0, 0), 0) << text;
  const int updates = std::stoi(engine.Value(live, "SELECT count(*) FROM vorn.probe_txids").value_or("0"));
  EXPECT_GT(updates, 1) << "the upgrade updates vorn.QMCOS statement by statement";
  EXPECT_EQ(engine.Value(live, "SELECT count(DISTINCT txid) FROM vorn.probe_txids").value_or("0"),
            std::to_string(updates))
      << "statements of the upgrade shared a transaction:\n"
      << engine.Text(live, "SELECT txid, count(*) FROM vorn.probe_txids GROUP BY txid ORDER BY txid");
}

// An index over two of the columns that the oldest step's first updates
// set, which the rows between those updates break (the first alone divides
// by zero): the trial on the copy, which the engine may run faster, fails
// where the live upgrade fails, with the same answer, buffer and log lines.
TEST_F(LiveUpgrade, ATrialOnTheCopyFailsWhereTheUpgradeFails) {
  SetInstalledRelease("03.03.06.02");
  engine.Exec(live, "UPDATE vorn.QMCOS SET LotusNotesAgent = 1, BlockVoiceForward = 1;"
                    "CREATE INDEX probe_expr ON vorn.QMCOS ((1 / (LotusNotesAgent - BlockVoiceForward + 1)))");
  // The lines of a run after its banner, without their times, less the
  // copy's own set-up (kitwright writing its link).
  auto run = [&](short onBackupCopy, char* buffer, std::string* log) {
    const std::size_t from = machine.InstallLogLines().size();
    const int answer = UpgradeDatabase(buffer, 0, onBackupCopy);
    const std::vector<std::string> lines = machine.InstallLogLines();
    bool banner = false;
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::string line = lines[i].substr(std::min(lines[i].size(), lines[i].find(" | ")));
      if (banner && line.find("|| kitwright |") == std::string::npos) *log += line + "\n";
      banner = banner || line.find("******** Performing the Upgrade on") != std::string::npos;
    }
    return answer;
  };
  ASSERT_EQ(BackupDatabaseFileA(), 0);
  EXPECT_EQ(engine.Value(DatabaseOf(kCopyFile), "SELECT current_setting('sqlany.throw_away', true)"), "on")
      << "the copy is one the engine may run faster";
  char trial[schemora::kMessageBufferSize] = "";
  std::string trialLog, upgradeLog;
  const int trialAnswer = run(1, trial, &trialLog);
  EXPECT_EQ(DeleteDSNandBackupFiles(), 0);
  const int upgradeAnswer = run(0, text, &upgradeLog);
  EXPECT_EQ(upgradeAnswer, -1);
  EXPECT_EQ(std::string(text), "ERROR: Failed to UPDATE vorn.QMCOS SET LotusNotesAgent = 0");
  EXPECT_EQ(trialAnswer, upgradeAnswer);
  EXPECT_EQ(std::string(trial), std::string(text));
  EXPECT_FALSE(upgradeLog.empty());
  EXPECT_EQ(trialLog, upgradeLog);
}

}  // namespace
