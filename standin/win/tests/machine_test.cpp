/*
 * Tests how Windows paths become host paths under the machine root. Drive letters map to
 * drives/<letter> and UNC names map to unc/<server>/<share>. Components that exist on disk keep
 * their on-disk spelling whatever case is given, dot components are folded, and paths that would
 * leave the root through .. or a symlink are refused. Further cases check what CheckMachine
 * reports for an unusable root, the registry and install log of the demo machine, and that
 * RecordAction appends to the machine's list of actions.
 */
#include "win/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_machine.h"
#include "win/registry.h"
#include "win/text.h"

using namespace win;

namespace {

namespace fs = std::filesystem;

class PathMapping : public ::testing::Test {
 protected:
  // These folders give the case matching existing spellings to find, such as Win32 for win32.
  void SetUp() override {
    fs::create_directories(root() + "/drives/D/SQLANY/Win32");
    fs::create_directories(root() + "/unc/Server1/Share");
  }
  std::string root() const { return machine.Root(); }
  svtest::TestMachine machine;
};

TEST_F(PathMapping, MapsDrivesAndUncWithoutRegardToCase) {
  struct Case {
    const char* windows;
    const char* host;  // below the machine root
  };
  const Case cases[] = {
      {"D:\\SQLANY\\win32\\dbsrv7.exe", "/drives/D/SQLANY/Win32/dbsrv7.exe"},
      {"d:/sqlany/WIN32", "/drives/D/SQLANY/Win32"},
      {"D:\\sqlany\\New Folder\\x.log", "/drives/D/SQLANY/New Folder/x.log"},
      {"D:\\SQLANY\\.\\win32\\..\\win32", "/drives/D/SQLANY/Win32"},
      {"\\\\server1\\share\\x.txt", "/unc/Server1/Share/x.txt"},
      {"//SERVER1/SHARE/dir/", "/unc/Server1/Share/dir"},
      {"\\\\?\\D:\\SQLANY", "/drives/D/SQLANY"},
      {"C:\\", "/drives/C"},
  };
  // Results are compared against the canonical root because MapPathA yields resolved host paths.
  std::string real = fs::canonical(root()).string();
  for (const auto& c : cases) {
    std::string host;
    EXPECT_EQ(MapPathA(c.windows, host), 0u) << c.windows;
    EXPECT_EQ(host, real + c.host) << c.windows;
  }
}

TEST_F(PathMapping, RelativePathsFollowTheCurrentDirectory) {
  std::string real = fs::canonical(root()).string();
  std::string host;
  // Relative paths are joined to this current directory before mapping.
  SetCurrentDirectoryW(u"D:\\SQLANY");
  ASSERT_EQ(MapPathA("win32\\dbeng7.exe", host), 0u);
  EXPECT_EQ(host, real + "/drives/D/SQLANY/Win32/dbeng7.exe");
  ASSERT_EQ(MapPathA("\\Orvane", host), 0u);  // rooted on the current drive
  EXPECT_EQ(host, real + "/drives/D/Orvane");
}

TEST_F(PathMapping, RefusesLeavingTheMachine) {
  // The symlink lies inside the drive but points to /etc. Resolving D:\LINK therefore leads out of
  // the root and is refused like the .. cases.
  fs::create_symlink("/etc", root() + "/drives/D/link");
  const char* refused[] = {"D:\\..\\..\\secret", "C:\\a\\..\\..\\x", "D:\\LINK\\passwd",
                           "\\\\server1\\share\\..\\..\\x"};
  for (const char* p : refused) {
    std::string host;
    EXPECT_EQ(MapPathA(p, host), ERROR_ACCESS_DENIED) << p;
  }
  std::string host;
  // A reserved character gives invalid-name, and a device path has no host mapping at all.
  EXPECT_EQ(MapPathA("D:\\a<b", host), ERROR_INVALID_NAME);
  EXPECT_EQ(MapPathA("\\\\.\\PhysicalDrive0", host), ERROR_BAD_PATHNAME);
}

TEST(MachineRoot, SaysWhatIsMissing) {
  char dir[] = "/tmp/svnomachine-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  // A fresh empty directory lacks machine.ini, so the message names both the SV_MACHINE setting
  // and the expected file path.
  std::string message = CheckMachine(dir);
  EXPECT_NE(message.find("SV_MACHINE"), std::string::npos) << message;
  EXPECT_NE(message.find(std::string(dir) + "/machine.ini"), std::string::npos) << message;
  EXPECT_NE(CheckMachine("").find("not set"), std::string::npos);
  EXPECT_NE(CheckMachine(std::string(dir) + "/none").find("does not exist"), std::string::npos);

  // MachineRoot throws for a root that CheckMachine rejects; the root is reset to empty before the
  // directory is removed.
  SetMachineRootForTest(dir);
  EXPECT_THROW(MachineRoot(), MachineError);
  SetMachineRootForTest("");
  ::rmdir(dir);
}

TEST(MachineRoot, FixtureMachineHasTheDemoServersKeysAndLog) {
  svtest::TestMachine machine("demo");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\Base\\Configuration\\Platform", 0,
                          KEY_READ, &key),
            0);
  // size is the 4-byte buffer length on entry.
  DWORD series = 0, size = 4, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Series", nullptr, &type, reinterpret_cast<BYTE*>(&series), &size), 0);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(series, 7392u);
  EXPECT_TRUE(machine.Exists("C:\\"));
  EXPECT_TRUE(machine.Exists("D:\\"));

  // The install log is the file the "Log" setting names.
  machine.WriteFile("C:\\Sonavault\\Sonavault.log", "a | I\r\nb | W\r\n");
  // Lines are split at CR LF and the separators are removed.
  EXPECT_EQ(machine.InstallLogLines(), (std::vector<std::string>{"a | I", "b | W"}));
}

TEST(MachineRoot, ActionsAreRecordedInTheMachine) {
  svtest::TestMachine machine;
  RecordAction("reboot");
  RecordAction("notepad D:\\Orvane\\Data\\readystep.log");
  // Actions are kept in the order they were recorded.
  EXPECT_EQ(machine.Actions(),
            (std::vector<std::string>{"reboot", "notepad D:\\Orvane\\Data\\readystep.log"}));
}

}  // namespace
