// The frame: ShowStep, captions, banners, frames in and out of view, and the
// behaviours of the frame's own steps.
#include <string>

#include "step_table.h"
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

using WizardFrame = WizardTest;

TEST_F(WizardFrame, EachStepShowsItsFrameCaptionAndBanner) {
  // For every step, only that step's frame is in view and enabled, and the previously shown frame
  // is disabled. The first new log line is the severity-2 banner. From step 1 onward, the window
  // caption is "Upgrade Wizard - " followed by the step's loaded name.
  Start();
  for (std::int16_t step = 0; step < kStepCount; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::int16_t before = Step();
    // Remembering the log length before ShowStep locates the banner at index `lines`, even when
    // the step logs more afterwards.
    const std::size_t lines = libs.log.size();
    wizard->ShowStep(step);
    EXPECT_EQ(view.framesInView, std::set<int>{step});
    EXPECT_TRUE(view.frameEnabled[step]);
    // When the step does not change, its own frame stays enabled, so the check on the previous
    // frame is skipped.
    if (before != step) {
      EXPECT_FALSE(view.frameEnabled[before]);
    }
    // The banner comes first; a step's entry action may log after it.
    ASSERT_LT(lines, libs.log.size());
    EXPECT_EQ(libs.log[lines],
              (LogLine{2, u"--------------------- " + std::u16string(StepOf(step).banner) + u"--------------------- "}));
    if (step > 0) {
      const std::u16string name = WizardStrings().Load(StepOf(step).captionId).value();
      EXPECT_EQ(view.caption, u"Upgrade Wizard - " + name);
    }
  }
  wizard->ShowStep(5);
  EXPECT_EQ(view.caption, u"Upgrade Wizard - Unsupported RAID Subsystem Configuration");
  wizard->ShowStep(0);
  EXPECT_EQ(view.caption, u"Upgrade Wizard - Version Unknown");
}

TEST_F(WizardFrame, ShowingTheSameStepAgainKeepsItInView) {
  Start();
  wizard->ShowStep(0);
  EXPECT_EQ(view.framesInView, std::set<int>{0});
  EXPECT_TRUE(view.frameEnabled[0]);
}

TEST_F(WizardFrame, TheHeadingOfStepTenFollowsTheSeries) {
  // Only series 7391 gets its own heading on step 10. Both 5317 and 7392 show the 5317M heading.
  Start();
  for (auto [series, heading] : {std::pair{7391, u"Unsupported Platform (7391QD)"},
                                 std::pair{5317, u"Unsupported Platform (5317M)"},
                                 std::pair{7392, u"Unsupported Platform (5317M)"}}) {
    wizard->State().platformSeries = static_cast<std::int16_t>(series);
    wizard->ShowStep(10);
    EXPECT_EQ(view.Text(Ctl::lblStep10), heading);
  }
}

TEST_F(WizardFrame, FinishPagesMarkTheRunFinishedUntilLeft) {
  // Step 20 sets `finished`, enables Finish and disables Next. Setting the buttons for step 19
  // clears all three.
  Start();
  wizard->ShowStep(20);
  EXPECT_TRUE(wizard->State().finished);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavFinish));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  wizard->SetNavButtons(19);
  EXPECT_FALSE(wizard->State().finished);
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavFinish));
}

TEST_F(WizardFrame, NextWalksThePreChecksThroughTheLibraries) {
  // The pre-checks run in order: computer name, free disk, then memory. A free-disk figure equal
  // to the requirement fails and leads to step 7, so the memory check is never asked. With 667 MB
  // free, Next reaches step 8, whose text still shows zero figures. A refused memory answer keeps
  // the wizard on step 8 with the real figures and a box. An accepted answer goes on to step 11.
  Start();
  WizardState& state = wizard->State();
  state.releaseMajor = u"03";
  state.requiredFreeDiskMB = 666;
  libs.freeMB = 666;  // equal is not enough
  wizard->ShowStep(1);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 7);
  EXPECT_EQ(libs.Count("checkComputerNameStatus"), 1);
  EXPECT_EQ(libs.Count("IsSufficientMemory"), 0);
  libs.freeMB = 667;
  libs.memoryFigures = {80, 12};
  Click(Ctl::cmdNavNext);
  // ASSERT, because every later check assumes the wizard is on step 8.
  ASSERT_EQ(Step(), 8);
  // Entered from step 7 the memory text shows the figures of no check yet.
  EXPECT_EQ(view.Text(Ctl::lblMemCheck).substr(0, 54), u"The wizard requires 0 MB of free memory and the server");
  libs.memoryAnswer = 0;
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 8);
  EXPECT_EQ(view.Text(Ctl::lblMemCheck),
            u"The wizard requires 80 MB of free memory and the server has only 12 MB available. Currently, there is "
            u"not enough free memory (a combination of virtual and physical memory) on the system for the wizard to "
            u"run.");
  EXPECT_EQ(view.BoxTexts().back(), u"There is still insufficient available memory for the wizard to continue.");
  libs.memoryAnswer = 1;
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 11);
}

TEST_F(WizardFrame, PreChecksOfOldReleasesAskNoLibrary) {
  // Release majors "01" and "" skip the library checks altogether. Even a failing free-disk result
  // does not stop Next from going from step 5 to step 11.
  Start();
  for (const char16_t* major : {u"01", u""}) {
    wizard->State().releaseMajor = major;
    // The calls are cleared on each pass, so the zero counts belong to that release alone.
    libs.calls.clear();
    wizard->ShowStep(5);
    libs.freeDiskResult = 21;
    Click(Ctl::cmdNavNext);
    EXPECT_EQ(Step(), 11);
    EXPECT_EQ(libs.Count("checkComputerNameStatus"), 0);
    EXPECT_EQ(libs.Count("QMSI_GetFreeDiskSpaceHelper"), 0);
  }
}

TEST_F(WizardFrame, ComputerNameAndDiskFailuresAreLoggedAndLeadToTheirPages) {
  // A failed computer-name read leads to step 6 and logs two severity-0 lines. The slice takes the
  // third- and second-to-last lines, because one more line follows them. A free-disk failure leads
  // to step 7 and logs both the required size and the error number.
  Start();
  wizard->State().releaseMajor = u"02";
  wizard->State().requiredFreeDiskMB = 650;
  libs.computerNameResult = 10022;
  wizard->ShowStep(1);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 6);
  const std::vector<LogLine> nameLines(libs.log.end() - 3, libs.log.end() - 1);
  EXPECT_EQ(nameLines, (std::vector<LogLine>{{0, u"Unable to read Computer Name from Sonavault DataBase."},
                                             {0, u"Assuming System and ComputerName are out sync."}}));
  libs.computerNameResult = 0;
  libs.freeDiskResult = 21;
  wizard->ShowStep(1);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 7);
  EXPECT_TRUE(libs.Logged(u"The amount of free disk space required on the D drive is 650MB."));
  EXPECT_TRUE(libs.Logged(u"Unable to determine free disk Space for drive D:, failed with error 21."));
}

TEST_F(WizardFrame, TheBackupMediumChoiceDecidesWhereNextLeads) {
  // With no medium chosen, Next shows a box and stays on step 17. Tape goes straight to step 19,
  // and disk goes through device selection at step 18. The device name taken is the first cell of
  // the selected row, so row 1 gives "Disk2".
  Start();
  wizard->ShowStep(17);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 17);
  EXPECT_EQ(view.BoxTexts().back(), u"No option selected. Please select one.");
  // The check is set before the click because the click handler reads IsChecked to learn the
  // choice.
  view.checked[Ctl::optBackupToTape] = true;
  Click(Ctl::optBackupToTape);
  EXPECT_TRUE(wizard->State().tapeChosen);
  EXPECT_EQ(view.Text(Ctl::lblBUMediumWarning), u"Warning:  The backup will overwrite all data on the tape.");
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 19);
  Click(Ctl::cmdNavBack);
  EXPECT_EQ(Step(), 17);
  view.checked[Ctl::optBackupToTape] = false;
  view.checked[Ctl::optBackupToDisk] = true;
  Click(Ctl::optBackupToDisk);
  EXPECT_FALSE(wizard->State().tapeChosen);
  EXPECT_EQ(view.Text(Ctl::lblBUMediumStatus),
            u"Make sure that your backup device was already added to a list of backup devices. \r\nIf not, please "
            u"log in to the SV Manager, then select 'Add Backup Device' to add your backup device. Click Next to "
            u"continue.");
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 18);
  view.lists[Ctl::ListViewBU] = {{u"Disk1", u"\\\\server\\share"}, {u"Disk2", u"\\\\other\\share"}};
  view.selectedRow[Ctl::ListViewBU] = 1;
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 19);
  EXPECT_EQ(wizard->State().selectedDeviceName, u"Disk2");
  Click(Ctl::cmdNavBack);
  EXPECT_EQ(Step(), 18);
}

TEST_F(WizardFrame, DataValidationCompleteShowsThePlannedUpgrade) {
  // Series 7392 yields the target 7392qd. Without given inputs, the connectivity is SMDI T1 and
  // there is no migration.
  Start();
  wizard->State().platformCheck.series = 7392;
  wizard->ShowStep(13);
  EXPECT_EQ(wizard->State().targetPlatformName, u"7392qd");
  EXPECT_EQ(view.Text(Ctl::lblUpgradeInputs),
            u"Target platform: 7392qd\r\nTarget connectivity: SMDI T1\r\nPlatform migration: No");
}

TEST_F(WizardFrame, TheGivenUpgradeInputsAreKept) {
  // Given upgrade inputs replace the ones derived from the series. Next from step 13 then goes to
  // step 17.
  WizardOptions options;
  options.inputs = {u"5318m", u"Proprietary CTI", true};
  Start(options);
  wizard->State().platformCheck.series = 7392;
  wizard->ShowStep(13);
  EXPECT_EQ(wizard->State().targetPlatformName, u"5318m");
  EXPECT_TRUE(wizard->State().platformMigration);
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 17);
}

}  // namespace
}  // namespace readystep::testing
