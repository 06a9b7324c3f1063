#include "win/find_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_machine.h"
#include "win/fault.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/text.h"

using namespace win;

namespace {

class FindFiles : public ::testing::Test {
 protected:
  FindFiles() {
    machine.WriteFile("D:\\Logs\\b.log", "12345");
    machine.WriteFile("D:\\Logs\\A.LOG", "");
    machine.WriteFile("D:\\Logs\\c.txt", "");
    machine.WriteFile("D:\\Logs\\Old\\x.log", "");
  }

  // Every name a search answers, with FindNextFile to the end; the last
  // error after the last one in *endError.
  static std::vector<std::string> Listing(const char16_t* pattern, DWORD* endError) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) {
      *endError = GetLastError();
      return names;
    }
    do names.push_back(ToUtf8(data.cFileName));
    while (FindNextFileW(search, &data));
    *endError = GetLastError();
    EXPECT_TRUE(FindClose(search));
    return names;
  }

  svtest::TestMachine machine;
};

TEST_F(FindFiles, ListsMatchingNamesInUpperCasedOrder) {
  struct Case {
    const char16_t* pattern;
    std::vector<std::string> names;
    DWORD endError;
  };
  const Case cases[] = {
      {u"D:\\Logs\\*", {".", "..", "A.LOG", "b.log", "c.txt", "Old"}, ERROR_NO_MORE_FILES},
      {u"d:\\logs\\*.*", {".", "..", "A.LOG", "b.log", "c.txt", "Old"}, ERROR_NO_MORE_FILES},
      {u"D:\\Logs\\*.LOG", {"A.LOG", "b.log"}, ERROR_NO_MORE_FILES},
      {u"D:\\Logs\\?.txt", {"c.txt"}, ERROR_NO_MORE_FILES},
      {u"D:\\Logs\\b.log", {"b.log"}, ERROR_NO_MORE_FILES},
      {u"D:\\Logs\\*o*", {"A.LOG", "b.log", "Old"}, ERROR_NO_MORE_FILES},
      {u"D:\\Logs\\*.htm", {}, ERROR_FILE_NOT_FOUND},
      {u"D:\\Logs\\", {}, ERROR_FILE_NOT_FOUND},
      {u"D:\\None\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"D:\\Logs\\b.log\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern));
    DWORD endError = 0;
    EXPECT_EQ(Listing(c.pattern, &endError), c.names);
    EXPECT_EQ(endError, c.endError);
  }
}

TEST_F(FindFiles, ADriveRootHasNoDotEntries) {
  DWORD endError = 0;
  std::vector<std::string> names = Listing(u"D:\\*", &endError);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Logs");
  EXPECT_EQ(endError, ERROR_NO_MORE_FILES);
}

TEST_F(FindFiles, EachEntryCarriesItsAttributesAndSize) {
  ASSERT_TRUE(SetFileAttributesW(u"D:\\Logs\\b.log", FILE_ATTRIBUTE_READONLY));
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(u"D:\\Logs\\b*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_EQ(data.cAlternateFileName[0], u'\0');
  EXPECT_TRUE(FindClose(search));
  ASSERT_NE(search = FindFirstFileW(u"D:\\Logs\\O*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FindClose(search));
}

TEST_F(FindFiles, AnEntryWhoseAttributesCannotBeReadIsLeftOut) {
  fault::SetFault("GetFileAttributes", ERROR_ACCESS_DENIED, 1);
  DWORD endError = 0;
  EXPECT_EQ(Listing(u"D:\\Logs\\*.log", &endError), std::vector<std::string>{"b.log"});
}

TEST_F(FindFiles, AClosedSearchIsNoHandle) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(u"D:\\Logs\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
