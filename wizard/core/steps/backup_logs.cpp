/*
 * Checks the backup operation name the backup server reports and builds its two log file names.
 * Those names then drive the log buttons, the judgement of the backup from its detailed log, and
 * opening a log in Notepad. SetBackupLogNames must run first: it writes backupName and both log
 * names into WizardState, and leaves the log names empty when the name is refused.
 * BackupNameRefused later detects that pairing. A backup counts as successful only when the
 * detailed log exists and one of its lines holds the stored-database text.
 */
#include "steps/backup_logs.h"

#include <array>
#include <cstdio>
#include <string>

#include "runtime_error.h"
#include "text_helpers.h"
#include "transitions.h"
#include "win/files.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep {
namespace {

constexpr std::u16string_view kForbidden = u"<>:\"/\\|?*";
constexpr std::array<std::u16string_view, 4> kDevices{u"CON", u"PRN", u"AUX", u"NUL"};
constexpr std::array<std::u16string_view, 2> kNumberedDevices{u"COM", u"LPT"};
constexpr std::string_view kDatabaseStored = "Database successfully stored.";

// Folds ASCII letters only, so device names match case-insensitively just for ASCII.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

std::u16string UpperCase(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) c = Upper(c);
  return upper;
}

// Windows opens a device for these names, whatever extension follows.
bool IsDeviceName(std::u16string_view name) {
  // Only the part before the first dot counts, so con.txt gives CON. COM1 to COM9 and LPT1 to LPT9
  // match; COM0 and COM10 do not.
  const std::u16string stem = UpperCase(name.substr(0, name.find(u'.')));
  for (std::u16string_view device : kDevices)
    if (stem == device) return true;
  for (std::u16string_view device : kNumberedDevices)
    if (stem.size() == 4 && stem.starts_with(device) && stem[3] >= u'1' && stem[3] <= u'9') return true;
  return false;
}

// The name as a log line may hold it: control characters as '?'.
std::u16string Printable(std::u16string_view text) {
  std::u16string printable(text);
  for (char16_t& c : printable)
    if (c < u' ') c = u'?';
  return printable;
}

bool FileExists(const std::u16string& path) {
  const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
  // A directory does not count. An empty log name, which leaves only the folder path, therefore
  // fails here.
  return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Reads the file line by line until one holds the text; the file is closed on every path.
bool FileHasLineWith(const std::u16string& path, std::string_view text) {
  std::FILE* file = win::OpenFileW(path.c_str(), "rb");
  // A missing file raises RuntimeError, which BackupSucceededInLog catches.
  if (file == nullptr)
    throw RuntimeError(kErrorFileNotFound, u"File not found: " + path);
  std::string line;
  bool found = false;
  for (int c = std::fgetc(file); !found; c = std::fgetc(file)) {
    // Lines end at \n only, so a \r stays in the line. A last line without \n is still checked at
    // EOF.
    if (c == EOF || c == '\n') {
      found = line.find(text) != std::string::npos;
      line.clear();
      if (c == EOF) break;
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  std::fclose(file);
  return found;
}

void ShowBackupLogButtons(WizardView& view, bool shown) {
  for (Ctl button : {Ctl::cmdSysBU_ViewSLog, Ctl::cmdSysBU_ViewDLog}) {
    view.SetVisible(button, shown);
    view.SetEnabled(button, shown);
  }
}

}  // namespace

bool IsPlainFileName(std::u16string_view name) {
  // For example, nightly passes, while back:up, ends. and aux.log are refused.
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c < u' ' || kForbidden.find(c) != std::u16string_view::npos) return false;
  if (name.back() == u' ' || name.back() == u'.') return false;
  return !IsDeviceName(name);
}

void SetBackupLogNames(Wizard& wizard, std::u16string_view operationName) {
  WizardState& state = wizard.State();
  state.backupName = operationName;
  // Both log names are cleared first, so an empty or refused name leaves none from an earlier
  // backup.
  state.summaryBackupLogName.clear();
  state.detailedBackupLogName.clear();
  if (operationName.empty()) return;
  if (!IsPlainFileName(operationName)) {
    wizard.LogError(u"The backup name \"" + Printable(operationName) +
                    u"\" given by the backup server is not a plain file name; its logs are not used.");
    return;
  }
  // For example, B1 gives custB1.log and B1.log.
  state.summaryBackupLogName = u"cust" + state.backupName + u".log";
  state.detailedBackupLogName = state.backupName + u".log";
}

bool BackupNameRefused(const WizardState& state) {
  return !state.backupName.empty() && state.detailedBackupLogName.empty();
}

void PublishBackupLogs(Wizard& wizard) {
  const WizardState& state = wizard.State();
  // An empty or refused name hides and disables both log buttons.
  if (state.backupName.empty() || BackupNameRefused(state)) {
    wizard.LogInfo(u"No Backup Log files available at this time.");
    ShowBackupLogButtons(wizard.View(), false);
    return;
  }
  wizard.LogInfo(u"Backup name: " + state.backupName);
  wizard.LogInfo(u"Summary Backup Log File " + state.summaryBackupLogName +
                 u" stored in D:\\Orvane\\Data\\Backup\\BackupLogs");
  wizard.LogInfo(u"Detailed Backup Log File " + state.detailedBackupLogName +
                 u" stored in D:\\Orvane\\Data\\Backup\\BackupLogs");
  ShowBackupLogButtons(wizard.View(), true);
}

bool BackupSucceededInLog(Wizard& wizard) {
  const WizardState& state = wizard.State();
  // A refused name fails without touching the disk.
  if (BackupNameRefused(state)) {
    wizard.LogError(std::u16string(kBackupNameRefusedText) + u" Assuming the backup failed");
    return false;
  }
  const std::u16string path = kBackupLogFolder + state.detailedBackupLogName;
  if (!FileExists(path)) {
    wizard.LogError(u" The detail BackUp Logfile = " + path + u" does not exist." + u" Assuming the backup failed");
    return false;
  }
  try {
    wizard.LogInfo(u"Opening Back Log File = " + path + u" ,to check for database successfully stored.");
    // Reading stops at the first matching line.
    if (FileHasLineWith(path, kDatabaseStored)) {
      wizard.LogInfo(u" According to BackUp Log file = " + path + u" ,the backup was successfull.");
      return true;
    }
    wizard.LogError(u" Back Up failed, find details in BackUp Logfile = " + path);
  } catch (const RuntimeError& error) {
    const std::u16string text = u"An unexpected exception occurred: " + error.Description() + Decimal(error.Number());
    wizard.LogError(text);
    wizard.ShowBox(ErrorBox(text));
  }
  return false;
}

void ViewBackupLog(Wizard& wizard, const std::u16string& logName) {
  if (logName.empty()) return;  // no usable backup name: nothing to open
  wizard.OpenInNotepad(kBackupLogFolder + logName);
}

}  // namespace readystep
