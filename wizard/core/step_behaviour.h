// What a step adds to the frame: its entry action, the clicks of its own
// controls and its timer. Steps whose work is not built have no behaviour.
#pragma once
#include <array>
#include <memory>

#include "controls.h"
#include "form_layout.h"

namespace readystep {

class Wizard;

class StepBehaviour {
 public:
  virtual ~StepBehaviour() = default;
  // Runs after the step's banner. A RuntimeError that escapes ends the
  // program; steps with an unexpected-error path catch it themselves.
  virtual void Enter(Wizard&) {}
  virtual void Clicked(Wizard&, Ctl) {}
  virtual void TimerTick(Wizard&, Ctl) {}
};

using StepBehaviours = std::array<std::unique_ptr<StepBehaviour>, kStepCount>;

// The behaviours of the wizard's steps (steps/step_behaviours.cpp).
StepBehaviours MakeStepBehaviours();

}  // namespace readystep
