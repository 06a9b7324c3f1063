// Step 6: the question before the resynchronisation, its No, Yes and failed
// paths, and the reboot that follows a success (recorded by the stand-in,
// never done).
#include "win/fault.h"
#include "win/shutdown.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

// Compared character for character with the box text, so any change in wording must be made in
// both places.
constexpr char16_t kQuestion[] =
    u"The Sonavault server needs to be rebooted in order to synchronize the Sonavault database service name with the "
    u"computer name.This will take the Sonavault server out of service while the server reboots.\r\nAre you sure "
    u"that you want to reboot the Sonavault server now?";

// Every test here starts from ReachStep6, then drives step 6 with clicks and box answers and
// checks the view, the install log and the recorded machine actions.
class ComputerNameStep : public WizardTest {
 protected:
  // From the platform check of a renamed server to step 6.
  void ReachStep6() {
    Start();
    wizard->State().releaseMajor = u"03";
    // A nonzero outOfSync makes Next from step 1 lead to step 6.
    libs.outOfSync = 1;
    wizard->ShowStep(1);
    Click(Ctl::cmdNavNext);
    // An ASSERT in a void helper returns only from the helper, and the calling test goes on.
    ASSERT_EQ(Step(), 6);
    // Boxes raised on the way are dropped, so each test counts only the boxes step 6 raises.
    view.boxes.clear();
  }
  // Counts session-end notifications. Ended is a plain function that gets the object back as
  // void*, the callback shape win::OnSessionEnd takes.
  struct SessionEnds {
    int count = 0;
    static void Ended(void* self) { ++static_cast<SessionEnds*>(self)->count; }
  };
};

TEST_F(ComputerNameStep, NoLeavesTheStepAndNextAsksAgain) {
  ReachStep6();
  // answers queues the reply for the next box. Each question needs its own queued No.
  view.answers = {BoxAnswer::No};
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 6);
  ASSERT_EQ(view.boxes.size(), 1u);
  const Box& box = view.boxes[0];
  EXPECT_EQ(box.text, kQuestion);
  EXPECT_EQ(box.title, u"readystep");
  EXPECT_EQ(box.icon, BoxIcon::Warning);
  EXPECT_EQ(box.buttons, BoxButtons::YesNo);
  EXPECT_EQ(box.defaultAnswer, BoxAnswer::No);
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"Sonavault database service name is not synchronized with the current computer name.");
  // No resynchronisation is attempted after No.
  EXPECT_EQ(libs.Count("ResyncDBServiceName"), 0);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));

  view.answers = {BoxAnswer::No};
  // A second Next asks again, so two boxes are recorded. Back then returns to step 1, the step
  // that led here.
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(view.boxes.size(), 2u);
  Click(Ctl::cmdNavBack);
  EXPECT_EQ(Step(), 1);
}

TEST_F(ComputerNameStep, YesResynchronisesAndRebootsWithoutTheQuitQuestion) {
  ReachStep6();
  SessionEnds ends;
  // The handler is registered only around the click and removed before the checks, so it cannot
  // outlive ends.
  win::OnSessionEnd(&ends, &SessionEnds::Ended);
  Click(Ctl::cmdNavNext);
  win::RemoveSessionEndHandler(&ends);

  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(libs.Count("ResyncDBServiceName"), 1);
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"Synchronization complete. The server will automatically reboot, please wait.");
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
  // noConfirm set means a later close skips the quit question.
  EXPECT_TRUE(wizard->State().noConfirm);
  // Actions lists, in order, what was asked of the machine: the shutdown privilege, then the
  // reboot with its flag and reason values, which are checked verbatim.
  EXPECT_EQ(machine.Actions(), (std::vector<std::string>{"privilege enabled: SeShutdownPrivilege",
                                                         "reboot flags=0x7 reason=0xffffffff"}));
  EXPECT_TRUE(win::BootPending());
  EXPECT_EQ(ends.count, 1) << "the session ends, which closes the window";

  // The window closes as the session ends: no question, then the unload.
  view.CloseWindow();
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(view.boxes.size(), 1u) << "only the reboot question was asked";
  EXPECT_TRUE(libs.Logged(u"User has quit the wizard."));
}

TEST_F(ComputerNameStep, AFailedResynchronisationSaysWhyAndStays) {
  ReachStep6();
  // resyncResult is what the resync entry returns. Each nonzero code tested gets its own first
  // sentence before the shared "Synchronization failed" ending.
  libs.resyncResult = 10023;
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(Step(), 6);
  const std::u16string text = u"Unable to Sync System to Computer Name. Synchronization failed, please contact distributor.";
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result), text);
  // The same text is logged with level 0.
  EXPECT_EQ(libs.log.back(), (LogLine{0, text}));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
  // After a failure noConfirm stays false, so closing still asks, and nothing is asked of the
  // machine.
  EXPECT_FALSE(wizard->State().noConfirm);
  EXPECT_TRUE(machine.Actions().empty());

  // A second try happens without leaving the step, because Next stays on; another code gives
  // another reason.
  libs.resyncResult = 10021;
  Click(Ctl::cmdNavNext);
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"Unable to read Computer Name. Synchronization failed, please contact distributor.");
}

TEST_F(ComputerNameStep, ARebootThatCannotBeAskedIsToldNotAwaited) {
  ReachStep6();
  // Makes OpenProcessToken fail with code 5, so the reboot is never requested. The message then
  // carries 1314, not the injected 5.
  win::fault::SetFault("OpenProcessToken", 5);  // the privilege stays disabled
  Click(Ctl::cmdNavNext);
  const std::u16string text =
      u"Synchronization complete, but the server could not be rebooted (Windows error 1314). Please reboot the "
      u"server.";
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result), text);
  EXPECT_EQ(libs.log.back(), (LogLine{0, text}));
  EXPECT_FALSE(win::BootPending());
  // The resynchronisation itself succeeded, so noConfirm is set even though no reboot is pending.
  EXPECT_TRUE(wizard->State().noConfirm) << "the names are in sync: closing needs no question";
}

// Here the missing entry is met on step 6's own path, and the program ends. The last box holds the
// run-time error.
TEST_F(ComputerNameStep, AMissingEntryEndsTheProgram) {
  ReachStep6();
  libs.missing = {"ResyncDBServiceName"};
  Click(Ctl::cmdNavNext);
  EXPECT_TRUE(wizard->Ended());
  EXPECT_EQ(view.boxes.back().text, u"Run-time error '453':\r\n\r\nCan't find entry point ResyncDBServiceName");
}

}  // namespace
}  // namespace readystep::testing
