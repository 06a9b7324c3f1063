// The maintenance exports against the real engine on a test machine, as the
// wizard's data validity check and the install call them.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <optional>

#include "../../../standin/sqlany/tests/odbc_session.h"
#include "admin_session.h"
#include "cluster_copy.h"
#include "engine_tools.h"
#include "maintenance_fixture.h"
#include "schemora.h"
#include "win/files.h"
#include "win/registry.h"

namespace {

using schemora_test::kCopyFile;
using schemora_test::kCopyLog;
using schemora_test::kLiveFile;
using schemora_test::kLiveLog;
using schemora_test::kReport;
using schemora_test::MaintenanceFixture;
using sqlany_test::OdbcSession;

constexpr const char* kBackupTag = "==> DatabaseBackup";
constexpr const char* kDeleteTag = "==> DatabaseDelete";
constexpr const char* kValidateTag = "==> DatabaseValidate";

bool UpgradeDsnExists() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ODBC\\ODBC.INI\\UpgradeDSN", 0, win::KEY_READ, &key) != 0)
    return false;
  win::RegCloseKey(key);
  return true;
}

class Maintenance : public MaintenanceFixture {
 protected:
  void SetUp() override {
    engine.Exec(live,
                "CREATE TABLE vorn.voice (id int PRIMARY KEY, box text NOT NULL);"
                "INSERT INTO vorn.voice VALUES (1, 'live')");
  }
  // The upgrade trial's data source over the copy, as the upgrade makes it.
  void MakeUpgradeDsn() {
    ASSERT_EQ(schemora::RunEngineCommand(schemora::EngineCommand::DbdsnWrite, {}, kBackupTag), 1);
    ASSERT_TRUE(UpgradeDsnExists());
  }
  // The folder of the copy of the cluster a file names ("" when none).
  std::string ClusterCopyFolderOf(const std::string& windowsPath) const {
    sqlany::DatabaseFileHeader header;
    std::string error;
    if (!sqlany::ReadDatabaseFile(machine.HostPath(windowsPath), &header, &error) || header.instance.empty())
      return "";
    return sqlany::ClusterCopyOf(sqlany::HomeOfMachine(machine.Root()), header.instance).root;
  }
  std::string UpgradeDsnLogin() const {
    return std::string("DSN=UpgradeDSN;UID=dba;PWD=") + svtest::TestEngine::kDbaPassword;
  }
};

// The live database quiet, or in use by another connection through the
// backup (then copied with the whole cluster, served by a server of its own).
class MaintenanceCopy : public Maintenance, public ::testing::WithParamInterface<bool> {};

TEST_P(MaintenanceCopy, TheCopyIsIndependentAndTheCleanUpLeavesNothingOfIt) {
  const bool inUse = GetParam();
  std::optional<OdbcSession> user;
  if (inUse) {
    user.emplace();
    ASSERT_TRUE(SQL_SUCCEEDED(user->Connect("DSN=vorn;UID=dba;PWD=" + std::string(svtest::TestEngine::kDbaPassword))))
        << user->Last().message;
  }
  testing::internal::CaptureStdout();
  int backedUp = BackupDatabaseFileA();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n ********** Backup Database is done successfully ***********\n");
  ASSERT_EQ(backedUp, 0);
  EXPECT_TRUE(Logged(kBackupTag, "BackupDatabaseFile===> Successfully backed up original database"));
  const std::string copy = DatabaseOf(kCopyFile);
  ASSERT_FALSE(copy.empty());
  const std::string copyFolder = ClusterCopyFolderOf(kCopyFile);
  if (inUse) {
    EXPECT_EQ(copy, live) << "a copy of the cluster holds the live database's name";
    EXPECT_TRUE(std::filesystem::exists(copyFolder)) << copyFolder;
  } else {
    EXPECT_NE(copy, live);
    EXPECT_EQ(copyFolder, "");
  }
  EXPECT_EQ(LogOf(kCopyFile), kCopyLog) << "the copy uses the log beside it";
  EXPECT_TRUE(machine.Exists(kCopyLog));

  MakeUpgradeDsn();
  {
    OdbcSession trial;
    ASSERT_TRUE(SQL_SUCCEEDED(trial.Connect(UpgradeDsnLogin()))) << trial.Last().message;
    EXPECT_EQ(trial.Value("SELECT box FROM vorn.voice WHERE id = 1"), "live");
    ASSERT_TRUE(SQL_SUCCEEDED(trial.Exec("UPDATE vorn.voice SET box = 'trial'")));
    engine.Exec(live, "UPDATE vorn.voice SET box = 'changed'");
    EXPECT_EQ(trial.Value("SELECT box FROM vorn.voice WHERE id = 1"), "trial");
    EXPECT_EQ(engine.Value(live, "SELECT box FROM vorn.voice WHERE id = 1"), "changed");

    // While the trial is connected, its copy is in use: nothing of it goes,
    // and the clean-up says so.
    testing::internal::CaptureStdout();
    EXPECT_EQ(DeleteDSNandBackupFiles(), SCHEMORA_FAILED);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(machine.Exists(kCopyFile));
    EXPECT_TRUE(machine.Exists(kCopyLog));
    EXPECT_TRUE(Logged(kDeleteTag, "DeleteDSNandBackupFiles===> Failed to delete the backup DB Log file, rc=2"));
    EXPECT_TRUE(Logged(kDeleteTag, "DeleteDSNandBackupFiles===>Failed to delete the backup DB file, rc=2"));
  }

  testing::internal::CaptureStdout();
  EXPECT_EQ(DeleteDSNandBackupFiles(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\n ********** Deleting the DB Log File is done successfully ***********\n\n"
            "\n ********** Deleting the backup DB File is done successfully ***********\n\n");
  EXPECT_FALSE(UpgradeDsnExists());
  EXPECT_FALSE(machine.Exists(kCopyFile));
  EXPECT_FALSE(machine.Exists(kCopyLog));
  if (inUse) {
    EXPECT_FALSE(std::filesystem::exists(copyFolder)) << "the copy of the cluster goes with its file";
    EXPECT_FALSE(sqlany::ClusterAnswers(copyFolder + "/socket")) << "and its server with it";
    EXPECT_TRUE(SQL_SUCCEEDED(user->Exec("SELECT 1"))) << "the live database's connection is undisturbed";
  } else {
    EXPECT_TRUE(DatabasesLike(copy).empty()) << "the copy's database goes with its file";
  }
  EXPECT_TRUE(DatabasesLike(CopyPrefix() + "%").empty());
  EXPECT_EQ(engine.Value(live, "SELECT box FROM vorn.voice WHERE id = 1"), "changed");
}

INSTANTIATE_TEST_SUITE_P(QuietOrInUse, MaintenanceCopy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InUse" : "Quiet"; });


TEST_F(Maintenance, ACopyThisRunDidNotReplaceFailsTheBackup) {
  ASSERT_EQ(BackupDatabaseFileA(), 0);
  const std::string first = DatabaseOf(kCopyFile);
  machine.SetChildFaults("DatabaseCopy=5\n");
  EXPECT_EQ(BackupDatabaseFileA(), SCHEMORA_FAILED);
  machine.ClearChildFaults();
  EXPECT_TRUE(Logged(kBackupTag,
                     "BackupDatabaseFileA==>Failed to backup the database: D:\\Orvane\\backup\\vorndat1.db "
                     "was not replaced by this backup"));
  EXPECT_EQ(DatabaseOf(kCopyFile), first) << "the earlier copy is left as it was";

  // Without its tools the backup cannot start at all.
  std::u16string dbisqlc = u"D:\\SQLANY\\win32\\dbisqlc.exe";
  ASSERT_TRUE(win::DeleteFileW(dbisqlc.c_str()));
  EXPECT_EQ(BackupDatabaseFileA(), SCHEMORA_FAILED);
  EXPECT_TRUE(Logged(kBackupTag, "BackupDatabaseFileA==> Failed to checkpoint the database"));
}

TEST_F(Maintenance, ValidationPassesOnASoundDatabaseAndFailsOnABrokenForeignKey) {
  EXPECT_EQ(ValidateDatabase(1), 0);
  EXPECT_TRUE(Logged(kValidateTag, "ValidateDatabase: Successfully executed dbvalid.exe utility"));
  EXPECT_TRUE(Logged(kValidateTag, "ValidateDatabase: Successfully validated the database with no errors"));
  EXPECT_FALSE(machine.Exists(kReport)) << "a passed validation deletes its report";
  EXPECT_EQ(ValidateDatabase(0), 0);
  EXPECT_TRUE(Logged(kValidateTag, "ValidateDatabase: Successfully finished validating the database"));

  engine.Exec(live,
              "CREATE TABLE vorn.note (id int, voice_id int); INSERT INTO vorn.note VALUES (1, 7);"
              "ALTER TABLE vorn.note ADD CONSTRAINT note_voice FOREIGN KEY (voice_id) "
              "REFERENCES vorn.voice NOT VALID");
  for (short mode : {1, 0}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(ValidateDatabase(mode), SCHEMORA_FAILED);
    EXPECT_TRUE(machine.Exists(kReport)) << "the report stays for the technician";
  }
  EXPECT_TRUE(Logged(kValidateTag,
                     "ValidateDatabase: Error validating the database Please check the "
                     "D:\\orvane\\database\\dbvalidate.log and Contact Zire Rivor Idezudo "));
}

TEST_F(Maintenance, AStaleReportNeverPasses) {
  machine.WriteFile(kReport, "Validating database\r\nNo errors reported\r\n");
  // dbvalid runs but cannot log in: its report tells this run's failure.
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", u"not-the-password"), 0u);
  EXPECT_EQ(ValidateDatabase(1), SCHEMORA_FAILED);
  EXPECT_TRUE(Logged(kValidateTag,
                     "ValidateDatabase: Error validating the database Please check the "
                     "D:\\orvane\\database\\dbvalidate.log and Contact Zire Rivor Idezudo "));
  EXPECT_EQ(machine.ReadFile(kReport).find("No errors reported"), std::string::npos) << machine.ReadFile(kReport);

  // A mode that names nothing runs nothing.
  EXPECT_EQ(ValidateDatabase(2), SCHEMORA_FAILED);
  EXPECT_TRUE(Logged(kValidateTag, "ValidateDatabase: Invalid parameter 2"));
  EXPECT_TRUE(machine.Exists(kReport));
}

// A folder of the machine on a small file system of its own, filled to the
// last byte. The mount is made in a mount namespace of this thread, so the
// host never sees it and the programs this test starts do.
class FullFolder {
 public:
  explicit FullFolder(const std::string& folder) : folder_(folder) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("svfull", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
      error_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  ~FullFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;
  const std::string& Error() const { return error_; }

 private:
  std::string folder_, error_;
  bool mounted_ = false;
};

TEST_F(Maintenance, AReportThatCouldNotBeWrittenIsNoVerdictAndTheLogSaysWhy) {
  auto loggedError = [&](const std::string& text) {
    const auto lines = machine.InstallLogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(std::string("E || ") + kValidateTag + " | " + text) != std::string::npos;
    });
  };
  // dbvalid runs but cannot log in: it tells why in a report it writes whole.
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", u"not-the-password"), 0u);
  EXPECT_EQ(ValidateDatabase(1), SCHEMORA_FAILED);
  EXPECT_TRUE(loggedError("ValidateDatabase: the validation could not run: dbvalid.exe ended with exit code 1: dbvalid: "))
      << machine.ReadFile(kReport);
  EXPECT_TRUE(machine.Exists(kReport)) << "the tool's own account stays for the technician";
  ASSERT_EQ(win::SetSecret("DatabaseLogin10Password", win::FromUtf8(svtest::TestEngine::kDbaPassword)), 0u);

  // The report's folder full: dbvalid makes an empty report it cannot write.
  FullFolder full(machine.HostPath("D:\\Orvane\\database"));
  if (!full.Error().empty()) GTEST_SKIP() << "no small file system can be mounted here: " << full.Error();
  EXPECT_EQ(ValidateDatabase(1), SCHEMORA_FAILED);
  EXPECT_TRUE(loggedError("ValidateDatabase: the validation could not run: dbvalid.exe ended with exit code 1: the "
                          "report D:\\orvane\\database\\dbvalidate.log was not written whole; a write there now "
                          "answers: There is not enough space on the disk."));
  EXPECT_TRUE(Logged(kValidateTag, "ValidateDatabase: Error opening dbvalidate.log. Please Contact Zire Rivor Idezudo "));
  EXPECT_FALSE(machine.Exists(kReport)) << "a cut report is left behind";
}

// The engine holds the live log while it serves the database: the log stays,
// which is the working state after every upgrade and install, so it is
// logged as done; a delete refused for any other reason stays an error.
TEST_F(Maintenance, TheLiveLogStaysWhileTheEngineServesItsDatabase) {
  const std::string done = "I || ==> DatabaseDelete | DeleteDBLogFile===> Successfully deleted the DB Log file";
  const std::string failed = "E || ==> DatabaseDelete | DeleteDBLogFile===> Failed to delete the DB Log file, rc=2";
  auto Count = [&](const std::string& line) {
    auto lines = machine.InstallLogLines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(DeleteDBLogFile(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n ********** Deleting the DB Log File is done successfully ***********\n\n");
  EXPECT_TRUE(machine.Exists(kLiveLog));
  EXPECT_EQ(Count(done), 1);
  EXPECT_EQ(Count(failed), 0);

  // Access denied, served or not, is no sharing violation.
  for (bool served : {true, false}) {
    SCOPED_TRACE(served ? "served" : "not served");
    Serve(served);
    machine.SetChildFaults("DeleteFile=5\n");
    EXPECT_EQ(DeleteDBLogFile(), SCHEMORA_FAILED);
    machine.ClearChildFaults();
    EXPECT_TRUE(machine.Exists(kLiveLog));
  }
  EXPECT_EQ(Count(failed), 2);
  EXPECT_EQ(Count(done), 1);

  testing::internal::CaptureStdout();
  EXPECT_EQ(DeleteDBLogFile(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(machine.Exists(kLiveLog));
  EXPECT_TRUE(machine.Exists(kLiveFile));
  EXPECT_FALSE(DatabasesLike(live).empty()) << "a log goes alone";
}

TEST_F(Maintenance, ThePlainCopyIsAFileThatNeverTakesTheLiveDatabaseWithIt) {
  const char* plain = "D:\\Orvane\\backup\\Backupvorndat1.db";
  // The server's backup folder (the copy does not make it).
  EXPECT_EQ(BackupDatabaseFile(), static_cast<int>(win::ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(win::CreateDirectoryW(u"D:\\Orvane\\backup", nullptr));
  testing::internal::CaptureStdout();
  int backedUp = BackupDatabaseFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n ********** Backup Database is done successfully ***********\n");
  ASSERT_EQ(backedUp, 0);
  EXPECT_EQ(machine.ReadFile(plain), machine.ReadFile(kLiveFile));

  // A read-only copy is not overwritten: the copy's own error is answered.
  std::u16string plainWide = win::FromUtf8(plain), liveWide = win::FromUtf8(kLiveFile);
  ASSERT_TRUE(win::SetFileAttributesW(plainWide.c_str(), win::FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(BackupDatabaseFile(), static_cast<int>(win::ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Logged(kBackupTag, "BackupDatabaseFile===> Failed to backup database, rc=5"));
  ASSERT_TRUE(win::SetFileAttributesW(plainWide.c_str(), win::FILE_ATTRIBUTE_NORMAL));

  EXPECT_EQ(RestoreDatabaseFile(), 0);
  EXPECT_TRUE(Logged("==> DatabaseRestore", "RestoreDatabaseFile===> Successfully Restored the original database"));
  EXPECT_NE(win::GetFileAttributesW(liveWide.c_str()) & win::FILE_ATTRIBUTE_READONLY, 0u);

  // Deleting the plain copy keeps the live database, which its header names.
  EXPECT_EQ(DeleteBackupDBFile(), 0);
  EXPECT_FALSE(machine.Exists(plain));
  EXPECT_EQ(engine.Value(live, "SELECT box FROM vorn.voice WHERE id = 1"), "live");

  // Without a plain copy there is nothing to restore.
  EXPECT_EQ(RestoreDatabaseFile(), static_cast<int>(win::ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Logged("==> DatabaseRestore", "Note ===> The backup database file 'Backupvorndat1.db' exists under"));
}

}  // namespace
