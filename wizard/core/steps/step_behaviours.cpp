// Which behaviour each step has. The work of step 12 adds its behaviour
// here as it is built.
#include "step_behaviour.h"
#include "steps/backup_devices.h"
#include "steps/backup_medium.h"
#include "steps/frame_steps.h"
#include "steps/platform_validity.h"
#include "steps/system_backup.h"

namespace readystep {

StepBehaviours MakeStepBehaviours() {
  StepBehaviours steps;
  steps[1] = std::make_unique<PlatformValidityStep>();
  steps[5] = std::make_unique<RaidComponentsPage>(Ctl::UnsupportedRaidComponents);
  steps[7] = std::make_unique<DiskSpaceStep>();
  steps[8] = std::make_unique<MemoryStep>();
  steps[13] = std::make_unique<UpgradeInputsStep>();
  steps[16] = std::make_unique<RaidComponentsPage>(Ctl::preventBackUp);
  steps[17] = std::make_unique<BackupMediumStep>();
  steps[18] = std::make_unique<BackupDevicesStep>();
  steps[19] = std::make_unique<SystemBackupStep>();
  return steps;
}

}  // namespace readystep
