// Free megabytes of a drive from the machine's description.
#include "kitwright/platform.h"

#include <gtest/gtest.h>

#include <fstream>

#include "machine_services.h"
#include "win/machine.h"

using svtest::Logged;

namespace {

// The expected values match free bytes divided by 1048576 and truncated: 4096000000 gives 3906.25,
// so 3906. 2^60 bytes would be 2^40 megabytes, which is clamped to 0xFFFFFFFF.
TEST(FreeDiskSpace, MegabytesIn64BitsClampedTo32) {
  struct Case {
    unsigned long long freeBytes;
    unsigned bytesPerSector, sectorsPerCluster;
    win::DWORD megabytes;
  } cases[] = {
      {4096000000ull, 512, 8, 3906},              // 1,000,000 clusters
      {0, 512, 8, 0},
      {31ull * 4096, 512, 8, 0},                  // under 32 clusters
      {5ull << 40, 512, 8, 5242880},              // 5 TB: 32 bits would wrap to 0
      {1ull << 60, 65536, 256, 0xFFFFFFFFu},      // beyond 32 bits of megabytes
  };
  // Each case uses a fresh machine. The narrow export's lowercase "d:\" must reach the same "D:\"
  // description.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    svtest::TestMachine machine;
    std::ofstream(win::MachinePath("hardware.json"))
        << R"({"drives": {"D:\\": {"freeBytes": )" << c.freeBytes << R"(, "totalBytes": )"
        << c.freeBytes << R"(, "bytesPerSector": )" << c.bytesPerSector
        << R"(, "sectorsPerCluster": )" << c.sectorsPerCluster << "}}}";
    // Presetting 12345 means a call that leaves mb untouched fails the check.
    win::DWORD mb = 12345;
    EXPECT_EQ(QMSI_GetFreeDiskSpaceHelper(&mb, u"D:\\"), 0);
    EXPECT_EQ(mb, c.megabytes);
    mb = 12345;
    EXPECT_EQ(QMSI_GetFreeDiskSpaceHelperA(&mb, "d:\\"), 0);
    EXPECT_EQ(mb, c.megabytes);
  }
}

// Failures return the Windows error code: 21 (not ready), 3 (path not found), 87 (invalid
// parameter). mb keeps its earlier 7.
TEST(FreeDiskSpace, AFailureLogsTheSystemTextWithoutItsLineEnd) {
  svtest::TestMachine machine;
  std::ofstream(win::MachinePath("hardware.json")) << R"({"drives": {}})";
  win::DWORD mb = 7;
  EXPECT_EQ(QMSI_GetFreeDiskSpaceHelper(&mb, u"C:\\"), 21);  // C: exists, undescribed
  EXPECT_TRUE(Logged(machine, "W", "The device is not ready."));
  EXPECT_EQ(QMSI_GetFreeDiskSpaceHelperA(&mb, "Q:\\"), 3);
  EXPECT_TRUE(Logged(machine, "W", "The system cannot find the path specified."));
  EXPECT_EQ(mb, 7u);
  EXPECT_EQ(QMSI_GetFreeDiskSpaceHelper(nullptr, u"D:\\"), 87);
}

}  // namespace
