// Step 17, the backup medium: binds the backup/restore server once, on the
// first entry that succeeds, and takes the technician's choice of tape or
// remote disk (Next then leads to step 19 or 18).
#pragma once
#include "step_behaviour.h"

namespace readystep {

// The backup initialisation: QMAOSBR_INIT until it has succeeded once. A
// failure shows the server's message and leaves only Cancel.
void InitialiseBackup(Wizard& wizard);

class BackupMediumStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override { InitialiseBackup(wizard); }
  void Clicked(Wizard& wizard, Ctl control) override;
};

}  // namespace readystep
