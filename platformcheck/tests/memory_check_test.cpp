// IsSufficientMemory: available page-file memory in whole MB against 80.
#include <gtest/gtest.h>

#include "precheck_machine.h"
#include "vettora/precheck_exports.h"

namespace vettora {
namespace {

using vettora_test::Hardware;
using vettora_test::kMB;
using vettora_test::PrecheckMachine;
using Lines = std::vector<std::string>;

// This is the line logged when fewer than 80 MB are available; it carries the rounded-down MB
// count.
std::string ShortLine(std::uint32_t mb) {
  return "E Insufficient available memory - Currently available:" + std::to_string(mb) +
         " MB, Minimum Required:80 MB";
}

TEST(MemoryCheckTest, RoundsDownToWholeMegabytesAndNeedsEighty) {
  struct Case {
    std::uint64_t availableBytes;
    std::uint32_t availableMB;
    std::int16_t result;
  };
  // Bytes are divided by kMB (1048576) and truncated. 80*kMB-1 bytes give 79 MB, which is one
  // short of 80, so the result is 0. The last row is 5120.5 MB, about 5.37e9 bytes, which is more
  // than 2^32. It must still read 5120, so the byte count cannot be cut to 32 bits before
  // dividing.
  const Case cases[] = {
      {80 * kMB, 80, 1},
      {80 * kMB - 1, 79, 0},  // 79.99 MB is 79
      {0, 0, 0},
      {5120 * kMB + kMB / 2, 5120, 1},  // beyond 32 bits of bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.availableBytes);
    PrecheckMachine machine;
    machine.SetHardware(Hardware{8192 * kMB, c.availableBytes, {}});
    // The record starts with the unrelated values 1234 and 5678, which shows that both fields are
    // overwritten whether the check passes or fails.
    MemoryRequirement record{1234, 5678};
    EXPECT_EQ(IsSufficientMemory(&record), c.result);
    EXPECT_EQ(record.requiredMB, 80u);
    EXPECT_EQ(record.availableMB, c.availableMB);
    EXPECT_EQ(machine.PrecheckLines(),
              Lines{c.result ? "I Available memory check passed." : ShortLine(c.availableMB)});
  }
}

TEST(MemoryCheckTest, MemoryThatCannotBeReportedIsNotEnough) {
  PrecheckMachine machine;
  // With no memory section in hardware.json, the call reports 0 MB available and returns 0 (not
  // enough) rather than an error code.
  machine.SetHardware(Hardware{});  // no memory section
  MemoryRequirement record{1234, 5678};
  EXPECT_EQ(IsSufficientMemory(&record), 0);
  EXPECT_EQ(record.requiredMB, 80u);
  EXPECT_EQ(record.availableMB, 0u);
  EXPECT_EQ(machine.PrecheckLines(), Lines{ShortLine(0)});
}

}  // namespace
}  // namespace vettora
