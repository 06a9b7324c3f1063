// Programs the wizard starts without waiting: Notepad on a log, the browser
// on a help page. They never reach the host: the machine's action log
// records each one as "exec <command line>" or "shell open <file> [<parameters>]".
#include "win/machine.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep {

void Wizard::ViewWizardLog() { OpenInNotepad(state_.wizardLogPath); }

void Wizard::OpenInNotepad(std::u16string_view path) {
  win::RecordAction("exec " + win::ToUtf8(u"notepad " + std::u16string(path)));
}

void Wizard::OpenInBrowser(std::u16string_view page, bool useBrowser) {
  const std::u16string target = useBrowser ? GetDefaultBrowser() : std::u16string(page);
  std::string line = "shell open " + win::ToUtf8(target);
  if (useBrowser) line.append(" ").append(win::ToUtf8(page));
  win::RecordAction(line);
}

void Wizard::ShowLogTrio(Ctl title, Ctl location, Ctl button) {
  view_.SetVisible(title, true);
  view_.SetVisible(location, true);
  view_.SetVisible(button, true);
}

void Wizard::HideLogTrio(Ctl title, Ctl location, Ctl button) {
  view_.SetVisible(title, false);
  view_.SetVisible(location, false);
  view_.SetVisible(button, false);
}

}  // namespace readystep
