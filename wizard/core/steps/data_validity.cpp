/*
 * Runs the step 12 check as a table-driven sequence. RunSequence walks kCheckSequence: for each
 * row it sets the progress and result text, makes the row's library call through RunLongCall, and
 * handles a nonzero answer as the row's OnFailure says. If no row stops the run,
 * ValidateLiveDatabase removes the temporary copy, validates the live database and ends the check
 * as passed. BeginDataCheck must come first on entry, because it clears dataCheckSucceeded, which
 * EndDataCheck reads to choose between the pass and the failure layout. Retry reruns only the
 * sequence.
 */
#include "steps/data_validity.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime_error.h"
#include "text_helpers.h"
#include "transitions.h"
#include "wizard.h"

namespace readystep {
namespace {

constexpr std::int16_t kDataCheckStep = 12;
constexpr int kProgressMax = 100;
constexpr std::int16_t kStopAtFirstFailure = 0;  // continueOnError of the repair pass and the upgrade
constexpr std::uint32_t kUpgradeRequest = 1;
constexpr std::int16_t kOnBackupCopy = 1;
constexpr std::int16_t kRunningEngine = 1;

// What a call's nonzero answer n does.
enum class OnFailure {
  Fail,               // log E failureLog + n; fail with the row's text
  FailWithMessage,    // log E failureLog + n; fail with the message the callee left
  LogAndGoOn,         // log E failureLog, log E the callee's message; the next call
  RemoveCopyAndFail,  // the failed trial upgrade: fail with the callee's message, box, copy removed
};

// Each row pairs one library call with what the step shows before that call and with what a
// nonzero answer does. The call receives the libraries and the shared message buffer, which the
// callee may fill with text that is read after a failure.
struct CheckCall {
  int progress;
  bool repaintFirst;               // a repaint between the progress and the text
  std::u16string_view resultText;  // shown, then repainted, before the call; empty: none
  std::int32_t (*call)(Libraries&, char* message);
  std::u16string_view failureLog;
  OnFailure onFailure;
  std::u16string_view failureText;  // Fail only
  std::u16string_view successLog;   // I line after a zero answer; empty: none
};

// clang-format off
constexpr std::array<CheckCall, 5> kCheckSequence{{
    {0, false, u"",
     [](Libraries& l, char*) { return l.DeletedbValidlogFile(); },
     u"DeletedbValidlogFile failed and returned ", OnFailure::Fail,
     u"Failed to delete Validation log file. Please check log file, correct the eror and try again.", u""},
    {2, false, u"Validating Database size",
     [](Libraries& l, char* m) { return l.ComponentInstallPreCheck(m, kUpgradeRequest); },
     u"ComponentInstallPreCheck failed and returned ", OnFailure::FailWithMessage, u"", u""},
    {10, false, u"Update Database",
     [](Libraries& l, char* m) { return l.UpdateDatabase(m, kStopAtFirstFailure); },
     u"UpdateDatabase failed", OnFailure::LogAndGoOn, u"", u""},
    {15, false, u"Creating Temporary copy of Database",
     [](Libraries& l, char*) { return l.BackupDatabaseFileA(); },
     u"BackupDatabaseFileA failed and returned ", OnFailure::Fail,
     u"Failed to create a temporary copy of the Database. Please check log file, correct the error and try again",
     u"BackupDatabaseFileA succeeded."},
    {30, true, u"Database upgrade started. Please wait.",
     [](Libraries& l, char* m) { return l.UpgradeDatabase(m, kStopAtFirstFailure, kOnBackupCopy); },
     u"UpgradeDatabase() failed and returned ", OnFailure::RemoveCopyAndFail, u"", u"UpgradeDatabase() succeeded."},
}};
// clang-format on

constexpr std::u16string_view kStartingText = u"Database validation starting. Please wait...";
constexpr std::u16string_view kUpgradeFailedBox =
    u" The Database upgrade failed. Please review the information in the log file, "
    u"correct the database and then click Retry button to retry.";
constexpr std::u16string_view kIntegrityText = u"Validating Database integrity";
constexpr std::u16string_view kIntegrityErrorOutcome =
    u"A database integrity error has been detected. You can continue the upgrade and \r\n"
    u"contact you next level support to resolve the issue after the upgrade is complete. \r\n"
    u"Details on the issue can be found in D:\\Orvane\\database\\dbvalidate.log.";
constexpr std::u16string_view kPassedOutcome = u"Data Validity Check successfully completed.\r\nPlease click Next to continue.";

// The texts the wizard shows itself are at most 256 characters long.
constexpr bool ShownTextsFit() {
  for (const CheckCall& row : kCheckSequence)
    if (row.resultText.size() > 256 || row.failureText.size() > 256) return false;
  for (std::u16string_view text : {kStartingText, kUpgradeFailedBox, kIntegrityText, kIntegrityErrorOutcome,
                                   kPassedOutcome})
    if (text.size() > 256) return false;
  return true;
}
static_assert(ShownTextsFit());

// The 8-bit message schemora left in the buffer, up to its terminator.
std::u16string CalleeMessage(WizardState& state) {
  // The buffer is read as 8-bit text up to its first NUL, or up to the buffer size when it has
  // none, and Widen turns it into UTF-16.
  const char* text = state.message.AsText();
  return Widen(std::string_view(text, TextLengthToNul(text, state.message.size())));
}

void SetProgress(Wizard& wizard, int value) { wizard.View().SetProgress(Ctl::ProgressBarDB, value, kProgressMax); }

void SetResult(Wizard& wizard, std::u16string_view text) {
  wizard.View().SetText(Ctl::lblDB_Result, std::u16string(text));
}

void FailWith(Wizard& wizard, const std::u16string& text) {
  // Retry is turned on before EndDataCheck runs. dataCheckSucceeded is set true only after the
  // whole sequence has passed, so every failure gets the failure layout with Retry offered.
  wizard.View().SetEnabled(Ctl::cmdDB_Retry, true);
  EndDataCheck(wizard, text);
}

std::int32_t Call(Wizard& wizard, const CheckCall& row) {
  std::int32_t answer = 0;
  // The answer is captured by reference because the call runs inside RunLongCall, not directly
  // here.
  wizard.View().RunLongCall([&] { answer = row.call(wizard.Libs(), wizard.State().message.AsText()); });
  return answer;
}

// The copy and its data source go whatever the outcome; only logged.
void RemoveTemporaryCopy(Wizard& wizard) {
  std::int32_t answer = 0;
  wizard.View().RunLongCall([&] { answer = wizard.Libs().DeleteDSNandBackupFiles(); });
  if (answer != 0)
    wizard.LogError(u"DeleteDSNandBackupFiles() failed and returned" + Decimal(answer));
  else
    wizard.LogInfo(u"DeleteDSNandBackupFiles() succeeded.");
}

// In this order, so that the message is shown under the box and Retry
// starts from a clean state once the box is closed.
void TrialUpgradeFailed(Wizard& wizard, std::int32_t answer) {
  FailWith(wizard, CalleeMessage(wizard.State()));
  wizard.LogError(u"UpgradeDatabase() failed and returned " + Decimal(answer));
  // Progress is set to 60, which lies between the trial upgrade's 30 and the validation's 80.
  SetProgress(wizard, 60);
  wizard.ShowBox(ErrorBox(std::u16string(kUpgradeFailedBox)));
  RemoveTemporaryCopy(wizard);
}

// After a trial upgrade that passed: the copy removed, the live database
// validated. An integrity error passes the step all the same.
void ValidateLiveDatabase(Wizard& wizard) {
  WizardView& view = wizard.View();
  SetProgress(wizard, 80);
  // Retry goes off before anything else, so a run that reaches validation cannot be retried.
  view.SetEnabled(Ctl::cmdDB_Retry, false);
  view.Repaint();
  RemoveTemporaryCopy(wizard);
  SetResult(wizard, kIntegrityText);
  view.Repaint();
  std::int32_t answer = 0;
  view.RunLongCall([&] { answer = wizard.Libs().ValidateDatabase(kRunningEngine); });
  std::u16string_view outcome = kPassedOutcome;
  // Any nonzero answer from ValidateDatabase changes only the outcome text; the step still passes.
  if (answer != 0) {
    wizard.LogError(u"ValidateDatabase failed");
    outcome = kIntegrityErrorOutcome;
  }
  SetProgress(wizard, 100);
  // The flag is set before EndDataCheck, which reads it to enable Next and hide the log trio.
  wizard.State().dataCheckSucceeded = true;
  EndDataCheck(wizard, std::u16string(outcome));
}

void RunSequence(Wizard& wizard) {
  WizardView& view = wizard.View();
  view.SetEnabled(Ctl::cmdDB_Retry, false);
  // For example, if ComponentInstallPreCheck at progress 2 answers 5, the log gets
  // "ComponentInstallPreCheck failed and returned 5", the callee's message becomes the result, and
  // no later row runs. If UpdateDatabase answers 5 instead, two error lines are logged and the
  // copy row at progress 15 runs next.
  for (const CheckCall& row : kCheckSequence) {
    SetProgress(wizard, row.progress);
    if (row.repaintFirst) view.Repaint();
    if (!row.resultText.empty()) {
      SetResult(wizard, row.resultText);
      view.Repaint();
    }
    const std::int32_t answer = Call(wizard, row);
    if (answer == 0) {
      if (!row.successLog.empty()) wizard.LogInfo(row.successLog);
      continue;
    }
    switch (row.onFailure) {
      case OnFailure::Fail:
        wizard.LogError(std::u16string(row.failureLog) + Decimal(answer));
        return FailWith(wizard, std::u16string(row.failureText));
      case OnFailure::FailWithMessage:
        wizard.LogError(std::u16string(row.failureLog) + Decimal(answer));
        return FailWith(wizard, CalleeMessage(wizard.State()));
      case OnFailure::LogAndGoOn:
        wizard.LogError(row.failureLog);
        wizard.LogError(CalleeMessage(wizard.State()));
        // This break leaves only the switch; the loop goes on to the next row.
        break;
      case OnFailure::RemoveCopyAndFail:
        return TrialUpgradeFailed(wizard, answer);
    }
  }
  // This is reached only when no row returned early.
  ValidateLiveDatabase(wizard);
}

void UnexpectedError(Wizard& wizard, std::int32_t number, const std::u16string& description) {
  wizard.LogError(u"An unexpected exception occurred - Error = " + Decimal(number) + u"\r\nDescription: " +
                  description);
  // EndDataCheck is not called here, so dataCheckSucceeded and the Retry button keep their values.
  wizard.SetNavButtons(kDataCheckStep);
}

void HideDataCheckLogTrio(Wizard& wizard) {
  wizard.HideLogTrio(Ctl::lblDB_LogTitle, Ctl::lblDB_LogLocation, Ctl::cmdDB_ViewLog);
}

}  // namespace

void BeginDataCheck(Wizard& wizard) {
  WizardView& view = wizard.View();
  // The flag is cleared so that any failure in this run ends in the failure layout.
  wizard.State().dataCheckSucceeded = false;
  // All three navigation buttons stay off for the run. EndDataCheck or SetNavButtons gives them
  // back.
  for (Ctl nav : {Ctl::cmdNavCancel, Ctl::cmdNavBack, Ctl::cmdNavNext}) view.SetEnabled(nav, false);
  SetProgress(wizard, 0);
  view.SetEnabled(Ctl::cmdDB_Retry, false);
  SetResult(wizard, kStartingText);
  // The log location is filled in while the trio is hidden, so it is ready when a failure shows
  // the trio.
  view.SetText(Ctl::lblDB_LogLocation, wizard.State().wizardLogPath);
  HideDataCheckLogTrio(wizard);
  // While the timer is on, each TimerDB tick repaints the window. EndDataCheck turns it off.
  view.SetEnabled(Ctl::TimerDB, true);
  view.Repaint();
}

void EndDataCheck(Wizard& wizard, const std::u16string& text) {
  WizardView& view = wizard.View();
  SetResult(wizard, text);
  view.SetEnabled(Ctl::TimerDB, false);
  const bool passed = wizard.State().dataCheckSucceeded;
  if (passed)
    HideDataCheckLogTrio(wizard);
  else
    wizard.ShowLogTrio(Ctl::lblDB_LogTitle, Ctl::lblDB_LogLocation, Ctl::cmdDB_ViewLog);
  // Back is enabled only after a failure and Next only after a pass. Cancel is enabled in both
  // cases.
  view.SetEnabled(Ctl::cmdNavBack, !passed);
  view.SetEnabled(Ctl::cmdNavNext, passed);
  view.SetEnabled(Ctl::cmdNavCancel, true);
  view.Repaint();
}

void RunDataCheckSequence(Wizard& wizard) {
  try {
    RunSequence(wizard);
  } catch (const RuntimeError& error) {
    // A RuntimeError keeps its own number. Any other std::exception is logged as kErrorInternal
    // with its what() text.
    UnexpectedError(wizard, error.Number(), error.Description());
  } catch (const std::exception& error) {
    UnexpectedError(wizard, kErrorInternal, Widen(error.what()));
  }
}

void StartDataValidityCheck(Wizard& wizard) {
  BeginDataCheck(wizard);
  RunDataCheckSequence(wizard);
}

void DataValidityStep::Clicked(Wizard& wizard, Ctl control) {
  if (control == Ctl::cmdDB_Retry) RunDataCheckSequence(wizard);
}

void DataValidityStep::TimerTick(Wizard& wizard, Ctl timer) {
  if (timer == Ctl::TimerDB) wizard.View().Repaint();
}

}  // namespace readystep
