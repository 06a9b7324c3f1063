// The navigation buttons of every step, and of the steps whose buttons
// depend on the wizard state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "form_layout.h"
#include "nav_buttons.h"

namespace readystep {
namespace {

// cancel, back, next, finish
constexpr NavButtons kAll{true, true, true, false};
// The four flags are cancel, back, next and finish in that order. kFinishOnly is the only constant
// that turns finish on, and it also turns back and next off.
constexpr NavButtons kNoBack{true, false, true, false};
constexpr NavButtons kNoNext{true, true, false, false};
constexpr NavButtons kFinishOnly{true, false, false, true};

// Turns each flag into on or off so that a failed EXPECT_EQ prints which button differs, instead
// of comparing the structs without detail.
std::string Show(const NavButtons& b) {
  return std::string("cancel=") + (b.cancel ? "on" : "off") + " back=" + (b.back ? "on" : "off") +
         " next=" + (b.next ? "on" : "off") + " finish=" + (b.finish ? "on" : "off");
}

TEST(WizardNavButtons, EachStepInItsRestingState) {
  const NavButtons expected[kStepCount] = {
      kNoBack, kAll,   kNoNext, kNoNext, kNoNext, kAll,   kAll,   kAll,
      kAll,    kAll,   kAll,    kAll,    kNoNext, kNoBack, kAll,  kNoNext,
      kNoNext, kAll,   kNoNext, kNoNext, kFinishOnly, kFinishOnly, kFinishOnly, kFinishOnly,
  };
  // A default-constructed state stands for no operation having run or succeeded, which is the
  // resting state of each step.
  const WizardState rest;
  for (std::int16_t step = 0; step < kStepCount; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_EQ(Show(NavButtonsFor(step, rest)), Show(expected[step]));
    EXPECT_EQ(IsFinishPage(step), step >= 20);
  }
}

TEST(WizardNavButtons, StepsThatFollowTheirOperation) {
  struct Case {
    std::int16_t step;
    std::function<void(WizardState&)> given;
    NavButtons expected;
  };
  // Step 19 keeps Back while only debugMode is set, and loses it once backupSucceeded is set, with
  // or without debug mode.
  const Case cases[] = {
      {12, [](WizardState& s) { s.dataCheckSucceeded = true; }, kNoBack},
      {18, [](WizardState& s) { s.deviceListingSucceeded = true; }, kAll},
      {19, [](WizardState& s) { s.backupSucceeded = true; }, kNoBack},
      {19, [](WizardState& s) { s.debugMode = true; }, kAll},
      {19, [](WizardState& s) { s.debugMode = s.backupSucceeded = true; }, kNoBack},
      {20, [](WizardState& s) { s.debugMode = s.backupSucceeded = s.dataCheckSucceeded = true; }, kFinishOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    // A fresh state for each case, so flags set by an earlier case cannot carry into the next one.
    WizardState state;
    c.given(state);
    EXPECT_EQ(Show(NavButtonsFor(c.step, state)), Show(c.expected));
  }
}

}  // namespace
}  // namespace readystep
