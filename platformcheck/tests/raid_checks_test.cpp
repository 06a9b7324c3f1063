// The RAID step: on the server fixtures through the whole platform check (a
// table of configurations), and the step alone where the module state or an
// injected failure matters.
#include "raid_checks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "megalib.h"
#include "module_state.h"
#include "precheck_machine.h"
#include "vettora/codes.h"
#include "win/fault.h"

namespace vettora {
namespace {

using vettora_test::PatternRecord;
using vettora_test::Has;
using vettora_test::PrecheckMachine;
using vettora_test::Text;

using Lines = std::vector<std::string>;

// Each value sets up the RAID console registry keys before the run; kFixture keeps whatever the
// fixture holds.
enum class Console { kFixture, kNone, kVersionMissing, kSecondKeyOnly, kOld };

// One table row gives the setup, then the code and the RAID fields expected from a whole platform
// check, checked in both modes. The unknown card 4660 is 0x1234, so its type is logged in
// hexadecimal.
struct FixtureCase {
  const char* name;
  const char* model;     // laid over the demo; "" is the demo itself (7392qd)
  const char* adapters;  // replaces the fixture's adapters when given
  Console console;
  std::int32_t code;
  std::int16_t present;
  const char* cardType;
  std::int16_t cardOk, firmwareOk, driverOk, consoleOk;
  const char* firmwareRequired;
  // The line is only searched for among the log lines; its position is not checked.
  std::string line;  // logged; "" for a case that must not ask for adapters at all
};

// clang-format off
const FixtureCase kFixtureCases[] = {
  {"LSI 320-2 with its firmware", "", nullptr, Console::kFixture,
   0, 1, "LSI 320-2", 1, 1, 1, 1, "1L37", "I LSI 320-2 RAID card is OK."},
  {"LSI 1600 with its firmware", "model-5318m", nullptr, Console::kFixture,
   0, 1, "LSI 1600", 1, 1, 1, 1, "111U", "I RAID firmware version 111U is OK."},
  {"LSI 320-1 beside a SCSI host adapter on a 7395x", "model-7395x", nullptr, Console::kFixture,
   0, 1, "LSI 320-1", 1, 1, 1, 1, "1L37", "I Found 1 LSI SCSI Host Adapter."},
  {"LSI 1600 with the other cards' firmware", "",
   R"([{"card": 1171, "firmware": "1L37", "driver": "6.45.2.32"}])", Console::kFixture,
   0, 1, "LSI 1600", 1, 0, 1, 1, "111U", "E Unsupported RAID Firmware version = 1L37"},
  {"LSI 320-1 with the LSI 1600's firmware", "model-7395x",
   R"([{"card": 1312, "firmware": "111U", "driver": "6.45.2.32"}])", Console::kFixture,
   0, 1, "LSI 320-1", 1, 0, 1, 1, "1L37", "E Unsupported RAID Firmware version = 111U"},
  {"LSI 320-2 with the LSI 1600's firmware", "",
   R"([{"card": 1304, "firmware": "G111U", "driver": "6.45.2.32"}])", Console::kFixture,
   0, 1, "LSI 320-2", 1, 0, 1, 1, "1L37", "E Unsupported RAID Firmware version = G111U"},
  {"a SCSI host adapter beside the controller of a 5318m", "model-5318m",
   R"([{"card": 1171, "firmware": "111U"}, {"card": 13365}])", Console::kFixture,
   PRECHECK_RAID_INFO_UNREADABLE, 1, "", 0, 0, 0, 0, "",
   "E Unsupported configuration. Detected 2 LSI Adapters, only support one."},
  {"two controllers", "model-7395x",
   R"([{"card": 1304, "firmware": "1L37"}, {"card": 1304, "firmware": "1L37"}])", Console::kFixture,
   PRECHECK_RAID_INFO_UNREADABLE, 1, "", 0, 0, 0, 0, "",
   "E Unsupported configuration. Detected 2 LSI RAID controllers, only support one."},
  {"an unknown card", "", R"([{"card": 4660, "firmware": "1L37"}])", Console::kFixture,
   PRECHECK_RAID_INFO_UNREADABLE, 0, "", 0, 0, 0, 0, "", "E Extracted unknown RAID card type = 1234"},
  {"a SCSI host adapter alone", "", R"([{"card": 13365}])", Console::kFixture,
   PRECHECK_RAID_INFO_UNREADABLE, 0, "", 0, 0, 0, 0, "",
   "E Unsupported configuration. Detected 0 LSI RAID controllers, only support one."},
  {"a RAID model without an adapter", "model-5318m", "[]", Console::kFixture,
   0, 0, "", 0, 0, 0, 0, "", "E Non-RAID System, unsupported for 5318M"},
  {"the model without a controller", "model-2618k",
   R"([{"card": 1304, "firmware": "none"}])", Console::kNone,
   0, 0, "", 1, 1, 1, 1, "", ""},
  {"no console", "", nullptr, Console::kNone,
   PRECHECK_REGISTRY_KEY_OPEN_FAILED, 1, "LSI 320-2", 1, 1, 1, 0, "1L37",
   "E Failed to validate SV 7392QD return code 10000."},
  {"a console key without its version", "", nullptr, Console::kVersionMissing,
   PRECHECK_REGISTRY_VALUE_READ_FAILED, 1, "LSI 320-2", 1, 1, 1, 0, "1L37",
   "E PreCheck failed to get value \"Version\" from registry key \"Software\\LSI Logic "
   "Corporation\\Power Console Plus Package\\Power Console Plus\\MegaRAID Client\" due to error "
   "code 2."},
  {"the console under its second key", "model-7395x", nullptr, Console::kSecondKeyOnly,
   0, 1, "LSI 320-1", 1, 1, 1, 1, "1L37", "I RAID Power Console version 5.00i is OK."},
  {"an old console", "", nullptr, Console::kOld,
   0, 1, "LSI 320-2", 1, 1, 1, 0, "1L37", "E Unsupported RAID Power Console version = 4.03f"},
  {"the 3.x line's driver on the 5318m's 2.5 release", "model-5318m",
   R"([{"card": 1171, "firmware": "111U", "driver": "6.45.2.32"}])", Console::kFixture,
   0, 1, "LSI 1600", 1, 1, 0, 1, "111U", "E Unsupported RAID Driver version = 6.45.2.32"},
  {"an old driver", "model-5318m",
   R"([{"card": 1171, "firmware": "111U", "driver": "6.34.1.0"}])", Console::kFixture,
   0, 1, "LSI 1600", 1, 1, 0, 1, "111U", "E Unsupported RAID Driver version = 6.34.1.0"},
};
// clang-format on

void SetConsole(const PrecheckMachine& machine, Console console) {
  switch (console) {
    case Console::kFixture:
      return;
    case Console::kNone:
      machine.RemovePowerConsoles();
      return;
    case Console::kVersionMissing:
      machine.RemovePowerConsoles();
      // The second key is created through a Build value holding one empty string (2 bytes, its
      // NUL). The key exists but has no Version value, so the read fails with error 2.
      machine.SetValue(PrecheckMachine::kPowerConsoleKeys[1], u"Build", win::REG_SZ, u"", 2);
      return;
    case Console::kSecondKeyOnly:
      machine.RemovePowerConsoles();
      machine.SetPowerConsole(u"5.00i", 1);
      return;
    case Console::kOld:
      // This replaces the fixture's version under the first key with 4.03f, which fails against
      // the required 5.00i.
      machine.SetPowerConsole(u"4.03f");
      return;
  }
}

// Each row runs on a fresh "demo" machine in mode 0 and mode 1, so the same findings are compared
// with and without setup mode.
TEST(RaidCheckTest, ConfigurationsOfTheServerFixtures) {
  for (const FixtureCase& c : kFixtureCases) {
    for (std::int32_t mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (mode ? " (setup mode)" : ""));
      PrecheckMachine machine("demo");
      if (*c.model) machine.LayOver(c.model);
      if (c.adapters) machine.SetRaidAdapters(c.adapters);
      SetConsole(machine, c.console);

      PlatformCheckResult record = PatternRecord();
      EXPECT_EQ(getPlatformValidationStatus(mode, &record), c.code);
      EXPECT_EQ(record.raidPresent, c.present);
      EXPECT_EQ(Text(record.raidCardType), c.cardType);
      EXPECT_EQ(record.raidCardOk, c.cardOk);
      EXPECT_EQ(record.raidFirmwareOk, c.firmwareOk);
      EXPECT_EQ(record.raidDriverOk, c.driverOk);
      EXPECT_EQ(record.powerConsoleOk, c.consoleOk);
      EXPECT_EQ(Text(record.raidFirmwareRequired), c.firmwareRequired);
      // A code stops the sequence before the hard drives.
      EXPECT_EQ(record.driveCountCurrent != 0, c.code == 0);
      // RAID findings block only in setup mode.
      const bool raidFailed = c.cardOk == 0 || c.firmwareOk == 0 || c.driverOk == 0 || c.consoleOk == 0;
      // Blocking needs mode 1, code 0 and a failed item. For example, in "no console" consoleOk is
      // 0 but the code is 10000, so preventUpgrade stays 0 in both modes.
      EXPECT_EQ(record.preventUpgrade, mode == 1 && c.code == 0 && raidFailed ? 1 : 0);

      const Lines lines = machine.PrecheckLines();
      // An empty line marks the 2618k row: the step must not query adapters at all. No log line
      // may mention LSI or RAID even though an adapter is described.
      if (c.line.empty()) {
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.find("LSI") != std::string::npos || l.find("RAID") != std::string::npos;
        }));
      } else {
        EXPECT_TRUE(Has(lines, c.line)) << c.line;
      }
      // Every adapter-count or card-type failure returning PRECHECK_RAID_INFO_UNREADABLE ends with
      // the GetLSIRAIDInformation() failure line.
      if (c.code == PRECHECK_RAID_INFO_UNREADABLE) {
        EXPECT_TRUE(Has(lines, "E GetLSIRAIDInformation() failed. rc = 10017"));
      }
    }
  }
}

// This fixture calls checkRaid alone: a zeroed record for a 7392QD, version 5.00i under the first
// console key, and fresh module state.
class RaidStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // State() lives for the whole module, so without this reset an oldReleaseLine set by another
    // test would change the driver requirement here.
    State() = ModuleState{};
    record_ = PlatformCheckResult{};
    record_.series = PLATFORM_SERIES_7392QD;
    machine_.SetPowerConsole(u"5.00i");
  }
  PrecheckMachine machine_;
  PlatformCheckResult record_;
};

TEST_F(RaidStepTest, APassingCheckLogsEachFinding) {
  record_.series = PLATFORM_SERIES_7395X;
  // Card 13365 is logged as "LSI U320" and counted as a SCSI host adapter. Card 1312 is the one
  // controller whose items are checked.
  machine_.SetRaidAdapters(R"j([{"card": 13365, "firmware": "1.03"},
                               {"card": 1312, "firmware": "Rev 1L37", "driver": "6.45.2.32 (x86)"}])j");
  ASSERT_EQ(checkRaid(record_), 0);
  EXPECT_EQ(Text(record_.raidFirmwareCurrent), "Rev 1L37");
  EXPECT_EQ(Text(record_.raidDriverRequired), "6.45.2.32");
  EXPECT_EQ(Text(record_.powerConsoleRequired), "5.00i");
  // The log order is each detected card, the four counts, the controller's card, firmware and
  // driver, then one OK line per item.
  EXPECT_EQ(machine_.PrecheckLines(), (Lines{
                                          "I Detected LSI card of type = LSI U320",
                                          "I Detected LSI card of type = LSI 320-1",
                                          "I Found 2 LSI Adapters.",
                                          "I Found 1 LSI RAID Controllers.",
                                          "I Found 1 LSI SCSI Host Adapter.",
                                          "I Found 0 Unknown LSI Adapters.",
                                          "I LSI RAID card type = LSI 320-1",
                                          "I LSI RAID firmware version = Rev 1L37",
                                          "I LSI RAID driver version = 6.45.2.32 (x86)",
                                          "I LSI 320-1 RAID card is OK.",
                                          "I RAID firmware version Rev 1L37 is OK.",
                                          "I RAID driver version 6.45.2.32 (x86) is OK.",
                                          "I RAID Power Console version 5.00i is OK.",
                                      }));
}

TEST_F(RaidStepTest, TheDriverRequirementFollowsTheReleaseLine) {
  struct Case {
    std::int32_t oldReleaseLine;
    const char* driver;
    const char* required;
    std::int16_t ok;
  };
  for (Case c : {Case{1, "6.45.2.32", "4.10", 0}, Case{1, "4.10.0.3", "4.10", 1},
                 Case{0, "4.10.0.3", "6.45.2.32", 0}}) {
    SCOPED_TRACE(c.driver);
    // This is set directly because checkRaid takes the release line from the module state rather
    // than reading the release itself.
    State().oldReleaseLine = c.oldReleaseLine;
    record_ = PlatformCheckResult{};
    record_.series = PLATFORM_SERIES_7392QD;
    machine_.SetRaidAdapters(std::string(R"([{"card": 1304, "firmware": "1L37", "driver": ")") +
                             c.driver + "\"}]");
    ASSERT_EQ(checkRaid(record_), 0);
    EXPECT_EQ(Text(record_.raidDriverRequired), c.required);
    EXPECT_EQ(Text(record_.raidDriverCurrent), c.driver);
    EXPECT_EQ(record_.raidDriverOk, c.ok);
    EXPECT_EQ(record_.preventUpgrade, 0);  // mode 0: shown, never blocking
  }
}

// The fault makes the adapter-info command return 7. The step logs the command, a description and
// the summary, and returns before any card is recorded.
TEST_F(RaidStepTest, AFailingCommandEndsTheStepWith10017) {
  machine_.SetRaidAdapters(R"([{"card": 1304, "firmware": "1L37", "driver": "6.45.2.32"}])");
  win::fault::SetFault(kMegaLibFaultAdapterInfo, 7);
  EXPECT_EQ(checkRaid(record_), PRECHECK_RAID_INFO_UNREADABLE);
  EXPECT_EQ(machine_.PrecheckLines(),
            (Lines{"E MegaLibCommand(GET_EXTENDED_ADAPTER_INFO) failed with rc = 7",
                   "E Unable to extract LSI adapter information.",
                   "E GetLSIRAIDInformation() failed. rc = 10017"}));
  EXPECT_EQ(record_.raidPresent, 0);

  // The driver command fails after the controller was found: its card and
  // firmware are in the record, the items are not checked.
  win::fault::ClearFaults();
  // This fault comes from faults.ini on the machine rather than SetFault; "=1" makes the
  // driver-version command fail with rc 1.
  machine_.WriteMachineFile("faults.ini", std::string(kMegaLibFaultDriverVersion) + "=1\n");
  // The record is reset so that fields left by the first attempt cannot hide what the second one
  // writes.
  record_ = PlatformCheckResult{};
  record_.series = PLATFORM_SERIES_7392QD;
  EXPECT_EQ(checkRaid(record_), PRECHECK_RAID_INFO_UNREADABLE);
  EXPECT_EQ(record_.raidPresent, 1);
  EXPECT_EQ(Text(record_.raidCardType), "LSI 320-2");
  EXPECT_EQ(Text(record_.raidFirmwareCurrent), "1L37");
  EXPECT_EQ(Text(record_.raidDriverCurrent), "");
  // raidCardOk stays 0 because no item is judged until all three values have been read.
  EXPECT_EQ(record_.raidCardOk, 0);
  Lines lines = machine_.PrecheckLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"E MegaLibCommand(GET_DRIVER_VERSION_STRING) failed with rc = 1",
                   "E Unable to extract LSI RAID driver version.",
                   "E GetLSIRAIDInformation() failed. rc = 10017"}));
}

TEST_F(RaidStepTest, RepliesWithoutTheirNulAreReadToTheirEndAndCutToTheField) {
  // Texts that fill their whole reply: the firmware its 121 bytes from
  // byte 4, the driver all 79 bytes.
  const std::string firmware = "1L37" + std::string(117, 'f');
  const std::string driver = "6.45.2.32" + std::string(70, 'd');
  machine_.SetRaidAdapters(R"([{"card": 1304, "firmware": ")" + firmware + R"(", "driver": ")" +
                           driver + R"("}])");
  ASSERT_EQ(checkRaid(record_), 0);
  // The record fields hold 64 char16_t, so each text keeps 63 characters and the NUL takes the
  // last slot.
  EXPECT_EQ(Text(record_.raidFirmwareCurrent), firmware.substr(0, 63));
  EXPECT_EQ(record_.raidFirmwareCurrent[63], u'\0');
  EXPECT_EQ(Text(record_.raidDriverCurrent), driver.substr(0, 63));
  EXPECT_EQ(record_.raidDriverCurrent[63], u'\0');
  // Cutting keeps the leading version text, so both items still pass.
  EXPECT_EQ(record_.raidFirmwareOk, 1);
  EXPECT_EQ(record_.raidDriverOk, 1);
  // The full reply text is what was read; the log shows the field.
  EXPECT_TRUE(Has(machine_.PrecheckLines(),
                  "I LSI RAID firmware version = " + firmware.substr(0, 63)));
}

}  // namespace
}  // namespace vettora
