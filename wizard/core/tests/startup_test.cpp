// Start-up: log redirection, version, debug mode, free-space requirement,
// texts, first step, single instance.
#include <string>
#include <vector>

#include "form_layout.h"
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

// The wizard's own registry key, read for Version and DebugMode.
constexpr char kWizardKey[] = "SOFTWARE\\Orvane\\Sonavault\\readystep";
// The 62-character rule logged before and after the start-up banner.
const std::u16string kRule(62, u'=');

using WizardStartUp = WizardTest;

TEST_F(WizardStartUp, WithoutItsKeyTheWizardIsVersionUnknownAndLogsBothFailures) {
  Start();
  EXPECT_EQ(HklmString("Software\\Orvane\\Setup", "Log"), "D:\\Orvane\\Data\\readystep.log");
  // The machine has no wizard key, so the Version read and the DebugMode read each log the open
  // failure, and the version becomes Unknown.
  const std::vector<LogLine> expected = {
      {0, u"Cannot open registry key due to Windows error 2"},
      {2, kRule},
      {2, u"Upgrade Wizard - Version Unknown started."},
      {2, kRule},
      {0, u"Cannot open registry key due to Windows error 2"},
      {2, u"Upgrade wizard is running in regular mode."},
      {2, u"--------------------- Welcome--------------------- "},
  };
  EXPECT_EQ(libs.log, expected);
  EXPECT_EQ(view.caption, u"Upgrade Wizard - Version Unknown");
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(WizardStartUp, TheVersionReadGoesIntoTheBannerAndTheCaption) {
  SetHklmString(kWizardKey, "Version", "04.04.04.02");
  Start();
  EXPECT_TRUE(libs.Logged(u"Upgrade Wizard - Version 04.04.04.02 started."));
  EXPECT_EQ(view.caption, u"Upgrade Wizard - Version 04.04.04.02");
  // DebugMode is still missing: its read fails on the value, which is not logged.
  EXPECT_FALSE(libs.Logged(u"Cannot open registry key due to Windows error 2"));
}

TEST_F(WizardStartUp, OnlyTheExactTextTrueTurnsDebugModeOn) {
  struct Case {
    const char* value;
    bool debug;
  };
  // Only the exact, case-sensitive text True turns debug mode on; other cases, a trailing blank
  // and 1 do not.
  for (const Case& c : {Case{"True", true}, Case{"true", false}, Case{"TRUE", false}, Case{"True ", false},
                        Case{"1", false}}) {
    SCOPED_TRACE(c.value);
    // Each case gets its own machine, view and libraries, so nothing from an earlier case carries
    // over.
    svtest::TestMachine fresh;
    FakeView v;
    FakeLibraries l;
    fresh.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + std::string(kWizardKey) +
                      "]\r\n\"DebugMode\"=\"" + c.value + "\"\r\n");
    Wizard w(v, l);
    v.wizard = &w;
    w.Load();
    EXPECT_EQ(w.State().debugMode, c.debug);
    EXPECT_EQ(l.Logged(u"Upgrade wizard is running in DEBUG mode."), c.debug);
    EXPECT_EQ(l.Logged(u"Upgrade wizard is running in regular mode."), !c.debug);
    // Debug mode shows exactly one warning box; regular mode shows none.
    ASSERT_EQ(v.boxes.size(), c.debug ? 1u : 0u);
    if (c.debug) {
      EXPECT_EQ(v.boxes[0].title, u"WARNING: Upgrade Wizard is Running in DEBUG Mode");
    }
  }
}

TEST_F(WizardStartUp, DebugBoxComesBeforeTheBannerEachTimeWelcomeIsEntered) {
  SetHklmString(kWizardKey, "DebugMode", "True");
  std::size_t linesBeforeBox = 0;
  // Records the log length at the moment the box appears. The next logged line then shows whether
  // the box came before the Welcome banner.
  view.onBox = [&](const Box&) { linesBeforeBox = libs.log.size(); };
  Start();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::None);
  EXPECT_EQ(view.boxes[0].buttons, BoxButtons::Ok);
  // The box was up before the Welcome banner was written.
  ASSERT_LT(linesBeforeBox, libs.log.size());
  EXPECT_EQ(libs.log[linesBeforeBox].message, u"--------------------- Welcome--------------------- ");
  Click(Ctl::cmdNavNext);
  ASSERT_EQ(Step(), 1);
  Click(Ctl::cmdNavBack);
  ASSERT_EQ(Step(), 0);
  // Entering Welcome again through Back shows the debug box again, two boxes in all.
  EXPECT_EQ(view.boxes.size(), 2u);
}

TEST_F(WizardStartUp, ALogLocationThatCannotBeSetIsShownOnceAndStartUpGoesOn) {
  // A nonzero result from setting the log location gives one warning box, and start-up still
  // reaches step 0.
  libs.setRegKeyValueResult = 30102;
  Start();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"Could not set registry for log file");
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::Warning);
  EXPECT_FALSE(wizard->Ended());
  EXPECT_EQ(Step(), 0);
}

TEST_F(WizardStartUp, FreeDiskRequirementIsOnePointThreeTimesTheDatabase) {
  struct Case {
    std::int32_t result;
    std::uint32_t bytes;
    std::int32_t requiredMB;
  };
  // Required MB is 1.3 times the database size in MiB, rounded half to even. 512 MiB gives 665.6,
  // so 666; 5 MiB gives 6.5, so 6; 15 MiB gives 19.5, so 20. A nonzero result gives 650 whatever
  // the size.
  const Case cases[] = {
      {0, 536870912, 666},      // 512 MiB
      {10025, 536870912, 650},  // size unreadable
      {0, 5u << 20, 6},         // 6.5 rounds to the even 6
      {0, 15u << 20, 20},       // 19.5 rounds to the even 20
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(RequiredFreeDiskMB(c.result, c.bytes), c.requiredMB);
  }
  // With that result at start-up, the state holds the 650 fallback.
  libs.databaseSizeResult = 10025;
  Start();
  EXPECT_EQ(wizard->State().requiredFreeDiskMB, 650);
}

TEST_F(WizardStartUp, TheSettingShowIntroStartsOnThePlatformCheck) {
  struct Case {
    const char* setting;
    std::int16_t first;
  };
  // Only the exact text ShowIntro starts on step 1; another case, or an empty value, starts on
  // Welcome.
  for (const Case& c : {Case{"ShowIntro", 1}, Case{"showintro", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.setting);
    svtest::TestMachine fresh;
    fresh.ImportReg(std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                      "[HKEY_CURRENT_USER\\Software\\Program Settings\\Wizards\\readystep]\r\n" +
                      "\"IntroductionScreen\"=\"" + c.setting + "\"\r\n");
    FakeView v;
    FakeLibraries l;
    Wizard w(v, l);
    v.wizard = &w;
    w.Load();
    EXPECT_EQ(w.State().currentStep, c.first);
    // Only the first step's frame is in view; Back from step 1 still reaches Welcome.
    EXPECT_EQ(v.framesInView, std::set<int>{c.first});
    if (c.first == 1) {
      w.Clicked(Ctl::cmdNavBack);
      EXPECT_EQ(w.State().currentStep, 0);
      EXPECT_EQ(v.framesInView, std::set<int>{0});
    }
  }
}

TEST_F(WizardStartUp, EveryTaggedControlGetsItsTextAndOnlyTheFirstFrameIsInView) {
  Start();
  EXPECT_EQ(view.framesInView, std::set<int>{0});
  EXPECT_TRUE(view.frameEnabled[0]);
  EXPECT_EQ(view.Text(Ctl::cmdNavCancel), u"Cancel");
  EXPECT_EQ(view.Text(Ctl::cmdNavBack), u"< &Back");
  EXPECT_EQ(view.Text(Ctl::cmdNavNext), u"&Next >");
  EXPECT_EQ(view.Text(Ctl::cmdNavFinish), u"&Finish");
  // Every control with a non-empty tag must have a caption after start-up, matched by its index in
  // the form layout.
  const auto controls = FormControls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].tag.empty()) continue;
    SCOPED_TRACE(std::string(controls[i].tag));
    EXPECT_FALSE(view.captionsByIndex[i].empty());
  }
  // Only the disk space link gets the link look.
  EXPECT_EQ(view.linkLook, std::set<Ctl>{Ctl::lblDISKSPACE_Link});
  // Welcome: Back and Finish off.
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavCancel));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavFinish));
}

TEST_F(WizardStartUp, ASecondInstanceOnTheSameMachineIsRefused) {
  Start();
  FakeView secondView;
  FakeLibraries secondLibs;
  // The program name set here is the one the refusal box quotes.
  WizardOptions options;
  options.programName = u"readystep";
  Wizard second(secondView, secondLibs, options);
  secondView.wizard = &second;
  second.Load();
  ASSERT_EQ(secondView.boxes.size(), 1u);
  EXPECT_EQ(secondView.boxes[0].text, u"readystep is already running. This application will be terminated.");
  EXPECT_EQ(secondView.boxes[0].icon, BoxIcon::Error);
  EXPECT_TRUE(secondView.ended);
  EXPECT_TRUE(second.Ended());
  // The refused instance made no library calls at all, and the first wizard keeps running.
  EXPECT_TRUE(secondLibs.calls.empty());
  EXPECT_FALSE(wizard->Ended());
  // Once the first is gone, a new one starts.
  wizard.reset();
  // After the first wizard is destroyed, a third loads without being refused.
  FakeView thirdView;
  FakeLibraries thirdLibs;
  Wizard third(thirdView, thirdLibs);
  third.Load();
  EXPECT_FALSE(third.Ended());
}

TEST_F(WizardStartUp, ABindingFailureEndsTheProgramWithABox) {
  // A missing getDatabaseSize is a binding failure at start-up. It shows one run-time error box
  // naming the entry point, then ends the program before any step appears.
  libs.missing = {"getDatabaseSize"};
  Start();
  EXPECT_TRUE(wizard->Ended());
  EXPECT_TRUE(view.ended);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"Run-time error '453':\r\n\r\nCan't find entry point getDatabaseSize");
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::Error);
  // No step was shown and nothing more happened.
  EXPECT_TRUE(view.framesInView.empty());
  EXPECT_FALSE(libs.Logged(u"--------------------- Welcome--------------------- "));
  // The window then closes without asking.
  EXPECT_TRUE(wizard->QueryUnload());
}

}  // namespace
}  // namespace readystep::testing
