// Step 18, the backup devices: lists the remote disks defined on the backup
// server (tape drives are left out) so that the technician picks one.
#pragma once
#include "step_behaviour.h"

namespace readystep {

// ResetDevicePage: the page as it is before the first listing.
void ResetDevicePage(Wizard& wizard);
// The device listing (List Devices): Next is enabled once it succeeded.
void ListBackupDevices(Wizard& wizard);

class BackupDevicesStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override { ResetDevicePage(wizard); }
  void Clicked(Wizard& wizard, Ctl control) override;
};

}  // namespace readystep
