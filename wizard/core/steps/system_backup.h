// Step 19, the system backup: starts a full system backup to the chosen
// device (after retensioning the tape, for a tape backup), follows it with
// the 5-second poll of TimerSysBU, checks the detailed log for the database
// and offers the backup's logs. The backup runs inside the backup server;
// nothing here cancels it, so closing the wizard leaves it running.
#pragma once
#include <cstdint>
#include <string>

#include "step_behaviour.h"

namespace readystep {

// The backup start: entry of the step and Start Backup.
void StartSystemBackup(Wizard& wizard);
// The status poll: one tick of TimerSysBU.
void PollBackupStatus(Wizard& wizard);

// BackupStatusText: the operation status as the step shows it.
std::u16string BackupStatusText(std::int32_t status);
// The percentage done: "???" without a total, else completed / total as a
// whole percent (halves to even) and "%".
std::u16string PercentDoneText(std::int32_t completed, std::int32_t total);

class SystemBackupStep : public StepBehaviour {
 public:
  void Enter(Wizard& wizard) override { StartSystemBackup(wizard); }
  void Clicked(Wizard& wizard, Ctl control) override;
  void TimerTick(Wizard& wizard, Ctl timer) override;
};

}  // namespace readystep
