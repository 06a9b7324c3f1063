// Programs the wizard starts without waiting: Notepad on a log (WinExec, as
// the ANSI program the wizard is), the browser on a help page (the shell's
// default verb).
#include "win/shell.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep {

void Wizard::ViewWizardLog() { OpenInNotepad(state_.wizardLogPath); }

namespace {

// The command line in the ANSI code page; a character it lacks becomes '?',
// as the system's conversion does.
std::string AnsiText(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    auto narrow = win::ToNarrow(std::u16string_view(&c, 1), win::CodePage::Ansi1252);
    out += narrow ? *narrow : std::string("?");
  }
  return out;
}

}  // namespace

// The path quoted, so that a folder with a blank stays one argument (a
// Windows path holds no quote).
void Wizard::OpenInNotepad(std::u16string_view path) {
  win::WinExec(AnsiText(u"notepad \"" + std::u16string(path) + u"\"").c_str(), win::SW_SHOWNORMAL);
}

void Wizard::OpenInBrowser(std::u16string_view page, bool useBrowser) {
  const std::u16string target = useBrowser ? GetDefaultBrowser() : std::u16string(page);
  const std::u16string parameters = useBrowser ? std::u16string(page) : std::u16string();
  win::ShellExecuteW(nullptr, nullptr, target.c_str(), useBrowser ? parameters.c_str() : nullptr, nullptr,
                     win::SW_SHOWNORMAL);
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
