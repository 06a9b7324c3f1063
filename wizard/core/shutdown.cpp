// Shut-down: the confirmation before the window closes, then the clean-up of
// its unload, every failure ignored.
#include "text_helpers.h"
#include "transitions.h"
#include "win/files.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep {
namespace {

// Runs work and swallows every exception, so one failing clean-up step cannot stop the next.
template <typename Work>
void Quietly(Work&& work) {
  try {
    work();
  } catch (...) {
    // Shut-down goes on whatever fails.
  }
}

}  // namespace

bool Wizard::QueryUnload() {
  if (ended_ || state_.noConfirm) return true;
  bool quit = true;
  // If the box itself throws, quit stays true and the window closes.
  Quietly([&] {
    quit = view_.ShowBox({u"Are you sure to quit the wizard?", u"Quitting Wizard", BoxIcon::Warning,
                          BoxButtons::YesNo, BoxAnswer::Yes}) == BoxAnswer::Yes;
  });
  return quit;
}

void Wizard::Unload() {
  // unloaded_ is set before any work, so a second unload does nothing.
  if (ended_ || unloaded_) return;
  unloaded_ = true;
  // The load file is handled before the backup server is ended. The install log location is
  // restored last, after the final log line.
  DeleteBoardLoadFile();
  EndBackupServer();
  Quietly([&] {
    LogInfo(state_.finished ? u"Upgrade Wizard successfully completed." : u"User has quit the wizard.");
  });
  RestoreInstallLogLocation();
}

void Wizard::DeleteBoardLoadFile() {
  if (!state_.boardLoadFileCopied) return;
  // The copy is there for the backup, which goes on without the wizard.
  if (state_.backupRunning) {
    Quietly([&] { LogInfo(u"Load.inf file is kept in D:\\Orvane\\Data\\ while the backup is still running."); });
    return;
  }
  Quietly([&] { LogInfo(u"Load.inf file needs to be deleted from D:\\Orvane\\Data\\"); });
  // Deleting and reporting sit in separate guards, so a throwing log call cannot skip the delete.
  bool deleted = false;
  Quietly([&] { deleted = win::DeleteFileW(u"D:\\Orvane\\Data\\load.inf") != 0; });
  Quietly([&] {
    if (deleted)
      LogInfo(u"Load.inf file has been deleted from D:\\Orvane\\Data\\");
    else
      LogWarning(u"Load.inf file has not been deleted from D:\\Orvane\\Data\\");
  });
}

void Wizard::EndBackupServer() {
  if (!state_.backupServerInitialised) return;
  Quietly([&] {
    if (libraries_.QMAOSBR_End(state_.message.AsWideText()) != 0) LogError(u"Failure in QMAOSBR_End()");
  });
}

void Wizard::RestoreInstallLogLocation() {
  Quietly([&] {
    std::string saved;
    // Copies the saved SVServer Log value back to the Setup Log value that StartUp pointed at the
    // wizard's own file.
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Orvane\\Setup\\SVServer", "Log", saved) != 0) {
      LogError(u"Failed to get value of HKLM\\Software\\Orvane\\Setup\\SVServer\\Log.");
      return;
    }
    SetInstallLogLocation(Widen(saved));
  });
}

}  // namespace readystep
