/*
 * Initialises the backup server and takes the choice of backup medium. Each entry calls the
 * library's backup initialisation, writes the outcome to the status label, and sets
 * backupServerInitialised only after a success. A failed entry leaves the flag false, so the next
 * entry calls the library again. The two option buttons set tapeChosen in the shared state and
 * show instructions and a warning for the chosen medium.
 */
#include "steps/backup_medium.h"

#include "steps/backup_message.h"
#include "wizard.h"

namespace readystep {

void InitialiseBackup(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  // After one success, a later entry leaves the label, the buttons and the server as they were.
  if (state.backupServerInitialised) return;
  view.SetText(Ctl::lblBUMediumStatus, u"Backup being initialized. Please wait...");
  // The repaint puts the wait text on screen before QMAOSBR_INIT blocks.
  view.Repaint();
  // The library may leave text in the shared message buffer. Any nonzero answer counts as a
  // failure, and BackupMessage shows that text up to its first NUL.
  if (wizard.Libs().QMAOSBR_INIT(state.message.AsWideText()) != 0) {
    view.SetText(Ctl::lblBUMediumStatus,
                 BackupMessage(state) +
                     u"\r\nBackup Initialization failed. Please contact your appropriate channel for support.");
    // Back and Next go off so that only Cancel leaves the step; backupServerInitialised stays
    // false.
    view.SetEnabled(Ctl::cmdNavBack, false);
    view.SetEnabled(Ctl::cmdNavNext, false);
    return;
  }
  view.SetText(Ctl::lblBUMediumStatus,
               u"Backup Initialization succeeded. Please select an option for Backup Medium, then click Next to "
               u"continue.");
  state.backupServerInitialised = true;
}

void BackupMediumStep::Clicked(Wizard& wizard, Ctl control) {
  WizardView& view = wizard.View();
  if (control == Ctl::optBackupToDisk) {
    // Any other control leaves both the state and the labels unchanged.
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
