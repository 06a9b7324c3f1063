// Libraries bound by name at their first call, and where a failure to bind
// leads: a step's own unexpected-error path, or an error box and the end.
#include <string>

#include "dynamic_libraries.h"
#include "step_behaviour.h"
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

// Both calls go to one DynamicLibraries object, and the second count must be exactly one above the
// first. That holds only if the library loaded for the first call stays loaded and keeps its state
// for the second.
TEST(WizardBinding, EntriesAreFoundByNameAndTheLibraryStaysLoaded) {
  DynamicLibraries libraries(READYSTEP_FAKE_LIB_DIR);
  std::uint32_t first = 0, second = 0;
  EXPECT_EQ(libraries.getDatabaseSize(&first), 0);
  EXPECT_EQ(libraries.getDatabaseSize(&second), 0);
  EXPECT_EQ(second, first + 1);
}

// One object meets both kinds of binding failure. An entry absent from a library that loads gives
// kErrorEntryNotFound. A library absent from the directory gives kErrorLibraryNotFound. Each
// description names the lib-prefixed .so file.
TEST(WizardBinding, AMissingEntryOrLibraryIsARunTimeError) {
  DynamicLibraries libraries(READYSTEP_FAKE_LIB_DIR);
  MemoryRequirement memory{};
  try {
    // memory is never filled in, because the call is expected to throw before any entry code runs.
    libraries.IsSufficientMemory(&memory);
    // Reached only if the call returned normally, so a binding that wrongly succeeds shows up as a
    // failure.
    ADD_FAILURE() << "bound an entry the library lacks";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), kErrorEntryNotFound);
    EXPECT_EQ(win::ToUtf8(e.Description()), "Can't find entry point IsSufficientMemory in libvettora.so");
  }
  try {
    libraries.QMSI_WriteToInstallLogFile(u"readystep", u"x", 2, 2);
    ADD_FAILURE() << "bound a library that is not there";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), kErrorLibraryNotFound);
    EXPECT_EQ(win::ToUtf8(e.Description()), "File not found: libkitwright.so");
  }
  // A failed lookup does not spoil the library's other entries.
  std::uint32_t size = 0;
  EXPECT_EQ(libraries.getDatabaseSize(&size), 0);
}

using WizardBindingFailure = WizardTest;

// The real DynamicLibraries points at a directory without libkitwright, so the failure comes
// during Load itself. The wizard and view must both end. Exactly one box must carry the run-time
// error under the program title, and no frame may ever be shown.
TEST_F(WizardBindingFailure, AtStartUpTheProgramEndsWithTheError) {
  svtest::TestMachine fresh;
  FakeView v;
  DynamicLibraries libraries(READYSTEP_FAKE_LIB_DIR);  // no kitwright there
  Wizard w(v, libraries);
  v.wizard = &w;
  w.Load();
  EXPECT_TRUE(w.Ended());
  EXPECT_TRUE(v.ended);
  ASSERT_EQ(v.boxes.size(), 1u);
  // The box text is "Run-time error '<number>':", two CRLF pairs and the description. These tests
  // pair 53 with a library that cannot be found.
  EXPECT_EQ(v.boxes[0].text, u"Run-time error '53':\r\n\r\nFile not found: libkitwright.so");
  EXPECT_EQ(v.boxes[0].title, u"readystep");
  EXPECT_TRUE(v.framesInView.empty());
}

// A step whose work has an unexpected-error path, as the checks have.
class GuardedStep : public StepBehaviour {
 public:
  // Catches the RuntimeError raised by binding and writes its description into the result label,
  // so the exception never reaches the wizard and the program goes on.
  void Enter(Wizard& wizard) override {
    try {
      wizard.Libs().ResyncDBServiceName();
    } catch (const RuntimeError& error) {
      wizard.View().SetText(Ctl::lblCOMPNAME_Result, u"An unexpected exception occurred: " + error.Description());
    }
  }
};
class UnguardedStep : public StepBehaviour {
 public:
  // The same call with no handler, so the RuntimeError leaves Enter and reaches the wizard's own
  // handling.
  void Enter(Wizard& wizard) override { wizard.Libs().ResyncDBServiceName(); }
};

TEST_F(WizardBindingFailure, InsideAStepItTakesTheStepsUnexpectedErrorPath) {
  Start();
  // missing names what the fixture's libraries refuse to bind. It takes entry names here and
  // library names such as "vettora" below.
  libs.missing = {"ResyncDBServiceName"};
  // Steps 6 and 9 get these behaviours instead of their own. Only the guarded step's catch then
  // stands between the failure and the wizard.
  wizard->SetStepBehaviour(6, std::make_unique<GuardedStep>());
  wizard->SetStepBehaviour(9, std::make_unique<UnguardedStep>());
  wizard->ShowStep(6);
  EXPECT_FALSE(wizard->Ended());
  EXPECT_EQ(view.Text(Ctl::lblCOMPNAME_Result),
            u"An unexpected exception occurred: Can't find entry point ResyncDBServiceName");
  // The guarded path raises no box at all.
  EXPECT_TRUE(view.boxes.empty());

  // A step without such a path ends the program, from whatever event led there.
  wizard->State().platformCheck.migrationRequired = 1;
  wizard->State().platformCheck.series = 2617;
  // With these state values, Next from step 5 is expected to enter step 9, whose unguarded Enter
  // throws.
  wizard->ShowStep(5);
  Click(Ctl::cmdNavNext);
  EXPECT_TRUE(wizard->Ended());
  ASSERT_EQ(view.boxes.size(), 1u);
  // These tests pair 453 with an entry point that cannot be found.
  EXPECT_EQ(view.boxes[0].text, u"Run-time error '453':\r\n\r\nCan't find entry point ResyncDBServiceName");
  // Nothing more happens after the end.
  const std::size_t calls = libs.calls.size();
  Click(Ctl::cmdNavBack);
  // libs.calls records every library call, so an unchanged size shows the Back click was ignored.
  EXPECT_EQ(libs.calls.size(), calls);
}

// missing is set only after step 1 is shown, so the failure comes from the decision Next makes.
// The program ends while the wizard still reports step 1.
TEST_F(WizardBindingFailure, InAPreCheckDecisionTheProgramEnds) {
  Start();
  wizard->State().releaseMajor = u"03";
  wizard->ShowStep(1);
  libs.missing = {"vettora"};
  Click(Ctl::cmdNavNext);
  EXPECT_TRUE(wizard->Ended());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, u"Run-time error '53':\r\n\r\nFile not found: libvettora.so");
  EXPECT_EQ(Step(), 1);
}

// From the start, Next writes a step banner through QMSI_WriteToInstallLogFile. With that entry
// missing, the program ends with a single box.
TEST_F(WizardBindingFailure, InAStepBannerTheProgramEnds) {
  Start();
  libs.missing = {"QMSI_WriteToInstallLogFile"};
  Click(Ctl::cmdNavNext);
  EXPECT_TRUE(wizard->Ended());
  EXPECT_EQ(view.boxes.size(), 1u);
}

}  // namespace
}  // namespace readystep::testing
