// getPlatformValidationStatus: the series read, the record reset, the
// per-model sequence, the verdicts and the lines around them.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "model_machines.h"
#include "module_state.h"
#include "precheck_machine.h"
#include "vettora/codes.h"

namespace vettora {
namespace {

using vettora_test::DescribePassingModel;
using vettora_test::DescribePassingRelease;
using vettora_test::PatchMif;
using vettora_test::ServerMif;
using vettora_test::Utf8;
using vettora_test::Hardware;
using vettora_test::PatternRecord;
using vettora_test::PrecheckMachine;
using vettora_test::Text;

using Lines = std::vector<std::string>;

// These are the closing lines when migration is not required and nothing blocks the upgrade;
// several tests match them against the last three log lines.
const Lines kClosingFalse = {
    "I Platform Migration Required is FALSE",
    "I Prevent Upgrade Process is FALSE",
    "I getPlatformValidationStatus() ended",
};

// Everything before the drive-letter fields is zero but the series; the
// drive-letter texts keep the caller's bytes.
void ExpectResetWithSeries(const PlatformCheckResult& r, std::int32_t series) {
  // Starting from the pattern makes every byte from driveLettersRequired onward expect 0xAB, so
  // the reset must leave those bytes untouched.
  PlatformCheckResult expected = PatternRecord();
  // offsetof gives the byte count of everything before driveLettersRequired, which is the span the
  // reset is expected to zero.
  std::memset(&expected, 0, offsetof(PlatformCheckResult, driveLettersRequired));
  expected.series = series;
  // preventUpgrade is expected to be cleared by name, apart from the zeroed prefix.
  expected.preventUpgrade = 0;
  // Comparing bytes rather than fields also covers padding: zero inside the prefix and 0xAB after
  // it.
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

// When Series cannot be read, the call returns the registry error before it writes the record or
// the module's current series.
TEST(PlatformValidationTest, UnreadableSeriesLeavesTheRecordUntouched) {
  struct Case {
    const char* reg;
    std::int32_t code;
    std::string line;
  };
  const Case cases[] = {
      {"", PRECHECK_REGISTRY_KEY_OPEN_FAILED,
       "E PreCheck failed to open registry key \"Software\\Orvane\\Base\\Configuration\\Platform\""
       " due to WinNT error code 2."},
      {"[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Base\\Configuration\\Platform]\n\"Model\"=dword:1\n",
       PRECHECK_REGISTRY_VALUE_READ_FAILED,
       "E PreCheck failed to get the value Series from registry key "
       "\"Software\\Orvane\\Base\\Configuration\\Platform\" due to WinNT error code 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PrecheckMachine machine;
    // With an empty text the Platform key does not exist, so opening it fails with WinNT error 2.
    // The second row has the key but only a "Model" value, so reading Series fails with error 2.
    if (*c.reg) machine.ImportReg(std::string("Windows Registry Editor Version 5.00\n\n") + c.reg);
    // This is preset to a value the call would not write, so it shows that the module state is
    // left alone on this failure.
    State().currentPlatformSeries = 4242;
    PlatformCheckResult record = PatternRecord();
    const PlatformCheckResult before = record;
    EXPECT_EQ(getPlatformValidationStatus(0, &record), c.code);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(State().currentPlatformSeries, 4242);
    // Only the start line and the error are logged; this early return writes no closing lines.
    EXPECT_EQ(machine.PrecheckLines(), (Lines{"I getPlatformValidationStatus() started", c.line}));
  }
}

// An unknown series still resets the record and stores the series in the module state before
// PRECHECK_UNKNOWN_PLATFORM_SERIES is returned.
TEST(PlatformValidationTest, UnknownSeriesResetsTheRecordAndAnswers10006) {
  PrecheckMachine machine;
  // The machine first gets a full passing 7392 description, so the zeroed measurements prove that
  // no hardware step ran for the unknown series.
  DescribePassingModel(machine, 7392);
  machine.SetSeries(9999);
  PlatformCheckResult record = PatternRecord();
  EXPECT_EQ(getPlatformValidationStatus(0, &record), PRECHECK_UNKNOWN_PLATFORM_SERIES);
  ExpectResetWithSeries(record, 9999);
  EXPECT_EQ(State().currentPlatformSeries, 9999);
  Lines expected = {"I getPlatformValidationStatus() started", "E Unknown Platform type = 9999."};
  // The closing lines follow the error, so this path still reports its verdicts, unlike the
  // unreadable-series path.
  expected.insert(expected.end(), kClosingFalse.begin(), kClosingFalse.end());
  EXPECT_EQ(machine.PrecheckLines(), expected);
}

// Series 2617, 5317 and 7391 run only the software and service-update steps, set
// migrationRequired, and get every hardware flag set to 1 without measuring. The machine has no
// hardware description, so any measurement would fail.
TEST(PlatformValidationTest, MigrationOnlyModelsMeasureNoHardware) {
  for (std::int32_t series : {2617, 5317, 7391}) {
    SCOPED_TRACE(series);
    PrecheckMachine machine;  // no hardware description at all
    machine.SetSeries(series);
    DescribePassingRelease(machine);
    PlatformCheckResult record = PatternRecord();
    ASSERT_EQ(getPlatformValidationStatus(0, &record), 0);
    EXPECT_EQ(record.series, series);
    EXPECT_EQ(record.migrationRequired, 1);
    EXPECT_EQ(record.swVersionOk, 1);
    EXPECT_EQ(record.suOk, 1);
    EXPECT_EQ(Text(record.suCurrent), "SV30306SU02S");
    for (std::int16_t flag :
         {record.availMemOk, record.cpuChecked, record.cpuCountOk, record.cpuMhzOk, record.biosOk,
          record.ramOk, record.raidCardOk, record.raidFirmwareOk, record.raidDriverOk,
          record.powerConsoleOk, record.driveCountOk, record.drive1.ok, record.drive2.ok,
          record.drive3.ok, record.driveLettersOk})
      EXPECT_EQ(flag, 1);
    // The required and current counts keep their reset zero, showing that no hardware step wrote
    // them.
    EXPECT_EQ(record.ramRequired, 0u);
    EXPECT_EQ(record.cpuCountCurrent, 0u);
    EXPECT_EQ(record.driveCountRequired, 0u);
    EXPECT_EQ(record.preventUpgrade, 0);
    auto lines = machine.PrecheckLines();
    // These models log the minimum QFX version with an empty value.
    const Lines closing = {"I Minimum QFX version = ", "I Platform Migration Required is TRUE",
                           "I Prevent Upgrade Process is FALSE",
                           "I getPlatformValidationStatus() ended"};
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "I getPlatformValidationStatus() started");
    // The software step's QFX line is followed directly by the three closing lines, with no
    // hardware lines in between.
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()), closing);  // the software step, then nothing
  }
}

// A failing software step returns its code at once for every model and sets preventUpgrade. The
// later steps' flags keep their reset zero.
TEST(PlatformValidationTest, AnUnreadableReleaseStopsEveryModelAtItsFirstStep) {
  struct Case {
    std::int32_t series;
    std::u16string release;  // empty: no value
    std::int32_t code;
    std::string failureLine;
  };
  const Case cases[] = {
      {2617, u"", PRECHECK_SW_VERSION_UNREADABLE, "E Failed to validate SV 2617k return code 10002."},
      {7392, u"", PRECHECK_SW_VERSION_UNREADABLE, "E Failed to validate SV 7392QD return code 10002."},
      {7395, u"05.00.00.00", PRECHECK_SW_VERSION_UNKNOWN_LINE,
       "E Failed to validate SV 7395x return code 10003."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    PrecheckMachine machine;
    DescribePassingModel(machine, c.series);
    if (c.release.empty())
      win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\ZELK");
    else
      machine.SetRelease(c.release);
    PlatformCheckResult record = PatternRecord();
    EXPECT_EQ(getPlatformValidationStatus(0, &record), c.code);
    EXPECT_EQ(record.swVersionOk, 0);
    EXPECT_EQ(record.preventUpgrade, 1);
    // No later step ran; a migration-only model is still sent to its migration.
    for (std::int16_t flag : {record.availMemOk, record.cpuChecked, record.ramOk, record.biosOk,
                              record.raidCardOk, record.driveCountOk, record.drive1.ok})
      EXPECT_EQ(flag, 0);
    EXPECT_EQ(record.ramRequired, 0u);
    // migrationRequired is still 1 for 2617 although the software step failed, so it is set from
    // the series before that step.
    EXPECT_EQ(record.migrationRequired, c.series == 2617 ? 1 : 0);
    auto lines = machine.PrecheckLines();
    ASSERT_GE(lines.size(), 4u);
    // The failure line carries the model's text form (2617k, 7392QD, 7395x) and the returned code.
    // It sits fourth from the end, ahead of the three closing lines.
    EXPECT_EQ(lines[lines.size() - 4], c.failureLine);
    EXPECT_EQ(lines[lines.size() - 2], "I Prevent Upgrade Process is TRUE");
  }
}

// A release that is read but too old sets swVersionOk to 0 and preventUpgrade to 1, yet the call
// returns 0 and every hardware step still runs.
TEST(PlatformValidationTest, AnOldReleaseBlocksYetTheHardwareIsMeasured) {
  // A 5318m at 2.5 counts its processors whole; at 3.x it halves them.
  struct Case {
    std::u16string release;
    std::string component;
    std::int16_t swOk;
    std::uint32_t cpus;
  };
  for (const Case& c : {Case{u"02.50.06.13", "02.50.06", 0, 2}, Case{u"02.50.06.14", "02.50.06", 1, 2},
                        Case{u"03.03.06.00", "03.03.06", 1, 1}}) {
    SCOPED_TRACE(Utf8(c.release));
    PrecheckMachine machine;
    DescribePassingModel(machine, 5318);
    machine.SetRelease(c.release);
    machine.SetInventory({ServerMif(c.component),
                          PatchMif("Sonavault Service Update SV25006SU02S", c.component)});
    PlatformCheckResult record = PatternRecord();
    ASSERT_EQ(getPlatformValidationStatus(0, &record), 0);
    EXPECT_EQ(record.swVersionOk, c.swOk);
    EXPECT_EQ(record.suOk, 1);
    EXPECT_EQ(record.preventUpgrade, c.swOk ? 0 : 1);
    EXPECT_EQ(record.ramOk, 1);  // the sequence went on
    EXPECT_EQ(record.cpuCountCurrent, c.cpus);
    EXPECT_EQ(record.drive1.ok, 1);
  }
}

// Each model described by DescribePassingModel passes every item with code 0. The 2618 has no RAID
// controller, so raidPresent is 0 there while its RAID flags are still 1.
TEST(PlatformValidationTest, PassingServersOfEveryFullModel) {
  struct Case {
    std::int32_t series;
    std::int16_t raidPresent;  // the model without a controller has its RAID items preset
  };
  for (Case c : {Case{2618, 0}, Case{5318, 1}, Case{7392, 1}, Case{7395, 1}}) {
    SCOPED_TRACE(c.series);
    PrecheckMachine machine;
    DescribePassingModel(machine, c.series);
    PlatformCheckResult record = PatternRecord();
    ASSERT_EQ(getPlatformValidationStatus(0, &record), 0);
    EXPECT_EQ(record.migrationRequired, 0);
    EXPECT_EQ(record.preventUpgrade, 0);
    for (std::int16_t flag : {record.swVersionOk, record.suOk, record.availMemOk,
                              record.cpuChecked, record.cpuCountOk, record.cpuMhzOk,
                              record.biosOk, record.ramOk, record.raidCardOk,
                              record.raidFirmwareOk, record.raidDriverOk, record.powerConsoleOk,
                              record.driveCountOk, record.drive1.ok, record.drive2.ok,
                              record.drive3.ok, record.driveLettersOk})
      EXPECT_EQ(flag, 1);
    EXPECT_EQ(record.raidPresent, c.raidPresent);
    auto lines = machine.PrecheckLines();
    ASSERT_GE(lines.size(), 3u);
    // The last three log lines are exactly the closing lines, with migration and prevent both
    // FALSE.
    EXPECT_TRUE(std::equal(kClosingFalse.begin(), kClosingFalse.end(), lines.end() - 3));
  }
}

// A step that cannot read its data returns its code at once. Fields written by earlier steps
// remain, and later steps keep the reset values. The drive-letter fields keep the pattern because
// the final step never ran.
TEST(PlatformValidationTest, FirstFailingStepStopsTheSequence) {
  struct Case {
    std::int32_t series;
    const char* broken;
    std::int32_t code;
    std::string failureLine;
  };
  const Case cases[] = {
      {2618, "memory", PRECHECK_MEMORY_INFO_UNREADABLE,
       "E Failed to validate SV 2618k return code 10011."},
      {5318, "processors", PRECHECK_CPU_INFO_UNREADABLE,
       "E Failed to validate SV 5318M return code 10007."},
      {7395, "bios", PRECHECK_BIOS_INFO_UNREADABLE,
       "E Failed to validate SV 7395x return code 10012."},
      {7392, "drives", PRECHECK_DISK_SIZE_UNREADABLE,
       "E Failed to validate SV 7392QD return code 10016."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    PrecheckMachine machine;
    DescribePassingModel(machine, c.series);
    const std::string what = c.broken;
    // No totalMemory means no memory section, so the memory step, the first hardware step, fails
    // on the 2618.
    if (what == "memory") machine.SetHardware(Hardware{std::nullopt, 0, {8000}});
    if (what == "processors")
      win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor");
    if (what == "bios") {
      win::HKEY key = nullptr;
      ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System", 0,
                                   win::KEY_ALL_ACCESS, &key),
                0);
      ASSERT_EQ(win::RegDeleteValueW(key, u"SystemBiosVersion"), 0);
      win::RegCloseKey(key);
    }
    // The 7392 fixture has three disks; with only two described, the drives step returns
    // PRECHECK_DISK_SIZE_UNREADABLE.
    if (what == "drives") machine.SetHardware(Hardware{1ull << 30, 1ull << 29, {18432, 18432}});

    PlatformCheckResult record = PatternRecord();
    EXPECT_EQ(getPlatformValidationStatus(0, &record), c.code);
    // What the steps before the failure measured is kept; later steps' fields stay reset.
    EXPECT_EQ(record.ramRequired != 0, what != "memory");
    EXPECT_EQ(record.cpuChecked, what == "memory" || what == "processors" ? 0 : 1);
    EXPECT_EQ(Text(record.biosRequired).empty(), what == "memory" || what == "processors");
    // biosOk is 1 only when the BIOS step finished, which is the row that failed later at the
    // drives.
    EXPECT_EQ(record.biosOk, what == "drives" ? 1 : 0);
    EXPECT_EQ(record.driveCountCurrent, 0u);
    EXPECT_EQ(record.driveCountRequired, 0u);
    EXPECT_EQ(record.drive2.ok, 0);
    // 0xABAB is the pattern byte twice in a 16-bit field, so driveLettersOk was never written, not
    // even by the reset.
    EXPECT_EQ(record.driveLettersOk, static_cast<std::int16_t>(0xABAB));  // no finish
    // A read failure in a hardware step returns a code without blocking the upgrade, unlike a
    // failing software step.
    EXPECT_EQ(record.preventUpgrade, 0);

    auto lines = machine.PrecheckLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], c.failureLine);
    EXPECT_TRUE(std::equal(kClosingFalse.begin(), kClosingFalse.end(), lines.end() - 3));
  }
}

// Only mode & 0xFFFF decides setup mode: 0x10001 acts as 1, while 0x10000 and -65536 (0xFFFF0000)
// act as 0.
TEST(PlatformValidationTest, OnlyTheLowHalfOfTheModeCounts) {
  // A 7395x whose BIOS is too old blocks the upgrade only in setup mode.
  struct Case {
    std::int32_t mode;
    std::int16_t prevent;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{0x10000, 0}, Case{0x10001, 1}, Case{-65536, 0}}) {
    SCOPED_TRACE(c.mode);
    PrecheckMachine machine;
    DescribePassingModel(machine, 7395);
    // "Version 09.00" in place of the fixture's passing "Version 10.00" makes biosOk 0 in every
    // mode; only the blocking differs.
    machine.SetBios(win::REG_SZ, u"Version 09.00");
    PlatformCheckResult record = PatternRecord();
    ASSERT_EQ(getPlatformValidationStatus(c.mode, &record), 0);
    EXPECT_EQ(record.biosOk, 0);
    EXPECT_EQ(record.preventUpgrade, c.prevent);
    auto lines = machine.PrecheckLines();
    EXPECT_EQ(lines[lines.size() - 2], c.prevent ? "I Prevent Upgrade Process is TRUE"
                                                 : "I Prevent Upgrade Process is FALSE");
  }
}

// The same record is used for both calls, so the second call must remove the stale text and
// verdicts of the first.
TEST(PlatformValidationTest, ASecondCallShowsNoRemainsOfTheFirst) {
  PrecheckMachine machine;
  DescribePassingModel(machine, 7395);
  // 70 characters are cut to the 64 that biosCurrent holds, which fills the field with no NUL
  // inside it.
  machine.SetBios(win::REG_SZ, std::u16string(70, u'Q'));
  PlatformCheckResult record = PatternRecord();
  ASSERT_EQ(getPlatformValidationStatus(0, &record), 0);
  EXPECT_EQ(Text(record.biosCurrent), std::string(64, 'Q'));
  EXPECT_EQ(record.preventUpgrade, 0);

  machine.SetBios(win::REG_SZ, u"Version 10.01");
  // Too little RAM blocks the upgrade even in mode 0, unlike the old BIOS, which blocks only in
  // setup mode.
  machine.SetHardware(Hardware{1ull << 20, 1ull << 20, {143000}});  // now too little memory
  ASSERT_EQ(getPlatformValidationStatus(0, &record), 0);
  EXPECT_EQ(Text(record.biosCurrent), "Version 10.01");
  // "Version 10.01" has 13 characters, so positions 13 to 63 must be NUL, with no Q left from the
  // first call.
  EXPECT_TRUE(std::all_of(record.biosCurrent + 13, record.biosCurrent + 64,
                          [](char16_t c) { return c == u'\0'; }));
  EXPECT_EQ(record.biosOk, 1);
  EXPECT_EQ(record.ramOk, 0);
  EXPECT_EQ(record.preventUpgrade, 1);
}

}  // namespace
}  // namespace vettora
