// The platform family from the hardware layer, per family and per failure.
#include "kitwright/platform.h"

#include <gtest/gtest.h>

#include <fstream>

#include "machine_services.h"
#include "win/fault.h"
#include "win/machine.h"

using svtest::Logged;

namespace {

// The fixture gives the machine a qbus service key, which the platform lookup needs;
// PlatformWithoutBus shows the answer without it.
class Platform : public ::testing::Test {
 protected:
  Platform() {
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\qbus]\n"
                      "\"Type\"=dword:00000001\n\"Start\"=dword:00000001\n");
  }
  // Truncating the file means each loop case sees only its own hardware description, never the
  // previous one.
  void Describe(const std::string& json) {
    std::ofstream(win::MachinePath("hardware.json"), std::ios::trunc) << json;
  }
  svtest::TestMachine machine;
};

TEST_F(Platform, AnswersPerFamily) {
  struct Case {
    int family;
    int answer;
    const char* line;
    const char* audience;
  } cases[] = {
      {1, 1, "Platform type QRA has been detected.", "DESIGNER"},
      {2, 0, "Platform type WLX has been detected.", "DESIGNER"},
      {3, 2, "Cannot Determine Hardware Platform", "PRODUCT SUPPORT"},
      {0, 2, "Cannot Determine Hardware Platform", "PRODUCT SUPPORT"},
  };
  // Families 1 and 2 answer 1 and 0; any other family, 3 or 0 here, answers 2 with a line for
  // product support. Only the last kitwright line is checked, because the log keeps growing across
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    Describe(R"({"platform": {"family": )" + std::to_string(c.family) + R"(, "type": 7392}})");
    EXPECT_EQ(QMSI_GetPlatform(), c.answer);
    auto log = svtest::KitwrightLog(machine);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, c.line);
    EXPECT_EQ(log.back().audience, c.audience);
  }
  // Every call logs this entry line, so one check after the loop covers all cases.
  EXPECT_TRUE(Logged(machine, "I", "Entering QMSI_GetPlatform function"));
}

TEST_F(Platform, EveryFailureAnswers2) {
  struct Case {
    const char* fault;
    const char* description;
    const char* line;
  } cases[] = {
      {"LoadLibrary:vuzor.dll", "", "Cannot load  vuzor.dll in order to determine hardware platform"},
      {"GetProcAddress:VUzor_cfgPlatformGetInfo", "",
       "Cannot find VUzor_cfgPlatformGetInfo function in HAL.dll"},
      {"GetProcAddress:VUzor_cfgReleaseInterface", "",
       "Cannot find VUzor_cfgReleaseInterface function in HAL.dll"},
      {"", R"(, "hal": {"results": {"VUzor_cfgPlatformGetInfo": 5}})",
       "VUzor_cfgPlatformGetInfo returned error code 5"},
      {"", R"(, "hal": {"acquireFails": true})", "VUzor_cfgPlatformGetInfo returned error code 34801"},
  };
  // Faults are cleared first so that a fault set for one case cannot cause the failure expected of
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    win::fault::ClearFaults();
    if (*c.fault) win::fault::SetFault(c.fault, 127);
    // The closing brace is appended after the extra text, so a "hal" object sits beside "platform"
    // in the same record.
    Describe(std::string(R"({"platform": {"family": 1, "type": 7392})") + c.description + "}");
    EXPECT_EQ(QMSI_GetPlatform(), 2);
    EXPECT_TRUE(Logged(machine, "E", c.line));
  }
  win::fault::ClearFaults();
  // A description with no platform record also answers 2, with its own error code in the log.
  Describe(R"({"volumes": []})");  // no platform record
  EXPECT_EQ(QMSI_GetPlatform(), 2);
  EXPECT_TRUE(Logged(machine, "E", "VUzor_cfgPlatformGetInfo returned error code 34802"));
}

// No fixture here, so the qbus key is absent and a valid family 1 description still answers 2.
TEST(PlatformWithoutBus, NeedsTheQbusService) {
  svtest::TestMachine machine;
  std::ofstream(win::MachinePath("hardware.json")) << R"({"platform": {"family": 1, "type": 1}})";
  EXPECT_EQ(QMSI_GetPlatform(), 2);
  EXPECT_TRUE(Logged(machine, "E", "qbus service has not been installed"));
}

}  // namespace
