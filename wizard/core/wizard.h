// frmWizard: the wizard window's logic. It owns the wizard state, moves
// between the step frames, starts up and shuts down, and reaches the window
// through WizardView and the libraries through Libraries.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bindings.h"
#include "instance_lock.h"
#include "runtime_error.h"
#include "step_behaviour.h"
#include "string_table.h"
#include "upgrade_inputs.h"
#include "view.h"
#include "wizard_state.h"

namespace readystep {

struct WizardOptions {
  std::u16string programName = u"readystep";  // the program's file name without extension
  UpgradeInputs inputs;
  std::u16string instanceMutexName;  // empty: the wizard's own (instance_lock.h)
};

// Install-log severities of the wizard's lines.
enum class Severity : std::int32_t { Error = 0, Warning = 1, Information = 2 };

class Wizard {
 public:
  Wizard(WizardView& view, Libraries& libraries, WizardOptions options = {});
  ~Wizard();
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // Events of the window. A run-time error that no step handles shows an
  // error box and ends the program; Ended() then answers true.
  void Load();
  bool QueryUnload();  // false keeps the window open
  void Unload();
  void Clicked(Ctl control);
  void TimerTick(Ctl timer);
  // Shows a step the way an event of the window would (the demo walk's jump).
  void GoToStep(std::int16_t step);
  bool Ended() const { return ended_; }

  // The frame's operations.
  void ShowStep(std::int16_t step);
  void SetNavButtons(std::int16_t step);
  void SetStepCaption(std::int16_t step);
  void LogStepBanner(std::u16string_view name);

  // Lines of the install log with the wizard's source tag and audience.
  void Log(Severity severity, std::u16string_view message);
  void LogError(std::u16string_view message) { Log(Severity::Error, message); }
  void LogWarning(std::u16string_view message) { Log(Severity::Warning, message); }
  void LogInfo(std::u16string_view message) { Log(Severity::Information, message); }

  // ReadRegistryString: the value as 8-bit text of at most 255 characters.
  // 0 or the Windows error code; a key that cannot be opened is logged.
  win::LONG ReadRegistryString(win::HKEY root, const char* keyPath, const char* valueName, std::string& text);
  void ViewWizardLog();
  // Notepad on a file: "notepad " + the path in quotes, normal focus, not waited for.
  void OpenInNotepad(std::u16string_view path);
  void ShowLogTrio(Ctl title, Ctl location, Ctl button);
  void HideLogTrio(Ctl title, Ctl location, Ctl button);
  void OpenInBrowser(std::u16string_view page, bool useBrowser);
  const std::u16string& GetDefaultBrowser();

  BoxAnswer ShowBox(const Box& box) { return view_.ShowBox(box); }
  // Ends the program at once after a run-time error (box first). Called from
  // the work of an event; the event's handler then returns.
  [[noreturn]] void EndWithError(const RuntimeError& error);

  WizardState& State() { return state_; }
  const WizardState& State() const { return state_; }
  WizardView& View() { return view_; }
  Libraries& Libs() { return libraries_; }
  const StringTable& Strings() const { return strings_; }
  // Replaces a step's behaviour (later steps plug in here; tests too).
  void SetStepBehaviour(std::int16_t step, std::unique_ptr<StepBehaviour> behaviour);

 private:
  struct ProgramEnded {};
  [[noreturn]] void EndProgram();
  void Guarded(const std::function<void()>& work);

  void StartUp();
  bool RefuseSecondInstance();
  std::int32_t SetInstallLogLocation(const std::u16string& path);
  void Next();
  void Back();
  StepBehaviour* BehaviourOf(std::int16_t step);

  void DeleteBoardLoadFile();
  void EndBackupServer();
  void RestoreInstallLogLocation();

  WizardView& view_;
  Libraries& libraries_;
  WizardOptions options_;
  const StringTable& strings_;
  WizardState state_;
  StepBehaviours behaviours_;
  std::optional<InstanceLock> instanceLock_;
  std::optional<std::u16string> browser_;
  bool ended_ = false;
  bool unloaded_ = false;
  bool logRedirected_ = false;  // start-up pointed the install log at the wizard's file
};

// Start-up's free disk requirement: 1.3 times the database size in MB,
// rounded half to even; 650 when the size could not be read.
std::int32_t RequiredFreeDiskMB(std::int32_t getDatabaseSizeResult, std::uint32_t sizeBytes);

// The browser program of the text of HKCR "http\shell\open\command".
std::u16string BrowserFromCommand(std::u16string_view command);

}  // namespace readystep
