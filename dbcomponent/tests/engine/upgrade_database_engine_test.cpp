// UpgradeDatabase itself, with the product's tables, on the product
// database at a release served as on a server: the wizard's trial on the
// engine backup changes only the copy, and the live upgrade of the oldest
// group ends at the target.
#include <gtest/gtest.h>

#include <string>

#include "database_snapshot.h"
#include "maintenance_fixture.h"
#include "message_buffer.h"
#include "release_database.h"
#include "schemora.h"

namespace {

using schemora_test::DatabaseSnapshot;
using schemora_test::kCopyFile;
using schemora_test::TakeSnapshot;
using schemora_test::Unchanged;

using schemora_test::kServerFaults;
using schemora_test::kServerFaultsMended;

class TrialUpgrade : public schemora_test::MaintenanceFixture {
 protected:
  TrialUpgrade() : MaintenanceFixture("04.04.04.02", kServerFaults) {}
  char text[schemora::kMessageBufferSize] = "the caller's text";
};

TEST_F(TrialUpgrade, OnTheEngineBackupChangesOnlyTheCopy) {
  SetInstalledRelease("04.04.04.02");  // the target: the fix-ups and the commit, no step
  DatabaseSnapshot liveBefore = TakeSnapshot(live);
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

}  // namespace
