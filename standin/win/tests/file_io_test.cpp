#include "win/file_io.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "test_machine.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/machine.h"

using namespace win;

namespace {

class FileIo : public ::testing::Test {
 protected:
  static HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  }

  svtest::TestMachine machine;
};

TEST_F(FileIo, OpenAnswersTheWin32Errors) {
  machine.WriteFile("D:\\Orvane\\DMI.dat", "x");
  struct Case {
    const char16_t* path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  };
  const Case cases[] = {
      {u"D:\\Orvane\\none.dat", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {u"D:\\None\\DMI.dat", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"D:\\None\\DMI.dat", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, ERROR_PATH_NOT_FOUND},
      {u"d:\\orvane\\dmi.DAT", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {u"D:\\None\\DMI.log", FILE_APPEND_DATA, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"D:\\Orvane\\DMI.dat", GENERIC_READ, 2 /* CREATE_ALWAYS */, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Open(c.path, c.access, 0, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  ASSERT_TRUE(SetFileAttributesW(u"D:\\Orvane\\DMI.dat", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Open(u"D:\\Orvane\\DMI.dat", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(u"D:\\Orvane\\DMI.dat", FILE_APPEND_DATA, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE reader = Open(u"D:\\Orvane\\DMI.dat", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(reader));
}

// OPEN_ALWAYS makes a missing file and opens an existing one as it is; a
// handle for FILE_APPEND_DATA alone writes at the end, wherever its pointer
// and whoever wrote last, as a log is written.
TEST_F(FileIo, OpenAlwaysKeepsWhatIsThereAndAnAppendingHandleWritesAtTheEnd) {
  const char16_t* path = u"D:\\Orvane\\DMI.log";
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Orvane", nullptr));
  const DWORD both = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE made = Open(path, FILE_APPEND_DATA, both, OPEN_ALWAYS);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "made";
  EXPECT_EQ(machine.ReadFile("D:\\Orvane\\DMI.log"), "");
  EXPECT_TRUE(CloseHandle(made));
  machine.WriteFile("D:\\Orvane\\DMI.log", "ab");

  HANDLE first = Open(path, FILE_APPEND_DATA, both, OPEN_ALWAYS);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "opened as it is";
  HANDLE second = Open(u"d:\\orvane\\dmi.LOG", FILE_APPEND_DATA, both, OPEN_ALWAYS);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  DWORD moved = 0;
  LARGE_INTEGER start{};
  ASSERT_TRUE(WriteFile(first, "1", 1, &moved, nullptr));
  ASSERT_TRUE(WriteFile(second, "2", 1, &moved, nullptr));
  ASSERT_TRUE(SetFilePointerEx(first, start, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(first, "33", 2, &moved, nullptr));
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(machine.ReadFile("D:\\Orvane\\DMI.log"), "ab1233");
  char byte = 0;
  EXPECT_FALSE(ReadFile(first, &byte, 1, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(CloseHandle(first));

  // GENERIC_WRITE writes at the file pointer, appending or not.
  HANDLE writer = Open(path, GENERIC_WRITE | FILE_APPEND_DATA, 0, OPEN_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(writer, "X", 1, &moved, nullptr));
  EXPECT_TRUE(CloseHandle(writer));
  EXPECT_EQ(machine.ReadFile("D:\\Orvane\\DMI.log"), "Xb1233");
}

TEST_F(FileIo, AnUnsharedHandleIsTheFilesOnly) {
  machine.WriteFile("D:\\Orvane\\DMI.dat", "x");
  const char16_t* path = u"D:\\Orvane\\DMI.dat";
  const DWORD both = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Case {
    DWORD firstShare, secondShare;
    bool secondOpens;
  };
  const Case cases[] = {
      {0, 0, false},
      {0, both, false},
      {both, 0, false},
      {both, both, true},
      {FILE_SHARE_READ, FILE_SHARE_READ, false},  // taken as unshared (see file_io.h)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstShare << "/" << c.secondShare);
    HANDLE first = Open(path, GENERIC_READ, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(path, GENERIC_READ, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      EXPECT_TRUE(CloseHandle(second));
    }
    EXPECT_TRUE(CloseHandle(first));
  }
  // Another process's handle counts as well, and ends with it.
  HANDLE mine = Open(path, GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(mine, INVALID_HANDLE_VALUE);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE theirs = Open(path, GENERIC_READ, 0, OPEN_EXISTING);
    ::_exit(theirs == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(CloseHandle(mine));
}

TEST_F(FileIo, NoBufferingWantsWholeAlignedSectors) {
  machine.WriteFile("D:\\Orvane\\DMI.dat", std::string(1024, 'a') + std::string(512, 'b'));
  HANDLE file = Open(u"D:\\Orvane\\DMI.dat", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  auto* block = static_cast<char*>(std::aligned_alloc(512, 1024));
  std::unique_ptr<char, decltype(&std::free)> owner(block, &std::free);
  DWORD moved = 0;
  struct Case {
    std::int64_t position;
    std::size_t bufferOffset;
    DWORD length;
    bool accepted;
  };
  const Case cases[] = {
      {0, 0, 512, true}, {512, 0, 1024, true}, {1, 0, 512, false}, {0, 1, 512, false}, {0, 0, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "+" << c.bufferOffset << "x" << c.length);
    LARGE_INTEGER at{};
    at.QuadPart = c.position;
    ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    EXPECT_EQ(ReadFile(file, block + c.bufferOffset, c.length, &moved, nullptr), c.accepted ? TRUE : FALSE);
    if (!c.accepted) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
  // The end of the file gives what is left.
  LARGE_INTEGER at{};
  at.QuadPart = 1024;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(file, block, 1024, &moved, nullptr));
  EXPECT_EQ(moved, 512u);
  EXPECT_EQ(std::string(block, moved), std::string(512, 'b'));
  ASSERT_TRUE(ReadFile(file, block, 512, &moved, nullptr));
  EXPECT_EQ(moved, 0u);
  // A write at the end grows the file.
  std::fill(block, block + 512, 'c');
  ASSERT_TRUE(WriteFile(file, block, 512, &moved, nullptr));
  EXPECT_EQ(moved, 512u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 2048);
  EXPECT_FALSE(WriteFile(file, block, 511, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(machine.ReadFile("D:\\Orvane\\DMI.dat").substr(1536), std::string(512, 'c'));
}

TEST_F(FileIo, TheSectorSizeIsTheDrives) {
  std::ofstream(MachinePath("hardware.json"), std::ios::trunc)
      << R"({"drives": {"D:": {"freeBytes": 1, "totalBytes": 2, "bytesPerSector": 4096}}})";
  machine.WriteFile("D:\\Orvane\\DMI.dat", std::string(8192, 'a'));
  machine.WriteFile("C:\\DMI.dat", std::string(8192, 'a'));
  auto* block = static_cast<char*>(std::aligned_alloc(4096, 4096));
  std::unique_ptr<char, decltype(&std::free)> owner(block, &std::free);
  struct Case {
    const char16_t* path;
    DWORD length;
    bool accepted;
  };
  const Case cases[] = {
      {u"D:\\Orvane\\DMI.dat", 512, false},
      {u"D:\\Orvane\\DMI.dat", 4096, true},
      {u"C:\\DMI.dat", 512, true},  // a drive it does not describe: 512
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length);
    HANDLE file = Open(c.path, GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD moved = 0;
    EXPECT_EQ(ReadFile(file, block, c.length, &moved, nullptr), c.accepted ? TRUE : FALSE);
    EXPECT_TRUE(CloseHandle(file));
  }
}

TEST_F(FileIo, AReadOnlyHandleDoesNotWriteAndAClosedOneIsNone) {
  machine.WriteFile("D:\\Orvane\\DMI.dat", std::string(512, 'a'));
  HANDLE file = Open(u"D:\\Orvane\\DMI.dat", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[3] = {};
  DWORD moved = 0;
  EXPECT_FALSE(WriteFile(file, "xyz", 3, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  LARGE_INTEGER back{};
  back.QuadPart = -3;
  LARGE_INTEGER now{};
  ASSERT_TRUE(SetFilePointerEx(file, back, &now, FILE_END));
  EXPECT_EQ(now.QuadPart, 509);
  ASSERT_TRUE(ReadFile(file, bytes, 3, &moved, nullptr));  // buffered: any length
  EXPECT_EQ(std::string(bytes, moved), "aaa");
  back.QuadPart = -1000;
  EXPECT_FALSE(SetFilePointerEx(file, back, nullptr, FILE_CURRENT));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(ReadFile(file, bytes, 3, &moved, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
