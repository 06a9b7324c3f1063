// GetFileAttributesEx: attributes, size and the last write of a file.
#include "win/file_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_machine.h"
#include "win/files.h"
#include "win/last_error.h"

namespace {

using namespace win;

std::uint64_t LastWrite(const WIN32_FILE_ATTRIBUTE_DATA& d) {
  return static_cast<std::uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32 | d.ftLastWriteTime.dwLowDateTime;
}

TEST(FileInfo, SizeAttributesAndALastWriteThatMovesWithEachWrite) {
  svtest::TestMachine machine;
  machine.WriteFile("D:\\data\\report.log", "12345");
  WIN32_FILE_ATTRIBUTE_DATA first{}, second{};
  ASSERT_TRUE(GetFileAttributesExW(u"d:\\DATA\\report.log", GetFileExInfoStandard, &first));
  EXPECT_EQ(first.nFileSizeLow, 5u);
  EXPECT_EQ(first.nFileSizeHigh, 0u);
  EXPECT_EQ(first.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  // After 1601 and this century: a FILETIME, not a Unix time.
  EXPECT_GT(LastWrite(first), 125911584000000000ull);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  machine.WriteFile("D:\\data\\report.log", "12345");
  ASSERT_TRUE(GetFileAttributesExA("D:\\data\\report.log", GetFileExInfoStandard, &second));
  EXPECT_GT(LastWrite(second), LastWrite(first));

  EXPECT_FALSE(GetFileAttributesExW(u"D:\\data\\missing.log", GetFileExInfoStandard, &second));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(GetFileAttributesExW(u"D:\\nofolder\\missing.log", GetFileExInfoStandard, &second));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(GetFileAttributesExW(u"D:\\data\\report.log", static_cast<GET_FILEEX_INFO_LEVELS>(1), &second));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
