#include "steps/frame_steps.h"

#include "prechecks.h"
#include "win/machine.h"
#include "wizard.h"

namespace readystep {

void DiskSpaceStep::Clicked(Wizard& wizard, Ctl control) {
  if (control != Ctl::lblDISKSPACE_Link) return;
  // The help page is installed beside the program, in its current folder.
  wizard.OpenInBrowser(win::CurrentDirectory() + u"\\" + u"SV_FreeDiskSpace.htm", true);
}

void MemoryStep::Enter(Wizard& wizard) { MemoryCheckText(wizard, wizard.State().memory); }

void UpgradeInputsStep::Enter(Wizard& wizard) {
  WizardState& state = wizard.State();
  if (state.targetPlatformName.empty()) state.targetPlatformName = PlatformModelName(state.platformCheck.series);
  const std::u16string platform = state.targetPlatformName.empty() ? u"(unknown)" : state.targetPlatformName;
  wizard.View().SetText(Ctl::lblUpgradeInputs, u"Target platform: " + platform + u"\r\nTarget connectivity: " +
                                                   state.targetConnectivity + u"\r\nPlatform migration: " +
                                                   (state.platformMigration ? u"Yes" : u"No"));
}

void BackupMediumStep::Clicked(Wizard& wizard, Ctl control) {
  WizardView& view = wizard.View();
  if (control == Ctl::optBackupToDisk) {
    wizard.State().tapeChosen = false;
    view.SetText(Ctl::lblBUMediumStatus,
                 u"Make sure that your backup device was already added to a list of backup devices. \r\n"
                 u"If not, please log in to the SV Manager, then select 'Add Backup Device' to add your backup "
                 u"device. Click Next to continue.");
    view.SetText(Ctl::lblBUMediumWarning, u"WARNING:  Ensure that network connections to remote disk are configured.");
  } else if (control == Ctl::optBackupToTape) {
    wizard.State().tapeChosen = true;
    view.SetText(Ctl::lblBUMediumStatus, u"Please insert your tape into tape drive and click Next to start the backup.");
    view.SetText(Ctl::lblBUMediumWarning, u"Warning:  The backup will overwrite all data on the tape.");
  }
}

}  // namespace readystep
