// The wizard's pre-checks against the built vettora, bound by name, on the
// demo server: the start-up's disk requirement from the database size, the
// computer-name check and the memory check.
#include "dynamic_libraries.h"
#include "prechecks.h"
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

class VettoraBindingTest : public ::testing::Test {
 protected:
  svtest::TestMachine machine{"demo"};
  FakeView view;
  DynamicLibraries libraries;  // the build's libraries
  std::unique_ptr<Wizard> wizard;

  void Start() {
    wizard = std::make_unique<Wizard>(view, libraries);
    view.wizard = wizard.get();
    wizard->Load();
    ASSERT_FALSE(wizard->Ended()) << (view.boxes.empty() ? "" : win::ToUtf8(view.boxes[0].text));
    wizard->State().releaseMajor = u"03";
  }
};

TEST_F(VettoraBindingTest, TheDemoServerPassesTheChecks) {
  Start();
  // 300 MB configured: 1.3 times that must be free on D:.
  EXPECT_EQ(wizard->State().requiredFreeDiskMB, 390);
  EXPECT_FALSE(CheckComputerName(*wizard));
  EXPECT_TRUE(CheckSufficientMemory(*wizard));
  EXPECT_EQ(wizard->State().memory.requiredMB, 80u);
  EXPECT_EQ(wizard->State().memory.availableMB, 600u);
}

TEST_F(VettoraBindingTest, ARenamedServerIsOutOfSyncAndAMissingSizeDemands650MB) {
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
      "\"ComputerName\"=\"SVDEMO02\"\n\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database]\n");
  Start();
  EXPECT_EQ(wizard->State().requiredFreeDiskMB, 650);
  EXPECT_TRUE(CheckComputerName(*wizard));
}

}  // namespace
}  // namespace readystep::testing
