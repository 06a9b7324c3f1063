// DeleteFile and the machine's file-system filters.
#include "win/file_filters.h"

#include <gtest/gtest.h>

#include "test_machine.h"
#include "win/files.h"
#include "win/last_error.h"

namespace {

using namespace win;

class FileFilters : public ::testing::Test {
 protected:
  // Deletes a file of the machine: the last error, 0 when it went.
  DWORD Delete(const char16_t* path) { return DeleteFileW(path) ? 0 : GetLastError(); }
  svtest::TestMachine machine;
};

TEST_F(FileFilters, AFilterHoldsItsFilesAndLetsTheOthersGo) {
  ASSERT_EQ(RegisterFileSystemFilter(u"test", u"file_filter_fake.dll"), 0u);
  machine.WriteFile("D:\\data\\a.held", "x");
  machine.WriteFile("D:\\data\\b.txt", "x");
  EXPECT_EQ(Delete(u"D:\\data\\a.held"), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(machine.Exists("D:\\data\\a.held"));
  EXPECT_EQ(Delete(u"D:\\data\\b.txt"), 0u);
  EXPECT_FALSE(machine.Exists("D:\\data\\b.txt"));
  // Its own checks come first: a missing file is not the filter's to judge.
  EXPECT_EQ(Delete(u"D:\\data\\gone.held"), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileFilters, AFilterThatCannotBeLoadedKeepsEveryFile) {
  ASSERT_EQ(RegisterFileSystemFilter(u"missing", u"no_such_filter.dll"), 0u);
  machine.WriteFile("D:\\data\\b.txt", "x");
  EXPECT_EQ(Delete(u"D:\\data\\b.txt"), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(machine.Exists("D:\\data\\b.txt"));
}

}  // namespace
