#include "win/files.h"

#include <gtest/gtest.h>

#include "test_machine.h"
#include "win/clock.h"
#include "win/fault.h"
#include "win/last_error.h"

using namespace win;

namespace {

class Files : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
};

TEST_F(Files, CreateDirectorySetsTheWin32Errors) {
  EXPECT_FALSE(CreateDirectoryA("D:\\Orvane\\Data", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryA("D:\\Orvane\\", nullptr));
  EXPECT_TRUE(CreateDirectoryA("d:\\orvane\\Data", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"D:\\ORVANE", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileAttributesA("D:\\Orvane\\DATA"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("D:\\Orvane\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("D:\\none\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A drive's root is a folder of the machine's drive; a drive the machine
// lacks has no path.
TEST_F(Files, TheRootOfADriveIsAFolderWhereTheMachineHasTheDrive) {
  struct Case {
    const char16_t* root;
    DWORD attributes;
    DWORD error;
  };
  const Case cases[] = {
      {u"D:\\", FILE_ATTRIBUTE_DIRECTORY, ERROR_SUCCESS},
      {u"c:\\", FILE_ATTRIBUTE_DIRECTORY, ERROR_SUCCESS},
      {u"Q:\\", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<char>(c.root[0]));
    EXPECT_EQ(GetFileAttributesW(c.root), c.attributes);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Files, ReadOnlyAttributeGuardsWritingAndDeleting) {
  machine.WriteFile("D:\\db\\vorndat1.db", "pages");
  ASSERT_TRUE(SetFileAttributesA("D:\\db\\vorndat1.db", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("D:\\db\\vorndat1.db"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(OpenFileA("D:\\db\\vorndat1.db", "at"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA("D:\\db\\vorndat1.db"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A copy keeps the attribute; overwriting a read-only target is refused.
  ASSERT_TRUE(CopyFileA("D:\\db\\vorndat1.db", "D:\\db\\copy.db", TRUE));
  EXPECT_EQ(GetFileAttributesA("D:\\db\\copy.db") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CopyFileA("D:\\db\\vorndat1.db", "D:\\db\\copy.db", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CopyFileA("D:\\db\\vorndat1.db", "D:\\db\\copy.db", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  ASSERT_TRUE(SetFileAttributesA("D:\\db\\vorndat1.db", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("D:\\DB\\VORNDAT1.DB"));
  EXPECT_FALSE(DeleteFileA("D:\\db\\vorndat1.db"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, OpenFileAppendsAndMoveRefusesAnExistingTarget) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Sonavault", nullptr));
  for (const char* line : {"one\r\n", "two\r\n"}) {
    std::FILE* f = OpenFileA("C:\\SONAVAULT\\Sonavault.log", "at");
    ASSERT_NE(f, nullptr);
    std::fputs(line, f);
    std::fclose(f);
  }
  EXPECT_EQ(machine.ReadLines("C:\\Sonavault\\Sonavault.log"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(OpenFileA("C:\\missing\\x.log", "at"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  machine.WriteFile("C:\\a.txt", "a");
  machine.WriteFile("C:\\b.txt", "b");
  EXPECT_FALSE(MoveFileW(u"C:\\a.txt", u"C:\\b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileW(u"C:\\a.txt", u"C:\\Sonavault\\a.txt"));
  EXPECT_EQ(machine.ReadFile("C:\\Sonavault\\a.txt"), "a");

  ASSERT_TRUE(CreateDirectoryA("C:\\full", nullptr));
  machine.WriteFile("C:\\full\\x", "");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\full"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST_F(Files, FaultHookFailsANamedOperationInProcessOrThroughTheMachine) {
  fault::SetFault("CreateDirectory", ERROR_DISK_FULL, 1);
  EXPECT_FALSE(CreateDirectoryA("C:\\x", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_TRUE(CreateDirectoryA("C:\\x", nullptr));  // fired once only

  fault::SetFault("CreateDirectory", ERROR_DISK_FULL, 1, 2);  // the third call fails
  EXPECT_TRUE(CreateDirectoryA("C:\\x1", nullptr));
  EXPECT_TRUE(CreateDirectoryA("C:\\x2", nullptr));
  EXPECT_FALSE(CreateDirectoryA("C:\\x3", nullptr));
  EXPECT_TRUE(CreateDirectoryA("C:\\x3", nullptr));

  std::FILE* f = std::fopen((machine.Root() + "/faults.ini").c_str(), "w");
  std::fputs("DeleteFile=32\n", f);
  std::fclose(f);
  machine.WriteFile("C:\\y", "");
  EXPECT_FALSE(DeleteFileA("C:\\y"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST(Clock, FixedTimeAndInstantSleepsForTests) {
  svtest::TestMachine machine;
  machine.FixClock(2031, 3, 5, 17, 4);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  EXPECT_EQ(t.wYear, 2031);
  EXPECT_EQ(t.wMonth, 3);
  EXPECT_EQ(t.wDay, 5);
  EXPECT_EQ(t.wHour, 17);
  EXPECT_EQ(t.wMinute, 4);
  EXPECT_EQ(t.wDayOfWeek, 3);  // a Wednesday

  DWORD slept = 0;
  SetSleepForTest([&](DWORD ms) { slept += ms; });
  DWORD before = GetTickCount();
  for (int i = 0; i < 121; ++i) Sleep(1000);
  EXPECT_EQ(slept, 121000u);
  EXPECT_GE(GetTickCount() - before, 121000u);
}

}  // namespace
