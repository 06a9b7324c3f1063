// Deleting database files as on a Windows server: refused while the engine
// serves the database or it has connections (file and log alike); otherwise
// the database goes with its own file, and only with its own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cluster_copy.h"
#include "database_file.h"
#include "engine_home.h"
#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/text.h"

namespace {

using sqlany_test::OdbcSession;

class DatabaseFileDeletion : public ::testing::Test {
 protected:
  // Deletes a file of the machine in this process: 0, or the last error.
  static win::DWORD Delete(const std::string& windowsPath) {
    std::u16string wide = win::FromUtf8(windowsPath);
    return win::DeleteFileW(wide.c_str()) ? 0 : win::GetLastError();
  }

  bool DatabaseExists(const std::string& name) const {
    return svtest::TestEngine::Get()
               .Value("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + name + "'")
               .value_or("0") == "1";
  }

  // A database the engine does not serve, with its file and a log named in
  // the file's header.
  std::string Unserved(const std::string& file, const std::string& log) {
    std::string name = svtest::TestEngine::Get().CreateDatabase(file);
    std::string error;
    EXPECT_TRUE(sqlany::WriteDatabaseFile(machine.HostPath(file), {name, 4096, log}, &error)) << error;
    machine.WriteFile(log, "");
    return name;
  }

  std::string DriverConnect(const std::string& file) const {
    return "DRIVER={Adaptive Server Anywhere 7.0};UID=dba;PWD=" + std::string(svtest::TestEngine::kDbaPassword) +
           ";DBF=" + file;
  }

  svtest::TestMachine machine;
  svtest::TestDatabase live{machine};
};

TEST_F(DatabaseFileDeletion, AServedDatabaseKeepsItsFileAndLog) {
  const std::string log = "D:\\Orvane\\database\\vornlog1.log";
  std::string error;
  ASSERT_TRUE(sqlany::WriteDatabaseFile(machine.HostPath(live.File()), {live.Name(), 4096, log}, &error));
  machine.WriteFile(log, "");
  EXPECT_EQ(Delete(live.File()), win::ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Delete(log), win::ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(machine.Exists(live.File()));
  EXPECT_TRUE(machine.Exists(log));
  EXPECT_TRUE(DatabaseExists(live.Name()));
  // Another file is no business of the engine's.
  machine.WriteFile("D:\\Orvane\\database\\notes.txt", "x");
  EXPECT_EQ(Delete("D:\\Orvane\\database\\notes.txt"), 0u);
}

TEST_F(DatabaseFileDeletion, AConnectedCopyIsHeldUntilItsLastConnectionEnds) {
  const std::string file = "D:\\Orvane\\backup\\vorndat1.db", log = "D:\\Orvane\\backup\\vornlog1.log";
  std::string copy = Unserved(file, log);
  {
    OdbcSession session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.Connect(DriverConnect(file)))) << session.Last().message;
    EXPECT_EQ(Delete(log), win::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Delete(file), win::ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(DatabaseExists(copy));
  }
  EXPECT_EQ(Delete(log), 0u);
  EXPECT_TRUE(DatabaseExists(copy)) << "a log goes alone";
  EXPECT_EQ(Delete(file), 0u);
  EXPECT_FALSE(machine.Exists(file));
  EXPECT_FALSE(DatabaseExists(copy)) << "the database goes with its own file";
}

TEST_F(DatabaseFileDeletion, AHeaderOnlyCopyNeverDropsTheDatabaseItNames) {
  // A plain file copy of the live file, and a file naming a database whose
  // own file is elsewhere.
  const std::string plain = "D:\\Orvane\\backup\\Backupvorndat1.db";
  std::u16string from = win::FromUtf8(live.File()), to = win::FromUtf8(plain);
  win::CreateDirectoryW(u"D:\\Orvane\\backup", nullptr);
  ASSERT_TRUE(win::CopyFileW(from.c_str(), to.c_str(), win::FALSE)) << win::GetLastError();
  std::string other = Unserved("D:\\Orvane\\other\\other.db", "D:\\Orvane\\other\\other.log");
  const std::string stray = "D:\\Orvane\\backup\\stray.db";
  std::string error;
  ASSERT_TRUE(sqlany::WriteDatabaseFile(machine.HostPath(stray), {other, 4096, ""}, &error));

  EXPECT_EQ(Delete(plain), 0u);
  EXPECT_EQ(Delete(stray), 0u);
  EXPECT_TRUE(DatabaseExists(live.Name()));
  EXPECT_TRUE(DatabaseExists(other));
  EXPECT_TRUE(machine.Exists(live.File()));
  svtest::TestEngine::Get().DropDatabase(other);
}

// A copy of the cluster belongs to the live run that makes it, then to the
// database file that names it; deleting a database file sweeps any other
// (one whose run died, or whose file went), and only those.
TEST_F(DatabaseFileDeletion, DeletingADatabaseFileSweepsTheCopiesNobodyOwns) {
  const sqlany::EngineHome home = sqlany::HomeOfMachine(machine.Root());
  auto makeFolder = [](const sqlany::ClusterCopy& copy) { std::filesystem::create_directories(copy.ClusterDir()); };
  const sqlany::ClusterCopy deadRun = sqlany::ClusterCopyOf(home, "d1ed");
  makeFolder(deadRun);
  std::ofstream(deadRun.ClaimFile()).put('\n');  // its claim, which nobody holds
  const sqlany::ClusterCopy fileGone = sqlany::ClusterCopyOf(home, "f11e");
  makeFolder(fileGone);
  std::string error;
  ASSERT_TRUE(sqlany::RecordClusterCopyFile(fileGone, machine.HostPath("D:\\Orvane\\backup\\gone.db"), &error));
  auto liveRun = sqlany::ClusterCopyClaim::New(home, &error);
  ASSERT_TRUE(liveRun) << error;
  makeFolder(liveRun->Copy());
  const sqlany::ClusterCopy named = sqlany::ClusterCopyOf(home, "0a3ed");
  makeFolder(named);
  const std::string namingFile = "D:\\Orvane\\backup\\vorndat1.db";
  win::CreateDirectoryW(u"D:\\Orvane\\backup", nullptr);
  ASSERT_TRUE(sqlany::WriteDatabaseFile(machine.HostPath(namingFile), {live.Name(), 4096, "", named.Name()}, &error));
  ASSERT_TRUE(sqlany::RecordClusterCopyFile(named, machine.HostPath(namingFile), &error));

  const std::string plain = "D:\\Orvane\\backup\\Backupvorndat1.db";
  machine.WriteFile(plain, machine.ReadFile(live.File()));
  EXPECT_EQ(Delete(plain), 0u);
  EXPECT_FALSE(std::filesystem::exists(deadRun.root));
  EXPECT_FALSE(std::filesystem::exists(deadRun.ClaimFile()));
  EXPECT_FALSE(std::filesystem::exists(fileGone.root));
  EXPECT_FALSE(std::filesystem::exists(fileGone.ClaimFile())) << "the sweep leaves a claim behind";
  EXPECT_TRUE(std::filesystem::exists(liveRun->Copy().root)) << "a live run's copy was swept";
  EXPECT_TRUE(std::filesystem::exists(liveRun->Copy().ClaimFile()));
  EXPECT_TRUE(std::filesystem::exists(named.root)) << "a copy its file names was swept";
  EXPECT_TRUE(DatabaseExists(live.Name()));

  // Once the run ends its copy is its file's, and with no file it goes.
  const sqlany::ClusterCopy ended = liveRun->Copy();
  liveRun.reset();
  EXPECT_FALSE(std::filesystem::exists(ended.ClaimFile()));
  machine.WriteFile(plain, machine.ReadFile(live.File()));
  EXPECT_EQ(Delete(plain), 0u);
  EXPECT_FALSE(std::filesystem::exists(ended.root));
  EXPECT_TRUE(std::filesystem::exists(named.root));
}

TEST_F(DatabaseFileDeletion, TheShellSaysTheFileIsInUse) {
  svtest::TestMachine::RunHidden("cmd.exe /c \"del " + live.File() + "\" ");
  std::string console = machine.ConsoleLog();
  EXPECT_NE(console.find(live.File() + "\r\nThe process cannot access the file because it is being used by "
                                       "another process.\r\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(machine.Exists(live.File()));
}

}  // namespace
