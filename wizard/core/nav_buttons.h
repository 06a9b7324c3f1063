// The state of the four navigation buttons on each step.
#pragma once
#include <cstdint>

#include "wizard_state.h"

namespace readystep {

struct NavButtons {
  bool cancel;
  bool back;
  bool next;
  bool finish;
  bool operator==(const NavButtons&) const = default;
};

NavButtons NavButtonsFor(std::int16_t step, const WizardState& state);
bool IsFinishPage(std::int16_t step);

}  // namespace readystep
