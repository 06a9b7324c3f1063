/*
 * Runs a full system backup through the backup server library and follows it to the end.
 * StartBackup puts the page into a busy state, moves old logs and copies the board load file on
 * older releases, and for a tape first starts a tape retension. Each TimerSysBU tick reads the
 * operation status into the shared WizardState and passes it to RetensionPhase or BackupPhase,
 * which use fixed tables to pick a result text and decide whether polling goes on. Every ending (a
 * library error, an error count, a final status or an exception) goes through EndSystemBackup. The
 * backupRunning, tapeRetensionDone and backupSucceeded flags carry the progress from one tick to
 * the next.
 */
#include "steps/system_backup.h"

#include <array>
#include <cmath>

#include "rescuvault/backup_server.h"
#include "runtime_error.h"
#include "steps/backup_logs.h"
#include "steps/backup_message.h"
#include "steps/backup_preparation.h"
#include "text_helpers.h"
#include "transitions.h"
#include "wizard.h"

namespace readystep {
namespace {

// StartBackup puts this name into selectedDeviceName before the retension starts, so
// StartBackupOnDevice backs up to the tape once the retension has finished.
constexpr char16_t kTapeDevice[] = u"PrimaryServerTape";

// The statuses of the server's operation, as rescuvault passes them on.
using namespace rescuvault;  // OPERATION_*

// One status and its text. RowOf searches both kNumberedStatusTexts and kRetensionEnds for these
// rows.
struct StatusText {
  std::int32_t status;
  std::u16string_view text;
};

// BackupStatusText: a prefix followed by the status number, except for running and succeeded.
constexpr std::array<StatusText, 7> kNumberedStatusTexts{{
    {OPERATION_NOT_RUNNING, u"Not running! OperationStatus="},
    {OPERATION_CANCEL_PENDING, u"Cancel pending. OperationStatus="},
    {OPERATION_CANCELED, u"Canceled. OperationStatus="},
    {OPERATION_FAILED, u"Failed. OperationStatus="},
    {OPERATION_SOME_SKIPPED, u"Some items are skipped. OperationStatus="},
    {OPERATION_ALL_SKIPPED, u"All Items skipped. OperationStatus="},
    {OPERATION_VERSION_MISMATCH, u"Database Version Mismatch. OperationStatus ="},
}};

// The result text for a status, and goesOn. When goesOn is false, BackupPhase ends the backup with
// that text. When it is true, the text is only shown and the timer keeps polling.
struct PollOutcome {
  std::int32_t status;
  std::u16string_view result;
  bool goesOn;
};

// The backup phase: the result each status gives and whether the poll goes on
// (success is decided by the detailed log, below).
constexpr std::array<PollOutcome, 8> kBackupOutcomes{{
    {OPERATION_NOT_RUNNING, u"Backup is not running.", false},
    {OPERATION_RUNNING, u"Backup in progress. Please wait...", true},
    {OPERATION_CANCEL_PENDING, u"Cancel is pending.", true},
    {OPERATION_CANCELED, u"Backup has been canceled.", false},
    {OPERATION_FAILED, u"Backup failed. Please review backup logfiles for details.", false},
    {OPERATION_SOME_SKIPPED, u"Backup failed - Some items are not backed up.", false},
    {OPERATION_ALL_SKIPPED, u"Backup failed - All items are not backed up.", false},
    {OPERATION_VERSION_MISMATCH, u"Backup failed - Database version mismatch.", false},
}};
// This row is the default when the status matches no row in kBackupOutcomes. Its -1 is never
// looked up. Because goesOn is true, an unlisted status keeps polling and shows the starting text.
constexpr PollOutcome kBackupStarting{-1, u"Backup starting. Please wait...", true};
// Used only when the status is OPERATION_SUCCEEDED. The detailed log decides which of these two
// texts is shown.
constexpr std::u16string_view kBackupSucceeded = u"Backup successfully completed. Click Next to continue";
constexpr std::u16string_view kBackupFailed = u"Backup failed. Please review backup logfiles for details.";

// The retension phase: the statuses that end it (success starts the backup,
// below); running and cancel pending only say so, any other status nothing.
constexpr std::array<StatusText, 6> kRetensionEnds{{
    {OPERATION_NOT_RUNNING, u"Tape Retension is not running."},
    {OPERATION_CANCELED, u"Operation is canceled."},
    {OPERATION_FAILED, u"TapeRetension failed."},
    {OPERATION_SOME_SKIPPED, u"TapeRetension failed - Partially completed."},
    {OPERATION_ALL_SKIPPED, u"TapeRetension failed - completely skipped."},
    {OPERATION_VERSION_MISMATCH, u"TapeRetension failed - Database version mismatch."},
}};

// Linear search that returns the first row whose status matches, or nullptr. If a status appeared
// twice, the earlier row would win.
template <typename Row, std::size_t N>
const Row* RowOf(const std::array<Row, N>& rows, std::int32_t status) {
  for (const Row& row : rows)
    if (row.status == status) return &row;
  return nullptr;
}

// Keeps the backupRunning flag and the timer's enabled state in step. Every start and stop of
// polling in this file goes through here.
void SetPoll(Wizard& wizard, bool on) {
  wizard.State().backupRunning = on;
  wizard.View().SetEnabled(Ctl::TimerSysBU, on);
}

// Shows or hides the log title, the log location and the View Log button together.
void SetBackupLogTrio(Wizard& wizard, bool shown) {
  if (shown)
    wizard.ShowLogTrio(Ctl::lblSysBU_LogTitle, Ctl::lblSysBU_LogLocation, Ctl::cmdSysBU_ViewLog);
  else
    wizard.HideLogTrio(Ctl::lblSysBU_LogTitle, Ctl::lblSysBU_LogLocation, Ctl::cmdSysBU_ViewLog);
}

// Resets the page before each attempt. Clearing backupSucceeded and tapeRetensionDone makes a
// retry go through the retension again. Cancel stays enabled while Start Backup, Back and Next are
// disabled.
void BeginSystemBackup(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  state.backupSucceeded = false;
  state.tapeRetensionDone = false;
  view.SetEnabled(Ctl::cmdSysBU, false);
  view.SetEnabled(Ctl::cmdNavCancel, true);
  view.SetEnabled(Ctl::cmdNavBack, false);
  view.SetEnabled(Ctl::cmdNavNext, false);
  for (Ctl button : {Ctl::cmdSysBU_ViewSLog, Ctl::cmdSysBU_ViewDLog}) {
    view.SetVisible(button, false);
    view.SetEnabled(button, false);
  }
  view.SetProgress(Ctl::ProgressBarSysBU, 0, 100);
  view.SetText(Ctl::lblSysBU_Result, u" ");
  view.SetText(Ctl::lblSysBU_LogLocation, state.wizardLogPath);
  SetBackupLogTrio(wizard, false);
  for (Ctl label : {Ctl::lblSysBU_OpName, Ctl::lblSysBU_OpStatus, Ctl::lblSysBU_PercentDone, Ctl::lblSysBU_NumErrors})
    view.SetText(label, u" ");
  // With backupName empty, the first backup-phase tick calls SetBackupLogNames. Until then the
  // View Log buttons get empty names.
  state.backupName.clear();
  state.summaryBackupLogName.clear();
  state.detailedBackupLogName.clear();
  view.SetText(Ctl::lblSysBU_Result, u"System Backup starting. Please wait...");
  view.Repaint();
  // Passed unchanged to QMAOSBR_StartSystemBackup as its overwrite argument.
  state.overwrite = 1;
  wizard.LogInfo(u"Start SystemBackup");
  DumpIpConfiguration();
}

// The one place where an attempt ends. It restores the step's navigation buttons, publishes the
// logs, stops the poll and then writes the result. When BackupNameRefused holds, the refusal text
// is added on a new line.
void EndSystemBackup(Wizard& wizard, const std::u16string& text) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  wizard.SetNavButtons(19);
  PublishBackupLogs(wizard);
  SetPoll(wizard, false);
  view.SetText(Ctl::lblSysBU_Result,
               BackupNameRefused(state) ? text + u"\r\n" + kBackupNameRefusedText : text);
  // After a success, Start Backup stays disabled so that the finished backup is not started again.
  // The tape warning appears only for a tape outside a platform migration. After a failure, the
  // button and the log controls come back so the user can retry.
  if (state.backupSucceeded) {
    view.SetEnabled(Ctl::cmdSysBU, false);
    if (state.tapeChosen && !state.platformMigration)
      wizard.ShowBox(WarningBox(u"Please eject the tape to avoid possible long delays when listing "
                                u"the backups on the tape during the Setup Wizard."));
  } else {
    view.SetEnabled(Ctl::cmdSysBU, true);
    SetBackupLogTrio(wizard, true);
  }
  wizard.LogInfo(u"End SystemBackup");
}

// Starts the backup itself on the selected device; the poll follows it.
void StartBackupOnDevice(Wizard& wizard) {
  WizardState& state = wizard.State();
  const std::int32_t result = wizard.Libs().QMAOSBR_StartSystemBackup(state.selectedDeviceName.c_str(),
                                                                      state.overwrite, state.message.AsWideText());
  // A non-zero return ends the attempt before any polling starts. The page shows the text
  // BackupMessage builds from the state's message buffer.
  if (result != 0) {
    EndSystemBackup(wizard, BackupMessage(state));
    wizard.LogError(u"QMAOSBR_StartSystemBackup() returned " + Decimal(result));
    return;
  }
  // Polling starts here. For a tape, tapeRetensionDone is already true by this point, so Poll
  // sends every later tick to BackupPhase.
  SetPoll(wizard, true);
}

void StartBackup(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  BeginSystemBackup(wizard);
  // Both sides are strings, so this is a lexicographic comparison of the two-digit major release.
  // "02" moves the logs and copies the board file. "03" only copies the file, unless
  // boardLoadFileCopied is set. "04" does neither.
  if (state.releaseMajor < u"03") MoveOldBackupLogs(wizard);
  if (state.releaseMajor < u"04" && !state.boardLoadFileCopied) CopyBoardLoadFile(wizard);
  // A disk backup has no retension and starts straight away.
  if (!state.tapeChosen) return StartBackupOnDevice(wizard);
  state.selectedDeviceName = kTapeDevice;
  view.SetText(Ctl::lblSysBU_Result, u"Tape is being retensioned. Please wait...");
  view.Repaint();
  const std::int32_t result = wizard.Libs().QMAOSBR_TapeRetension(state.message.AsWideText());
  if (result != 0) {
    wizard.LogError(u"TapeRetension() returned " + Decimal(result));
    EndSystemBackup(wizard, BackupMessage(state));
    return;
  }
  // The retension is now polled. tapeRetensionDone is still false, so Poll sends these ticks to
  // RetensionPhase.
  SetPoll(wizard, true);
}

void ShowOperation(Wizard& wizard) {
  const WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  // The operation name is kept as a raw buffer in the state and converted to text for display.
  view.SetText(Ctl::lblSysBU_OpName, BufferToText(state.operationName.bytes.data(), state.operationName.size()));
  view.SetText(Ctl::lblSysBU_OpStatus, BackupStatusText(state.operationStatus));
  view.SetText(Ctl::lblSysBU_NumErrors, Decimal(state.operationErrors));
}

void BackupPhase(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  // Happens once per attempt, on the first backup-phase tick after BeginSystemBackup cleared
  // backupName.
  if (state.backupName.empty())
    SetBackupLogNames(wizard, BufferToText(state.operationName.bytes.data(), state.operationName.size()));
  if (state.operationTotal > 0)
    view.SetProgress(Ctl::ProgressBarSysBU, state.operationCompleted, state.operationTotal);
  ShowOperation(wizard);
  view.SetText(Ctl::lblSysBU_PercentDone, PercentDoneText(state.operationCompleted, state.operationTotal));

  PollOutcome outcome = kBackupStarting;
  std::u16string result;
  // Success always ends the poll, but the detailed log has the last word. If the log does not
  // confirm success, the status label is overwritten with the text for OPERATION_FAILED and
  // kBackupFailed is shown.
  if (state.operationStatus == OPERATION_SUCCEEDED) {
    outcome = {OPERATION_SUCCEEDED, u"", false};
    if (BackupSucceededInLog(wizard)) {
      state.backupSucceeded = true;
      result = kBackupSucceeded;
    } else {
      view.SetText(Ctl::lblSysBU_OpStatus, BackupStatusText(OPERATION_FAILED));
      result = kBackupFailed;
    }
  } else {
    // An unlisted status keeps kBackupStarting, which shows the starting text and goes on polling.
    if (const PollOutcome* row = RowOf(kBackupOutcomes, state.operationStatus)) outcome = *row;
    result = outcome.result;
  }
  if (!outcome.goesOn) return EndSystemBackup(wizard, result);
  view.SetText(Ctl::lblSysBU_Result, result);
  view.Repaint();
}

// Running and cancel pending only update the text, and polling continues. A status found in
// kRetensionEnds ends the attempt. Any other status leaves the page unchanged and polling
// continues.
void RetensionPhase(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  ShowOperation(wizard);
  switch (state.operationStatus) {
    case OPERATION_RUNNING: view.SetText(Ctl::lblSysBU_Result, u"Tape Retension in progress. Please wait..."); break;
    case OPERATION_CANCEL_PENDING: view.SetText(Ctl::lblSysBU_Result, u"Cancel is pending. Please wait..."); break;
    case OPERATION_SUCCEEDED:
      state.tapeRetensionDone = true;
      view.SetText(Ctl::lblSysBU_Result, u"TapeRetension completed. Backup is starting...");
      view.SetText(Ctl::lblSysBU_OpStatus, u" ");
      // The poll is stopped before the backup starts. StartBackupOnDevice turns it back on if the
      // start succeeds, or ends the attempt if it fails. Because tapeRetensionDone is now set,
      // later ticks go to BackupPhase.
      SetPoll(wizard, false);
      StartBackupOnDevice(wizard);
      break;
    default:
      if (const StatusText* end = RowOf(kRetensionEnds, state.operationStatus))
        EndSystemBackup(wizard, std::u16string(end->text));
      break;
  }
  view.Repaint();
}

void Poll(Wizard& wizard) {
  WizardState& state = wizard.State();
  WizardView& view = wizard.View();
  // Writes the status, completed count, total and error count straight into WizardState through
  // out pointers, and fills the message buffer.
  const std::int32_t result = wizard.Libs().QMAOSBR_GetOperationStatus(
      state.operationName.AsWideText(), &state.operationStatus, &state.operationCompleted, &state.operationTotal,
      &state.operationErrors, state.message.AsWideText());
  // A non-zero return, or any error count above zero, ends the attempt even while the operation is
  // still running. This stops only the wizard's poll; no cancel call is made.
  if (result != 0 || state.operationErrors > 0) {
    view.SetText(Ctl::lblSysBU_NumErrors, Decimal(state.operationErrors));
    view.SetText(Ctl::lblSysBU_OpStatus, u" ");
    const std::u16string message = BackupMessage(state);
    EndSystemBackup(wizard, message);
    wizard.LogError(message);
    return;
  }
  if (state.tapeChosen && !state.tapeRetensionDone)
    RetensionPhase(wizard);
  else
    BackupPhase(wizard);
}

// A RuntimeError supplies its own description. Any other exception gives its what() text, widened.
std::u16string Description(const std::exception& error) {
  if (const auto* runtime = dynamic_cast<const RuntimeError*>(&error)) return runtime->Description();
  return Widen(error.what());
}

// A RuntimeError supplies its own number. Any other exception gives kErrorInternal.
std::int32_t Number(const std::exception& error) {
  if (const auto* runtime = dynamic_cast<const RuntimeError*>(&error)) return runtime->Number();
  return kErrorInternal;
}

}  // namespace

void StartSystemBackup(Wizard& wizard) {
  try {
    StartBackup(wizard);
  } catch (const std::exception& error) {
    // The decimal error number is appended directly after the description. The text is logged,
    // shown on the page and shown in an error box.
    const std::u16string text = u"An unexpected exception occurred: " + Description(error) + Decimal(Number(error));
    wizard.LogError(text);
    EndSystemBackup(wizard, text);
    wizard.ShowBox(ErrorBox(text));
  }
}

void PollBackupStatus(Wizard& wizard) {
  try {
    Poll(wizard);
  } catch (const std::exception& error) {
    // The poll is stopped before anything else, so the timer is already off even if the code that
    // follows throws.
    SetPoll(wizard, false);
    const std::u16string text = u"An unexpected exception occurred: " + Description(error);
    EndSystemBackup(wizard, text);
    wizard.ShowBox(ErrorBox(text));
  }
}

// Running and succeeded have fixed texts. A status listed in the table gets its prefix followed by
// its own number. Any other status gives an empty string.
std::u16string BackupStatusText(std::int32_t status) {
  if (status == OPERATION_RUNNING) return u"Running.";
  if (status == OPERATION_SUCCEEDED) return u"Successfully completed";
  if (const StatusText* row = RowOf(kNumberedStatusTexts, status)) return std::u16string(row->text) + Decimal(status);
  return u"";
}

std::u16string PercentDoneText(std::int32_t completed, std::int32_t total) {
  if (total < 1) return u"???";
  const double percent = static_cast<double>(completed) / total * 100.0;
  return Decimal(static_cast<std::int64_t>(std::nearbyint(percent))) + u"%";
}

// The View Log buttons pass the log names set by SetBackupLogNames during the backup phase.
// Controls not listed here are ignored.
void SystemBackupStep::Clicked(Wizard& wizard, Ctl control) {
  const WizardState& state = wizard.State();
  switch (control) {
    case Ctl::cmdSysBU: StartSystemBackup(wizard); break;
    case Ctl::cmdSysBU_ViewDLog: ViewBackupLog(wizard, state.detailedBackupLogName); break;
    case Ctl::cmdSysBU_ViewSLog: ViewBackupLog(wizard, state.summaryBackupLogName); break;
    default: break;
  }
}

// Ticks from any other timer are ignored.
void SystemBackupStep::TimerTick(Wizard& wizard, Ctl timer) {
  if (timer == Ctl::TimerSysBU) PollBackupStatus(wizard);
}

}  // namespace readystep
