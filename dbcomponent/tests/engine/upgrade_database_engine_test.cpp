// UpgradeDatabase itself, with the product's tables, on the product
// database at a release served as on a server: the wizard's trial on the
// engine backup changes only the copy, and a step that is not built yet
// fails the upgrade openly.
#include <gtest/gtest.h>

#include <string>

#include "database_snapshot.h"
#include "maintenance_fixture.h"
#include "message_buffer.h"
#include "schemora.h"

namespace {

using schemora_test::DatabaseSnapshot;
using schemora_test::kCopyFile;
using schemora_test::TakeSnapshot;
using schemora_test::Unchanged;

// The faults the repair pass meets on servers, one for each kind of fix-up.
const svtest::ReleaseOptions kFaulty{0, {"admin-at-40", "media-type-0", "default-lang-missing", "orphan-rows"}};

constexpr const char* kRepaired =
    "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11) = 1024 "
    "AND NOT EXISTS (SELECT 1 FROM vorn.vxmmapp WHERE mediatype = 0) "
    "AND NOT EXISTS (SELECT 1 FROM vorn.vxasdn WHERE coalesce(defaultlang, 0) < 1) "
    "AND NOT EXISTS (SELECT 1 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser))";

class TrialUpgrade : public schemora_test::MaintenanceFixture {
 protected:
  TrialUpgrade() : MaintenanceFixture("04.04.04.02", kFaulty) {}
  char text[schemora::kMessageBufferSize] = "the caller's text";
};

TEST_F(TrialUpgrade, OnTheEngineBackupChangesOnlyTheCopy) {
  SetInstalledRelease("04.04.04.02");  // the target: the fix-ups and the commit, no step
  DatabaseSnapshot liveBefore = TakeSnapshot(live);
  ASSERT_NE(engine.Value(live, kRepaired).value_or("?"), "t");

  ASSERT_EQ(BackupDatabaseFileA(), 0);
  const std::string copy = DatabaseOf(kCopyFile);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(UpgradeDatabase(text, 0, 1), 0) << text;
  EXPECT_EQ(std::string(text), "ERROR: Failed to commit All upgrade changes ****")
      << "a release outside the success list";
  EXPECT_EQ(engine.Value(copy, kRepaired).value_or("?"), "t") << "the copy is repaired";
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

TEST_F(LiveUpgrade, AStepNotBuiltYetFailsTheUpgradeOpenly) {
  SetInstalledRelease("03.03.06.02");
  EXPECT_EQ(UpgradeDatabase(text, 0, 0), 2);
  EXPECT_EQ(std::string(text), "ERROR: UpgradeSchemaFrom031012 is not built yet");
  EXPECT_TRUE(Logged("==> DatabaseUpgrade", "ERROR: UpgradeSchemaFrom031012 is not built yet"));
  EXPECT_FALSE(Logged("==> DatabaseUpgrade", "******** Database has been upgraded successfully ********"));
}

}  // namespace
