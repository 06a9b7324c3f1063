// With the real kitwright the wizard's lines land in its own log file in the
// shared line format, and the log setting is restored at the end.
#include <algorithm>
#include <string>
#include <vector>

#include "dynamic_libraries.h"
#include "win/loader.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

// kitwright as built; the other libraries faked.
class WithKitwright : public FakeLibraries {
 public:
  std::int32_t QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message, std::int32_t severity,
                                          std::int32_t audience) override {
    return real_.QMSI_WriteToInstallLogFile(source, message, severity, audience);
  }
  std::int32_t QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath, const char16_t* valueName,
                                   const char16_t* keyClass, win::DWORD type, const win::BYTE* data,
                                   win::DWORD size, std::int32_t keepExisting) override {
    return real_.QMSI_SetRegKeyValue(root, keyPath, valueName, keyClass, type, data, size, keepExisting);
  }

 private:
  DynamicLibraries real_{win::LibraryFolder()};
};

TEST(WizardInstallLog, StepsAreLoggedToTheWizardsFileInTheSharedFormat) {
  svtest::TestMachine machine("demo");
  machine.FixClock(2031, 3, 5, 17, 4);
  FakeView view;
  WithKitwright libs;
  Wizard wizard(view, libs);
  view.wizard = &wizard;
  wizard.Load();
  ASSERT_FALSE(wizard.Ended());
  wizard.Clicked(Ctl::cmdNavNext);
  wizard.Clicked(Ctl::cmdNavCancel);
  ASSERT_TRUE(view.closed);

  std::vector<std::string> ours;
  for (const std::string& line : machine.ReadLines("D:\\Orvane\\Data\\readystep.log"))
    if (line.find(" || readystep | ") != std::string::npos) ours.push_back(line);
  std::string all;
  for (const std::string& line : ours) all += line + "\n";
  SCOPED_TRACE(all);
  ASSERT_GE(ours.size(), 6u);
  EXPECT_EQ(ours[0], "05/03/31 17:04 | I || readystep | " + std::string(62, '=') + " || DESIGNER");
  EXPECT_EQ(ours[1], "05/03/31 17:04 | I || readystep | Upgrade Wizard - Version 04.04.04.02 started. || DESIGNER");
  const std::vector<std::string> expectedAlso = {
      // A banner ends in a blank, so two blanks stand before the separator.
      "05/03/31 17:04 | I || readystep | --------------------- Welcome---------------------  || DESIGNER",
      "05/03/31 17:04 | I || readystep | --------------------- Platform Validity Check---------------------  || DESIGNER",
      "05/03/31 17:04 | I || readystep | User has quit the wizard. || DESIGNER",
  };
  for (const std::string& line : expectedAlso)
    EXPECT_NE(std::find(ours.begin(), ours.end(), line), ours.end()) << line;
  EXPECT_EQ(ours.back(), expectedAlso.back());
  // The demo server keeps its own setting under SVServer, which comes back.
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "C:\\Sonavault\\Sonavault.log");
}

}  // namespace
}  // namespace readystep::testing
