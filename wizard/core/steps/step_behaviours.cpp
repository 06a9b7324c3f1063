// Which behaviour each step has. The work of steps 17 (its backup
// initialisation), 18 and 19 adds its behaviour here as it is built.
#include "step_behaviour.h"
#include "steps/data_validity.h"
#include "steps/frame_steps.h"
#include "steps/platform_validity.h"

namespace readystep {

StepBehaviours MakeStepBehaviours() {
  StepBehaviours steps;
  steps[1] = std::make_unique<PlatformValidityStep>();
  steps[5] = std::make_unique<RaidComponentsPage>(Ctl::UnsupportedRaidComponents);
  steps[7] = std::make_unique<DiskSpaceStep>();
  steps[8] = std::make_unique<MemoryStep>();
  steps[12] = std::make_unique<DataValidityStep>();
  steps[13] = std::make_unique<UpgradeInputsStep>();
  steps[16] = std::make_unique<RaidComponentsPage>(Ctl::preventBackUp);
  steps[17] = std::make_unique<BackupMediumStep>();
  return steps;
}

}  // namespace readystep
