// The delete exports on a machine without an engine: each file goes through
// "cmd.exe /c del", and a delete fails only when its file is still there.
#include "file_deletions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "schemora.h"
#include "test_machine.h"
#include "win/files.h"
#include "win/text.h"

namespace {

// Fixture over one test machine; Logged and ReadOnly act on that machine's install log and files,
// so each test sees only what its own calls left.
class FileDeletions : public ::testing::Test {
 protected:
  // True when any install log line holds the text between "| ==> DatabaseDelete | " and " ||
  // DESIGNER"; the whole log is reread on each call, so an entry from an earlier call in the same
  // test also matches.
  bool Logged(const std::string& text) const {
    auto lines = machine.InstallLogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("| ==> DatabaseDelete | " + text + " || DESIGNER") != std::string::npos;
    });
  }
  // The path goes from UTF-8 to UTF-16 before the wide call; a failed attribute set records a
  // fatal failure and returns from this helper only.
  void ReadOnly(const std::string& path) const {
    std::u16string wide = win::FromUtf8(path);
    ASSERT_TRUE(win::SetFileAttributesW(wide.c_str(), win::FILE_ATTRIBUTE_READONLY));
  }

  svtest::TestMachine machine;
};

TEST_F(FileDeletions, EachExportRemovesItsFileAndSaysSo) {
  // One export under test: the function to call, the file it must remove, the text its success
  // leaves in the last log line, and its exact stdout banner.
  struct Case {
    int (*run)();
    const char* path;
    const char* line;
    const char* banner;
  };
  const Case cases[] = {
      {DeleteBackupDBFile, "D:\\Orvane\\backup\\Backupvorndat1.db",
       "I || ==> DatabaseDelete | DeleteBackupDBFile===> Successfully deleted the Backup DB file",
       "\n ********** Deleting the backup Database is done successfully ***********\n"},
      {DeleteDBLogFile, "D:\\Orvane\\database\\vornlog1.log",
       "I || ==> DatabaseDelete | DeleteDBLogFile===> Successfully deleted the DB Log file",
       "\n ********** Deleting the DB Log File is done successfully ***********\n\n"},
      {DeletedbValidlogFile, "D:\\orvane\\database\\dbvalidate.log",
       "I || ==> DatabaseDelete | DeletedbValidlogFile===> Successfully deleted the dbvalidate log file",
       "\n ********** Deleting the dbvalidate log File is done successfully ***********\n\n"},
  };
  // Each case writes a one-byte file, deletes it, then deletes again with the file already gone;
  // both calls must return 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    machine.WriteFile(c.path, "x");
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.banner);
    EXPECT_FALSE(machine.Exists(c.path));
    auto lines = machine.InstallLogLines();
    ASSERT_FALSE(lines.empty());
    // The success entry must be the newest line, so this also checks that nothing is logged after
    // it.
    EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
    // Already gone counts as deleted.
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.run(), 0);
    // The rerun's output is captured only to keep it off the test's stdout; its banner is not
    // checked.
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(FileDeletions, AFileThatStaysFailsTheDelete) {
  // The logs are made writable first; the plain copy is not, so a read-only
  // copy stays, and that is a failure.
  machine.WriteFile("D:\\Orvane\\database\\vornlog1.log", "x");
  ReadOnly("D:\\Orvane\\database\\vornlog1.log");
  // One capture spans both calls, so the expected text holds the log file's banner alone.
  testing::internal::CaptureStdout();
  EXPECT_EQ(DeleteDBLogFile(), 0);
  EXPECT_FALSE(machine.Exists("D:\\Orvane\\database\\vornlog1.log"));

  machine.WriteFile("D:\\Orvane\\backup\\Backupvorndat1.db", "x");
  ReadOnly("D:\\Orvane\\backup\\Backupvorndat1.db");
  EXPECT_EQ(DeleteBackupDBFile(), SCHEMORA_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n ********** Deleting the DB Log File is done successfully ***********\n\n")
      << "no banner for a failure";
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\backup\\Backupvorndat1.db"));
  // The failure entry carries the delete's return code as text, so the log names the code a
  // failing delete returns.
  EXPECT_TRUE(Logged("DeleteBackupDBFile===> Failed to delete the Backup DB file, rc=2"));
}

// The first call must fail with both backup files still in place; once the tool exists, the same
// call deletes both files and logs both successes.
TEST_F(FileDeletions, TheTrialsCleanUpNeedsItsDataSourceTool) {
  machine.WriteFile("D:\\Orvane\\backup\\vorndat1.db", "x");
  machine.WriteFile("D:\\Orvane\\backup\\vornlog1.log", "x");
  // No dbdsn: nothing is deleted.
  EXPECT_EQ(DeleteDSNandBackupFiles(), SCHEMORA_FAILED);
  EXPECT_TRUE(Logged("DeleteDSNandBackupFiles===> Failed to Delete the new ODBC data source"));
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\backup\\vorndat1.db"));
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\backup\\vornlog1.log"));

  machine.WriteFile("D:\\SQLANY\\win32\\dbdsn.exe", "#!sv @bin/dbdsn\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(DeleteDSNandBackupFiles(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // The output is searched rather than compared whole, so other text around these two banners does
  // not fail the test.
  EXPECT_NE(out.find("Deleting the DB Log File is done successfully"), std::string::npos) << out;
  EXPECT_NE(out.find("Deleting the backup DB File is done successfully"), std::string::npos) << out;
  EXPECT_FALSE(machine.Exists("D:\\Orvane\\backup\\vorndat1.db"));
  EXPECT_FALSE(machine.Exists("D:\\Orvane\\backup\\vornlog1.log"));
  EXPECT_TRUE(Logged("DeleteDSNandBackupFiles===> Successfully deleted the new ODBC data source"));
  EXPECT_TRUE(Logged("DeleteDSNandBackupFiles===> Successfully deleted the backup DB file"));
}

}  // namespace
