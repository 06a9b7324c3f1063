// Behaviours of steps whose work belongs to the frame itself.
#pragma once
#include "step_behaviour.h"

namespace readystep {

// Step 7: the link label opens the help page on freeing disk space.
class DiskSpaceStep : public StepBehaviour {
 public:
  void Clicked(Wizard& wizard, Ctl control) override;
};

// Step 8: the memory text from the last memory figures.
class MemoryStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override;
};

// Step 13: shows the planned upgrade that Next then acts on; a target
// platform not given becomes the model of this server.
class UpgradeInputsStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override;
};

}  // namespace readystep
