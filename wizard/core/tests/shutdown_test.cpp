// Shut-down: the confirmation, the finished and quit lines, the clean-up and
// the restored log setting.
#include <algorithm>
#include <string>

#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

// Before each test, a saved log setting is put under SVServer. The wizard is expected to copy it
// back to the Setup key when it exits.
class WizardShutDown : public WizardTest {
 protected:
  void SetUp() override {
    // SetUp runs before Start in each test, so the saved value exists before the wizard redirects
    // the log.
    SetHklmString("Software\\Orvane\\Setup\\SVServer", "Log", "C:\\Sonavault\\Sonavault.log");
  }
  // Counts only quit-confirmation boxes, by their title, so other boxes do not affect the count.
  std::size_t Confirmations() const {
    std::size_t n = 0;
    for (const Box& b : view.boxes) n += b.title == u"Quitting Wizard";
    return n;
  }
};

TEST_F(WizardShutDown, CancelAsksAndNoKeepsTheWizardRunning) {
  Start();
  // The fake view answers the box with No. The wizard stays open, and the log still points at the
  // wizard's file.
  view.answers = {BoxAnswer::No};
  Click(Ctl::cmdNavCancel);
  ASSERT_EQ(view.boxes.size(), 1u);
  const Box& box = view.boxes[0];
  EXPECT_EQ(box.text, u"Are you sure to quit the wizard?");
  EXPECT_EQ(box.icon, BoxIcon::Warning);
  EXPECT_EQ(box.buttons, BoxButtons::YesNo);
  EXPECT_FALSE(view.closed);
  EXPECT_FALSE(libs.Logged(u"User has quit the wizard."));
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "D:\\Orvane\\Data\\readystep.log");

  view.answers = {BoxAnswer::Yes};
  Click(Ctl::cmdNavCancel);
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(libs.log.back().message, u"User has quit the wizard.");
  // The quit line is logged at severity 2, the same as the start-up banner lines.
  EXPECT_EQ(libs.log.back().severity, 2);
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "C:\\Sonavault\\Sonavault.log");
}

TEST_F(WizardShutDown, FinishClosesWithoutAskingAndLogsCompletion) {
  Start();
  // ShowStep jumps straight to a finish page; Finish then closes the wizard without a
  // confirmation.
  wizard->ShowStep(23);
  Click(Ctl::cmdNavFinish);
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(Confirmations(), 0u);
  EXPECT_TRUE(libs.Logged(u"Upgrade Wizard successfully completed."));
  EXPECT_FALSE(libs.Logged(u"User has quit the wizard."));
}

TEST_F(WizardShutDown, CancelOnAFinishPageStillAsksAndLogsCompletion) {
  Start();
  // Cancel on a finish page still asks for confirmation, but having reached that page counts as
  // completion.
  wizard->ShowStep(21);
  Click(Ctl::cmdNavCancel);
  EXPECT_EQ(Confirmations(), 1u);
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(libs.Logged(u"Upgrade Wizard successfully completed."));
}

TEST_F(WizardShutDown, LeavingAFinishPageAgainForgetsIt) {
  Start();
  // Going from a finish page back to step 19 clears that state, so Cancel logs a quit instead of
  // completion.
  wizard->ShowStep(22);
  wizard->ShowStep(19);
  Click(Ctl::cmdNavCancel);
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
}

TEST_F(WizardShutDown, WithoutTheSavedSettingTheLogStaysOnTheWizardsFile) {
  // Deletes the saved Log value, so the restore fails. The failure is logged at severity 0, and
  // the setting keeps the wizard's file.
  machine.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup\\SVServer]\r\n\"Log\"=-\r\n");
  Start();
  Click(Ctl::cmdNavCancel);
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(libs.log.back(), (LogLine{0, u"Failed to get value of HKLM\\Software\\Orvane\\Setup\\SVServer\\Log."}));
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "D:\\Orvane\\Data\\readystep.log");
}

// A run-time error ends the program at once, without the unload, but the
// shared install log must not stay pointed at the wizard's file: later
// installs would log into it.
TEST_F(WizardShutDown, ARunTimeErrorStillRestoresTheLogSetting) {
  Start();
  ASSERT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "D:\\Orvane\\Data\\readystep.log");
  // With this binding missing, Next from step 1 fails and the program ends at once.
  libs.missing = {"checkComputerNameStatus"};
  wizard->ShowStep(1);
  Click(Ctl::cmdNavNext);  // the pre-check decisions have no unexpected-error path
  ASSERT_TRUE(view.ended);
  EXPECT_FALSE(libs.Logged(u"User has quit the wizard."));
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "C:\\Sonavault\\Sonavault.log");
}

// A second instance ends before it redirects the log: the running one's
// setting stays.
TEST_F(WizardShutDown, ASecondInstanceLeavesTheLogSettingAlone) {
  Start();
  FakeView otherView;
  Wizard other(otherView, libs);
  otherView.wizard = &other;
  // Load ends the second instance before it redirects the log, so the first instance's setting
  // stays.
  other.Load();
  ASSERT_TRUE(otherView.ended);
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "D:\\Orvane\\Data\\readystep.log");
}

TEST_F(WizardShutDown, TheCopiedBoardLoadFileIsDeleted) {
  Start();
  machine.WriteFile("D:\\Orvane\\Data\\load.inf", "[load]\r\n");
  // Only with this flag set does the cancel path try to delete load.inf and log each step of it.
  wizard->State().boardLoadFileCopied = true;
  Click(Ctl::cmdNavCancel);
  EXPECT_FALSE(machine.Exists("D:\\Orvane\\Data\\load.inf"));
  EXPECT_TRUE(libs.Logged(u"Load.inf file needs to be deleted from D:\\Orvane\\Data\\"));
  EXPECT_TRUE(libs.Logged(u"Load.inf file has been deleted from D:\\Orvane\\Data\\"));
}

TEST_F(WizardShutDown, ABoardLoadFileThatCannotBeDeletedIsAWarning) {
  Start();
  // No file was written this time, so the delete fails. That is logged at severity 1, and the quit
  // still completes.
  wizard->State().boardLoadFileCopied = true;
  Click(Ctl::cmdNavCancel);
  const LogLine notDeleted{1, u"Load.inf file has not been deleted from D:\\Orvane\\Data\\"};
  EXPECT_NE(std::find(libs.log.begin(), libs.log.end(), notDeleted), libs.log.end());
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
}

TEST_F(WizardShutDown, TheBackupServerIsEndedAndItsFailureLogged) {
  Start();
  wizard->State().backupServerInitialised = true;
  // A nonzero result from QMAOSBR_End is logged as a failure, and the shut-down goes on.
  libs.endResult = 400;
  Click(Ctl::cmdNavCancel);
  EXPECT_EQ(libs.Count("QMAOSBR_End"), 1);
  EXPECT_TRUE(libs.Logged(u"Failure in QMAOSBR_End()"));
}

TEST_F(WizardShutDown, FailuresAreIgnoredAndTheRestStillRuns) {
  Start();
  wizard->State().backupServerInitialised = true;
  // The backup server's library is missing, yet the close, the quit line and the restore still
  // happen with no error box.
  libs.missing = {"rescuvault"};
  Click(Ctl::cmdNavCancel);
  EXPECT_TRUE(view.closed);
  EXPECT_FALSE(view.ended);
  EXPECT_EQ(view.boxes.size(), 1u);  // the confirmation only
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "C:\\Sonavault\\Sonavault.log");

  // Without kitwright nothing can be logged or restored, and still no box.
  FakeView otherView;
  FakeLibraries otherLibs;
  // The first wizard is destroyed first, because a second live instance would be refused at Load.
  wizard.reset();
  Wizard other(otherView, otherLibs);
  otherView.wizard = &other;
  other.Load();
  // kitwright is removed only after Load. Start-up has already redirected the log, but shut-down
  // cannot put it back.
  otherLibs.missing = {"kitwright"};
  other.Clicked(Ctl::cmdNavCancel);
  EXPECT_TRUE(otherView.closed);
  EXPECT_EQ(otherView.boxes.size(), 1u);  // the confirmation only
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "D:\\Orvane\\Data\\readystep.log");
}

}  // namespace
}  // namespace readystep::testing
