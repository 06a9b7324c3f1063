// The wizard's pre-checks against the built vettora, bound by name, on the
// demo server: the start-up's disk requirement from the database size, the
// computer-name check and its resynchronisation, the disk and memory pages.
#include <algorithm>
#include <fstream>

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

  void Click(Ctl control) { wizard->Clicked(control); }
  void Start(bool platformCheck = true) {
    wizard = std::make_unique<Wizard>(view, libraries);
    view.wizard = wizard.get();
    wizard->Load();
    ASSERT_FALSE(wizard->Ended()) << (view.boxes.empty() ? "" : win::ToUtf8(view.boxes[0].text));
    if (!platformCheck) return;
    // The platform check puts the installed release into the record: from
    // release 02 on the computer-name and disk checks apply.
    wizard->ShowStep(1);
    ASSERT_FALSE(wizard->State().platformCheckError);
    ASSERT_EQ(wizard->State().releaseMajor, u"03");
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

// A full D: and too little memory, as kitwright and vettora measure them
// from the server's hardware description.
TEST_F(VettoraBindingTest, AFullDriveAndShortMemoryLeadToTheirPages) {
  const auto describe = [&](const char* freeD, const char* availableMemory) {
    std::ofstream(machine.Root() + "/hardware.json")
        << "{\"drives\": {\"D:\\\\\": {\"freeBytes\": " << freeD << ", \"totalBytes\": 17179869184}},"
        << " \"memory\": {\"totalPhysical\": 1073741824, \"availablePhysical\": " << availableMemory << "}}";
  };
  Start();
  describe("408944640", "629145600");  // 390 MB free: not more than required
  wizard->ShowStep(5);
  Click(Ctl::cmdNavNext);
  ASSERT_EQ(wizard->State().currentStep, 7);
  describe("409993216", "83886079");  // 391 MB free; memory just short of 80 MB
  Click(Ctl::cmdNavNext);
  ASSERT_EQ(wizard->State().currentStep, 8);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(wizard->State().currentStep, 8);
  const std::u16string memoryText = view.Text(Ctl::lblMemCheck);
  EXPECT_TRUE(memoryText.starts_with(u"The wizard requires 80 MB of free memory and the server has only 79 MB available."))
      << win::ToUtf8(memoryText);
  EXPECT_EQ(view.BoxTexts().back(), u"There is still insufficient available memory for the wizard to continue.");
  describe("409993216", "83886080");
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(wizard->State().currentStep, 11);
}

TEST_F(VettoraBindingTest, TheDemoServersImageCdIsTheFirstCdForItsModel) {
  Start(/*platformCheck=*/false);
  wizard->State().platformCheck.series = 7392;
  wizard->ShowStep(13);  // an upgrade in place: the target is the server's own model
  Click(Ctl::cmdNavNext);
  ASSERT_EQ(wizard->State().currentStep, 14);
  Click(Ctl::cmdNavNext);  // Z:\, the text box's own text
  EXPECT_EQ(wizard->State().currentStep, 17);
  EXPECT_EQ(wizard->State().imageCdIniPath, u"Z:\\image.ini");
}

// The road of a renamed server from the platform check's record.
TEST_F(VettoraBindingTest, ARenamedServerIsResynchronisedAndRebooted) {
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
      "\"ComputerName\"=\"SVDEMO02\"\n");
  Start();
  wizard->ShowStep(5);
  Click(Ctl::cmdNavNext);
  ASSERT_EQ(wizard->State().currentStep, 6);
  Click(Ctl::cmdNavNext);  // Yes to the reboot question
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"Synchronization complete. The server will automatically reboot, please wait.");
  EXPECT_EQ(machine.Actions().back(), "reboot flags=0x7 reason=0xffffffff");
  EXPECT_FALSE(CheckComputerName(*wizard)) << "the names now carry SVDEMO02";
  const std::vector<std::string> log = machine.InstallLogLines();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) {
                           return line.find("QMUpgradePreCheck | System synchronized to ComputerName = SVDEMO02.") !=
                                  std::string::npos;
                         }),
            log.end());
}

TEST_F(VettoraBindingTest, OnARenamedServerNoAndAFailedResynchronisationLeaveTheStep) {
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
      "\"ComputerName\"=\"SVDEMO02\"\n\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Dialogic\\CTMS Server\\SMP\\HOSTS]\n");
  Start();
  wizard->ShowStep(5);
  Click(Ctl::cmdNavNext);
  ASSERT_EQ(wizard->State().currentStep, 6);
  view.answers = {BoxAnswer::No};
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"Sonavault database service name is not synchronized with the current computer name.");
  Click(Ctl::cmdNavNext);  // Yes; the telephony host list is missing
  EXPECT_EQ(wizard->State().currentStep, 6);
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"Unable to Sync System to Computer Name. Synchronization failed, please contact distributor.");
  EXPECT_TRUE(machine.Actions().empty()) << "no reboot";
  EXPECT_FALSE(wizard->State().noConfirm);
}

}  // namespace
}  // namespace readystep::testing
