/*
 * Runs the device listing of step 18: navigation is disabled, the backup library gives its device
 * count, each device's name and path are fetched into WizardState buffers, and the remote disks
 * fill the list. BeginDeviceList and EndDeviceList frame every run. EndDeviceList reads
 * deviceListingSucceeded, which only a complete run sets, and shows either Success or Failure with
 * the log controls. ListBackupDevices catches exceptions and reports them in a box. Clicking a row
 * records its text as the selected device.
 */
#include "steps/backup_devices.h"

#include <cstdint>
#include <string>

#include "runtime_error.h"
#include "steps/backup_message.h"
#include "transitions.h"
#include "wizard.h"

namespace readystep {
namespace {

constexpr std::u16string_view kTapeDevicePrefix = u"PrimaryServerTape";
constexpr std::u16string_view kLocalDevicePrefix = u"\\\\.\\";  // \\.\Tape0 and the like

void HideDevicesLogTrio(Wizard& wizard) {
  wizard.HideLogTrio(Ctl::lblBU_LogTitle, Ctl::lblBU_LogLocation, Ctl::cmdBU_ViewLog);
}

void BeginDeviceList(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  // Cleared first, so any early return through EndDeviceList reports failure.
  state.deviceListingSucceeded = false;
  view.SetText(Ctl::lblBU_LogLocation, state.wizardLogPath);
  HideDevicesLogTrio(wizard);
  for (Ctl nav : {Ctl::cmdNavCancel, Ctl::cmdNavBack, Ctl::cmdNavNext}) view.SetEnabled(nav, false);
  view.SetText(Ctl::lblBU_OpName, state.tapeChosen ? u"Backup to Tape" : u"Backup to remote Disk");
  view.SetText(Ctl::lblBU_OpStatus, u"Initializing");
  view.Repaint();
}

void EndDeviceList(Wizard& wizard, const std::u16string& text) {
  WizardView& view = wizard.View();
  view.SetText(Ctl::lblBU_Result, text);
  // Hands navigation back to SetNavButtons for step 18, after BeginDeviceList disabled it.
  wizard.SetNavButtons(18);
  if (wizard.State().deviceListingSucceeded) {
    view.SetText(Ctl::lblBU_OpStatus, u"Success.");
  } else {
    wizard.ShowLogTrio(Ctl::lblBU_LogTitle, Ctl::lblBU_LogLocation, Ctl::cmdBU_ViewLog);
    view.SetText(Ctl::lblBU_OpStatus, u"Failure.");
  }
  view.Repaint();
}

// Tape drives are the server's own; the list offers remote disks only.
bool IsTapeDevice(const std::u16string& name, const std::u16string& path) {
  // A path of \\.\Tape0, or a name beginning PrimaryServerTape, is dropped.
  return path.starts_with(kLocalDevicePrefix) || name.starts_with(kTapeDevicePrefix);
}

void ListDevices(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  Libraries& libs = wizard.Libs();
  BeginDeviceList(wizard);
  std::int32_t count = 0;
  // Every library failure ends the run with the library's message from BackupMessage.
  if (libs.QMAOSBR_GetNumOfDevs(&count, state.message.AsWideText()) != 0) return EndDeviceList(wizard, BackupMessage(state));
  // A count of 0 or 1 ends with the no-devices text, before the list is cleared.
  if (count <= 1)
    return EndDeviceList(wizard, u"No backup disk devices are defined.\r\nYou need to login to Sonavault Manager and go "
                                 u"to System -> Backup/Restore page to add a new disk device. You do not have to quit "
                                 u"the wizard, just click the List Devices button again.");
  // Cleared only once the count is known, so a repeated press does not duplicate rows.
  view.ClearList(Ctl::ListViewBU);
  const auto devices = static_cast<std::int16_t>(count);
  for (std::int16_t i = 0; i < devices; ++i) {
    // Each call fills the shared name, path and message buffers, overwriting the previous device's
    // values.
    if (libs.QMAOSBR_GetDeviceInfo(state.deviceName.AsWideText(), state.devicePath.AsWideText(),
                                   state.message.AsWideText()) != 0)
      return EndDeviceList(wizard, BackupMessage(state));
    const std::u16string name = BufferToText(state.deviceName.bytes.data(), state.deviceName.size());
    const std::u16string path = BufferToText(state.devicePath.bytes.data(), state.devicePath.size());
    if (IsTapeDevice(name, path)) continue;
    view.AddListRow(Ctl::ListViewBU, u"", {name, path});
    view.SetText(Ctl::lblBU_OpStatus, u"Running.");
  }
  // A clean-up failure only brings warnings; the listing still counts as a success.
  if (libs.QMAOSBR_CleanUpDeviceList(0) != 0) {
    wizard.ShowBox(WarningBox(BackupMessage(state)));
    wizard.ShowBox({u"It was a minor problem, wizard continues.", u"readystep", BoxIcon::None, BoxButtons::Ok});
  }
  state.deviceListingSucceeded = true;
  EndDeviceList(wizard, u"Operation succeeded. Click Next to continue.");
}

// The buttons stay as BeginDeviceList left them: List Devices can be pressed again.
void UnexpectedError(Wizard& wizard, const std::u16string& description) {
  wizard.ShowBox({u"An unexpected exception has occurred.", description, BoxIcon::Warning, BoxButtons::OkCancel});
}

}  // namespace

void ResetDevicePage(Wizard& wizard) {
  WizardView& view = wizard.View();
  HideDevicesLogTrio(wizard);
  for (Ctl label : {Ctl::lblBU_Result, Ctl::lblBU_OpName, Ctl::lblBU_OpStatus}) view.SetText(label, u" ");
  view.ClearList(Ctl::ListViewBU);
  view.Repaint();
}

void ListBackupDevices(Wizard& wizard) {
  try {
    ListDevices(wizard);
  } catch (const RuntimeError& error) {
    UnexpectedError(wizard, error.Description());
  } catch (const std::exception& error) {
    UnexpectedError(wizard, Widen(error.what()));
  }
}

void BackupDevicesStep::Clicked(Wizard& wizard, Ctl control) {
  if (control == Ctl::cmdListBU) {
    ListBackupDevices(wizard);
  } else if (control == Ctl::ListViewBU) {
    // With no row selected, the previous selectedDeviceName is kept.
    if (auto selected = wizard.View().FirstSelectedText(Ctl::ListViewBU)) wizard.State().selectedDeviceName = *selected;
  }
}

}  // namespace readystep
