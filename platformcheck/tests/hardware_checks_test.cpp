// The per-model hardware steps against a described server: one table a step.
#include "hardware_checks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "module_state.h"
#include "precheck_machine.h"
#include "vettora/codes.h"
#include "win/fault.h"

namespace vettora {
namespace {

using vettora_test::Hardware;
using vettora_test::PrecheckMachine;
using vettora_test::Text;

// Looks up the requirements of a series; the non-fatal expectation names any series that has none.
const ModelRequirements& Model(std::int32_t series) {
  const ModelRequirements* model = RequirementsOf(series);
  EXPECT_NE(model, nullptr) << series;
  return *model;
}

class HardwareCheckTest : public ::testing::Test {
 protected:
  // Resets the module-wide state before each test, because the checks read oldReleaseLine and
  // setupWizardMode from it and the tests change them.
  void SetUp() override {
    State() = ModuleState{};
    record_ = PlatformCheckResult{};
  }
  // True when the log holds exactly this line anywhere, in any order.
  bool Logged(const std::string& line) const {
    auto lines = machine_.PrecheckLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // A machine without the demo description: it has no processor key until a test sets processors.
  PrecheckMachine machine_;
  PlatformCheckResult record_;
};

// ---- memory ---------------------------------------------------------------

struct MemoryCase {
  std::int32_t series;
  // Bytes given to the described hardware.
  std::uint64_t total, available;
  // The 32-bit values the record is expected to hold.
  std::uint32_t shownTotal, shownAvailable;
  // Expected ramOk, availMemOk and preventUpgrade.
  std::int16_t ramOk, availOk, prevent;
};

TEST_F(HardwareCheckTest, MemoryPerModel) {
  // 6 × 2^30 = 6442450944, beyond the 32-bit range, as are the 4294967296 bytes of the 4 GiB row.
  const std::uint64_t k6GiB = 6ull << 30;
  // A row just below a minimum fails it, such as 255999999 against 256000000 on 2618; available
  // memory below its minimum, as in the 5318 and 4 GiB rows, clears availOk without setting
  // preventUpgrade; totals beyond 32 bits clamp to 0xFFFFFFFF.
  const MemoryCase cases[] = {
      {2618, 256000000, 32000000, 256000000, 32000000, 1, 1, 0},
      {2618, 255999999, 31999999, 255999999, 31999999, 0, 0, 1},
      {5318, 512000000, 10000000, 512000000, 10000000, 1, 0, 0},  // available never blocks
      {7392, 511999999, 64000000, 511999999, 64000000, 0, 1, 1},
      {7395, 1000000000, 64000000, 1000000000, 64000000, 1, 1, 0},
      {7395, 999999999, 64000000, 999999999, 64000000, 0, 1, 1},
      {7395, k6GiB, k6GiB - 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1, 0},  // saturates, no wrap
      {7395, 4ull << 30, 1ull << 20, 0xFFFFFFFFu, 1u << 20, 1, 0, 0},
      {7395, 2ull << 30, 3ull << 29, 0x80000000u, 0x60000000u, 1, 1, 0},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + " total " + std::to_string(c.total));
    // A fresh record for each row, so the flags checked come only from this row's run.
    record_ = PlatformCheckResult{};
    machine_.SetHardware(Hardware{c.total, c.available, {}});
    // The step returns 0 even when a requirement is missed; the outcome shows only in the record's
    // flags.
    ASSERT_EQ(checkMemory(record_, Model(c.series)), 0);
    EXPECT_EQ(record_.ramCurrent, c.shownTotal);
    EXPECT_EQ(record_.availMemCurrent, c.shownAvailable);
    EXPECT_EQ(record_.ramRequired, Model(c.series).ramBytes);
    EXPECT_EQ(record_.availMemRequired, Model(c.series).availMemBytes);
    EXPECT_EQ(record_.ramOk, c.ramOk);
    EXPECT_EQ(record_.availMemOk, c.availOk);
    EXPECT_EQ(record_.preventUpgrade, c.prevent);
    // Logged unsigned: 2 GiB and more never show as a negative number.
    EXPECT_TRUE(Logged("I Current Memory RAM Size = " + std::to_string(c.shownTotal)));
    EXPECT_TRUE(Logged("I Current Memory available = " + std::to_string(c.shownAvailable)));
  }
}

TEST_F(HardwareCheckTest, MemoryLinesAndUndescribedMemory) {
  // The 7392 minimums are 512000000 bytes of RAM and 64000000 available, and current values are
  // logged before minimums.
  machine_.SetHardware(Hardware{536870912, 300000000, {}});
  ASSERT_EQ(checkMemory(record_, Model(7392)), 0);
  auto lines = machine_.PrecheckLines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "I Current Memory RAM Size = 536870912",
                       "I Current Memory available = 300000000",
                       "I Minimum Memory RAM Size = 512000000",
                       "I Minimum Memory available = 64000000",
                   }));

  // With no total memory described, the step fails with rc 2 in the log and leaves ramCurrent at
  // 0.
  machine_.SetHardware(Hardware{std::nullopt, 0, {}});
  record_ = PlatformCheckResult{};
  EXPECT_EQ(checkMemory(record_, Model(7392)), PRECHECK_MEMORY_INFO_UNREADABLE);
  EXPECT_EQ(record_.ramCurrent, 0u);
  EXPECT_TRUE(Logged("E GetMemoryInfo() failed. rc = 2"));
}

// ---- processors -----------------------------------------------------------

struct CpuCase {
  std::int32_t series;
  std::vector<std::uint32_t> mhz;  // one entry a counted processor
  // 1 marks an installed release 1.x or 2.x, as the 5318 rows show.
  int oldReleaseLine;
  // The expected processor count after any halving, and the speed the record shows.
  std::uint32_t count, shownMhz;
  std::int16_t countOk, mhzOk, prevent;
};

TEST_F(HardwareCheckTest, ProcessorsPerModel) {
  // Speeds just under a requirement are raised to it and pass: on 7395, 3100 is 100 below 3200 and
  // shows as 3200, while 3099 stays as it is and fails; 2618 accepts 280 against 300 but not 279,
  // and 7392 accepts 810 against 866 but not 809. Halving uses integer division, so three
  // processors count as one.
  const CpuCase cases[] = {
      // 7395x: hyper-threading doubles the count, which is always halved.
      {7395, {3200, 3200, 3200, 3200}, 0, 2, 3200, 1, 1, 0},
      {7395, {3400, 3400}, 0, 1, 3400, 0, 1, 1},
      {7395, {3100, 3100, 3100, 3100}, 0, 2, 3200, 1, 1, 0},
      {7395, {3099, 3099, 3099, 3099}, 0, 2, 3099, 1, 0, 1},
      // 5318m halves except for an installed release 1.x or 2.x.
      {5318, {2400, 2400}, 1, 2, 2400, 1, 1, 0},
      {5318, {2400, 2400}, 0, 1, 2400, 1, 1, 0},
      {5318, {2400, 2400, 2400}, 0, 1, 2400, 1, 1, 0},  // 3 halve to 1
      {5318, {2400}, 0, 0, 2400, 0, 1, 1},
      {5318, {1950}, 1, 1, 2000, 1, 1, 0},
      // 2618k: a speed at the requirement takes the tolerance branch.
      {2618, {285}, 0, 1, 300, 1, 1, 0},
      {2618, {300}, 0, 1, 300, 1, 1, 0},
      {2618, {301}, 0, 1, 301, 1, 1, 0},
      {2618, {279}, 0, 1, 279, 1, 0, 1},
      {2618, {280, 280}, 0, 2, 300, 1, 1, 0},
      // 7392qd counts as is.
      {7392, {866, 866}, 0, 2, 866, 1, 1, 0},
      {7392, {810}, 0, 1, 866, 0, 1, 1},
      {7392, {809, 809}, 0, 2, 809, 1, 0, 1},
  };
  for (const CpuCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + " x" + std::to_string(c.mhz.size()) + " @" +
                 std::to_string(c.mhz[0]) + " old " + std::to_string(c.oldReleaseLine));
    machine_.SetProcessors(c.mhz);
    record_ = PlatformCheckResult{};
    // On 5318 this decides whether the processor count is halved.
    State().oldReleaseLine = c.oldReleaseLine;
    ASSERT_EQ(checkProcessors(record_, Model(c.series)), 0);
    EXPECT_EQ(record_.cpuCountCurrent, c.count);
    EXPECT_EQ(record_.cpuMhzCurrent, c.shownMhz);
    EXPECT_EQ(record_.cpuCountRequired, Model(c.series).cpuCount);
    EXPECT_EQ(record_.cpuMhzRequired, Model(c.series).cpuMhz);
    EXPECT_EQ(record_.cpuCountOk, c.countOk);
    EXPECT_EQ(record_.cpuMhzOk, c.mhzOk);
    EXPECT_EQ(record_.preventUpgrade, c.prevent);
    // Set only when the step completes; the failing run below leaves it at 0.
    EXPECT_EQ(record_.cpuChecked, 1);
  }
}

TEST_F(HardwareCheckTest, ProcessorLinesShowTheSpeedBeforeItIsReplaced) {
  machine_.SetProcessors({285});
  ASSERT_EQ(checkProcessors(record_, Model(2618)), 0);
  EXPECT_EQ(machine_.PrecheckLines(), (std::vector<std::string>{
                                          "I Current Num of CPUs = 1",
                                          "I Current CPU Speed = 285",
                                          "I Minimum Num of CPU = 1",
                                          "I Minimum CPU Speed = 300",
                                      }));
  // The log carries the measured 285, while the record holds the 300 it was raised to.
  EXPECT_EQ(record_.cpuMhzCurrent, 300u);
}

TEST_F(HardwareCheckTest, EveryProcessorIsReadButOnlyTheFirstSpeedIsUsed) {
  // All eight processors are counted, but the speed comes from processor 0 alone.
  machine_.SetProcessors({900, 100, 100, 100, 100, 100, 100, 100});
  ASSERT_EQ(checkProcessors(record_, Model(7392)), 0);
  EXPECT_EQ(record_.cpuCountCurrent, 8u);
  EXPECT_EQ(record_.cpuMhzCurrent, 900u);

  // The eighth processor without a speed fails the probe, so it was read.
  machine_.SetProcessors({900, 900, 900, 900, 900, 900, 900});
  // Keys 0 to 6 carry speeds, while key 7 is created with only an Identifier value, so its speed
  // lookup fails with error 2.
  machine_.SetValue(u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\7", u"Identifier",
                  win::REG_DWORD, "\0\0\0\0", 4);
  record_ = PlatformCheckResult{};
  EXPECT_EQ(checkProcessors(record_, Model(7392)), PRECHECK_CPU_INFO_UNREADABLE);
  EXPECT_EQ(record_.cpuChecked, 0);
  auto lines = machine_.PrecheckLines();
  ASSERT_EQ(lines.size(), 6u);  // 4 lines of the first run
  // The two lines this run adds are the failed value read and then the step's rc 10010.
  EXPECT_EQ(lines[4],
            "E PreCheck failed to get the value QMcw_cVALUE_CPUSPEEDMH from registry key "
            "\"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\7\" due to WinNT error code 2.");
  EXPECT_EQ(lines[5], "E GetCPUInfo() failed. rc = 10010");
}

TEST_F(HardwareCheckTest, NoProcessorKeyFailsTheStep) {
  // The default machine has no processor key, so opening it fails with error 2 and the step
  // returns rc 10008.
  EXPECT_EQ(checkProcessors(record_, Model(7395)), PRECHECK_CPU_INFO_UNREADABLE);
  EXPECT_EQ(machine_.PrecheckLines(),
            (std::vector<std::string>{
                "E PreCheck failed to open registry key QMcw_cKEY_CENTRALPROCESSOR due to WinNT "
                "error code 2.",
                "E GetCPUInfo() failed. rc = 10008",
            }));
}

// ---- BIOS -----------------------------------------------------------------

struct BiosCase {
  std::int32_t series;
  win::DWORD type;
  std::u16string value;  // NULs separate the strings of a multi-string
  // Copied into setupWizardMode; only with 1 does a failed comparison set preventUpgrade.
  std::int16_t setupMode;
  // The comparison text expected in biosCurrent, which is capped at 64 characters, as the
  // 80-character rows show.
  std::string current;
  std::int16_t ok, prevent;
};

TEST_F(HardwareCheckTest, BiosPerModel) {
  using namespace std::string_literals;
  const std::u16string twoStrings = u"VelbrixBIOS 4.0\0Version 10.02"s;
  const std::u16string longText(80, u'x');
  // 7395 passes text equal to its requirement or sorting after it, 7392 only an equal one, and
  // 5318 any text; in every row a failure sets preventUpgrade only with setup mode 1, and an
  // 80-character value is cut to 64.
  const BiosCase cases[] = {
      // "at least": equal or sorting after the requirement.
      {7395, win::REG_MULTI_SZ, twoStrings, 0, "Version 10.02", 1, 0},
      {7395, win::REG_SZ, u"Version 09.99 rev A", 0, "Version 09.99", 0, 0},
      {7395, win::REG_SZ, u"Version 09.99 rev A", 1, "Version 09.99", 0, 1},
      {7395, win::REG_SZ, u"version 10.00", 1, "version 10.00", 0, 1},  // search is case-sensitive
      // "equal": 7392qd with the same two strings is not ok.
      {7392, win::REG_MULTI_SZ, twoStrings, 0, "Version 10.02", 0, 0},
      {7392, win::REG_MULTI_SZ, twoStrings, 1, "Version 10.02", 0, 1},
      {7392, win::REG_SZ, u"BIOS Version 07.00.1", 1, "Version 07.00", 1, 0},
      {2618, win::REG_SZ, u"Torva 6.0.3 build", 1, "6.0.3 ", 1, 0},
      {2618, win::REG_SZ, u"Torva 6.0.2", 1, "6.0.2", 0, 1},
      {2618, win::REG_SZ, u"Torva 6.0", 0, "6.0", 0, 0},  // fewer characters than taken
      // 5318m: shown only, always ok, even without the search text.
      {5318, win::REG_SZ, u"v15.00", 1, "v15.00", 1, 0},
      {5318, win::REG_SZ, longText, 1, std::string(64, 'x'), 1, 0},
      {7395, win::REG_SZ, longText, 0, std::string(64, 'x'), 0, 0},
  };
  for (const BiosCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + " " + vettora_test::Utf8(c.value) + " mode " +
                 std::to_string(c.setupMode));
    machine_.SetBios(c.type, c.value);
    record_ = PlatformCheckResult{};
    // Stored in the module state because the step reads the mode from there, not from the model.
    State().setupWizardMode = c.setupMode;
    ASSERT_EQ(checkSystemBios(record_, Model(c.series)), 0);
    // The requirement is held as the model's UTF-16 text and is compared here as UTF-8.
    EXPECT_EQ(Text(record_.biosRequired), vettora_test::Utf8(Model(c.series).biosRequired));
    EXPECT_EQ(Text(record_.biosCurrent), c.current);
    EXPECT_EQ(record_.biosOk, c.ok);
    EXPECT_EQ(record_.preventUpgrade, c.prevent);
  }
}

TEST_F(HardwareCheckTest, MultiStringBiosIsLoggedAsOneLine) {
  using namespace std::string_literals;
  // The NUL between the two strings is logged as a space, and only the second string, "Version
  // 10.02", is taken for the comparison.
  machine_.SetBios(win::REG_MULTI_SZ, u"VelbrixBIOS 4.0\0Version 10.02"s);
  ASSERT_EQ(checkSystemBios(record_, Model(7395)), 0);
  EXPECT_EQ(machine_.PrecheckLines(), (std::vector<std::string>{
                                          "I System BIOS Version = VelbrixBIOS 4.0 Version 10.02",
                                          "I Current BIOS Version for comparision= Version 10.02",
                                          "I Minimum BIOS Version for comparision= Version 10.00",
                                      }));
}

TEST_F(HardwareCheckTest, BiosValueLargerThanTheBufferFailsTheStep) {
  // 600 characters plus the terminating NUL take (600 + 1) × 2 = 1202 bytes, more than the step
  // reads into.
  machine_.SetBios(win::REG_SZ, std::u16string(600, u'V'));  // 1202 bytes
  EXPECT_EQ(checkSystemBios(record_, Model(7395)), PRECHECK_BIOS_INFO_UNREADABLE);
  EXPECT_EQ(Text(record_.biosRequired), "Version 10.00");  // copied before the probe
  auto lines = machine_.PrecheckLines();
  ASSERT_EQ(lines.size(), 3u);
  // The probe error 234 is logged twice, first by the registry read and then by the BIOS step,
  // before the step's rc 10013.
  EXPECT_EQ(lines[0],
            "E PreCheck failed to get value \"SystemBiosVersion\" from registry key "
            "\"HARDWARE\\DESCRIPTION\\System\" due to error code 234.");
  EXPECT_EQ(lines[1],
            "E PreCheck failed to get the value  of the system BIOS version from the key "
            "\"HARDWARE\\DESCRIPTION\\System\" due to WinNT error code 234.");
  EXPECT_EQ(lines[2], "E GetSystemBIOSInfo() failed. rc = 10013");
}

// ---- hard drives ----------------------------------------------------------

struct DriveCase {
  std::int32_t series;
  // Sizes in MB of the described disks, in order.
  std::vector<std::uint32_t> disksMB;
  // The expected sizeCurrentMB of each probed drive, after any raising to the requirement.
  std::vector<std::uint32_t> shownMB;
  std::vector<std::int16_t> ok;  // drive1..drive3
  std::int16_t prevent;
};

TEST_F(HardwareCheckTest, HardDrivesPerModel) {
  // Sizes up to 2000 MB under the requirement are raised to it and pass (138000 shows as 140000 on
  // 7395), one MB more short fails, and 2618 allows no shortfall. Only as many drives as the model
  // lists are probed, so the fourth disk on 7392 is ignored, and drives beyond that count keep ok
  // 1 with zero sizes.
  const DriveCase cases[] = {
      {7395, {140000}, {140000}, {1, 1, 1}, 0},
      {7395, {138000}, {140000}, {1, 1, 1}, 0},  // within the tolerance: shown as required
      {7395, {137999}, {137999}, {0, 1, 1}, 1},
      {5318, {34000}, {36000}, {1, 1, 1}, 0},
      {5318, {33999}, {33999}, {0, 1, 1}, 1},
      {2618, {7000}, {7000}, {1, 1, 1}, 0},
      {2618, {6999}, {6999}, {0, 1, 1}, 1},  // no tolerance
      {7392, {18000, 16000, 20000}, {18000, 18000, 20000}, {1, 1, 1}, 0},
      {7392, {18000, 15999, 18000}, {18000, 15999, 18000}, {1, 0, 1}, 1},
      {7392, {18000, 18000, 15999, 9999}, {18000, 18000, 15999}, {1, 1, 0}, 1},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + " first disk " + std::to_string(c.disksMB[0]));
    machine_.SetHardware(Hardware{std::nullopt, 0, c.disksMB});
    record_ = PlatformCheckResult{};
    ASSERT_EQ(checkHardDrives(record_, Model(c.series)), 0);
    const PlatformDriveCheck* drives[] = {&record_.drive1, &record_.drive2, &record_.drive3};
    const std::uint32_t probed = Model(c.series).drives;
    // The current and required counts are both the model's drive count, whatever the number of
    // disks described.
    EXPECT_EQ(record_.driveCountCurrent, probed);
    EXPECT_EQ(record_.driveCountRequired, probed);
    EXPECT_EQ(record_.driveCountOk, 1);
    for (std::uint32_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("drive " + std::to_string(k + 1));
      EXPECT_EQ(drives[k]->ok, c.ok[k]);
      EXPECT_EQ(drives[k]->sizeCurrentMB, k < probed ? c.shownMB[k] : 0u);
      EXPECT_EQ(drives[k]->sizeRequiredMB, k < probed ? Model(c.series).driveSizeMB : 0u);
    }
    EXPECT_EQ(record_.preventUpgrade, c.prevent);
  }
}

TEST_F(HardwareCheckTest, DriveLinesFollowTheComparisonExceptOn2618k) {
  // The 17000 and 16500 MB drives are logged as 18000, the size they were raised to, and the log
  // numbers drives from 0.
  machine_.SetHardware(Hardware{std::nullopt, 0, {17000, 18000, 16500}});
  ASSERT_EQ(checkHardDrives(record_, Model(7392)), 0);
  EXPECT_EQ(machine_.PrecheckLines(), (std::vector<std::string>{
                                          "I Current Number of Hard drives = 3",
                                          "I Minimum Number of Hard drives = 3",
                                          "I Current Size of Drive 0 = 18000",
                                          "I Minimum Size of Drive 0 = 18000",
                                          "I Current Size of Drive 1 = 18000",
                                          "I Minimum Size of Drive 1 = 18000",
                                          "I Current Size of Drive 2 = 18000",
                                          "I Minimum Size of Drive 2 = 18000",
                                      }));
  // 2618 sets the flag that logs sizes before they are compared and raised, and 7395 does not.
  EXPECT_TRUE(Model(2618).logDrivesBeforeComparison);
  EXPECT_FALSE(Model(7395).logDrivesBeforeComparison);
}

TEST_F(HardwareCheckTest, SecondDriveThatCannotBeOpenedStopsTheStep) {
  // There is one disk where 7392 needs three, so the second drive cannot be opened (error 2) and
  // the step stops.
  machine_.SetHardware(Hardware{std::nullopt, 0, {18000}});
  EXPECT_EQ(checkHardDrives(record_, Model(7392)), PRECHECK_DISK_SIZE_UNREADABLE);
  // The first drive's size was already stored, but the count and the ok flag stay 0 from the fresh
  // record because the step ended before comparing.
  EXPECT_EQ(record_.drive1.sizeCurrentMB, 18000u);
  EXPECT_EQ(record_.driveCountCurrent, 0u);
  EXPECT_EQ(record_.drive1.ok, 0);
  EXPECT_EQ(machine_.PrecheckLines(),
            (std::vector<std::string>{
                "E PreCheck failed to get the drive geometry due to WinNT error code 2.",
                "E GetPhysicalDiskSize() failed for Drive 1. rc = 0",
            }));
}

TEST_F(HardwareCheckTest, FailedGeometryRequestFailsTheFirstDrive) {
  machine_.SetHardware(Hardware{std::nullopt, 0, {140000}});
  // Makes the geometry request fail with error 21 for the first drive; using EXPECT rather than
  // ASSERT on the next line lets ClearFaults run, so later tests are not affected.
  win::fault::SetFault("DeviceIoControl", 21);
  EXPECT_EQ(checkHardDrives(record_, Model(7395)), PRECHECK_DISK_SIZE_UNREADABLE);
  win::fault::ClearFaults();
  // The log numbers drives from 0, so this first drive is Drive 0, where the previous test's
  // second drive was Drive 1.
  EXPECT_EQ(machine_.PrecheckLines(),
            (std::vector<std::string>{
                "E PreCheck failed to get the drive geometry due to WinNT error code 21.",
                "E GetPhysicalDiskSize() failed for Drive 0. rc = 0",
            }));
}

}  // namespace
}  // namespace vettora
