/*
 * Provides three separate preparations that the backup step calls in turn. One moves the normal
 * files of the backup log folder into an older log folder. One copies the board load file into the
 * data folder and records a success in boardLoadFileCopied. One starts an ipconfig dump in a
 * minimised command window. The file moves and the copy report problems only through the log and a
 * message box. Only a dump whose process cannot be created throws a RuntimeError.
 */
#include "steps/backup_preparation.h"

#include <string>
#include <vector>

#include "runtime_error.h"
#include "text_helpers.h"
#include "win/files.h"
#include "win/find_files.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep {
namespace {

// This folder ends in a backslash, so a file name can be appended directly. The old folder does
// not, so a separator is added when the two are joined.
constexpr char16_t kBackupLogFolder[] = u"D:\\Orvane\\Data\\backup\\BackupLogs\\";
constexpr char16_t kOldBackupLogFolder[] = u"D:\\Orvane\\BackUpLogs";
constexpr char16_t kBoardLoadFile[] = u"D:\\Orvane\\hardware\\Dsp\\DX9\\load.inf";
constexpr char16_t kBoardLoadFileCopy[] = u"D:\\Orvane\\Data\\load.inf";
constexpr char16_t kIpConfigurationDump[] = u"cmd /c ipconfig /all > D:\\Orvane\\Data\\IPConfiguration.txt";

// The names of a folder's normal files (neither folders nor hidden or system
// files), as a listing of the folder shows them; none when it cannot be read.
std::vector<std::u16string> NormalFileNames(const std::u16string& folder) {
  std::vector<std::u16string> names;
  win::WIN32_FIND_DATAW entry{};
  // The folder already ends in a backslash, so appending "*" lists every entry directly inside it.
  const win::HANDLE search = win::FindFirstFileW((folder + u"*").c_str(), &entry);
  if (search == win::INVALID_HANDLE_VALUE) return names;
  // The mask drops folders, which includes the "." and ".." entries, as well as hidden and system
  // files.
  constexpr win::DWORD kNotNormal =
      win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((entry.dwFileAttributes & kNotNormal) == 0) names.emplace_back(entry.cFileName);
  } while (win::FindNextFileW(search, &entry));
  win::FindClose(search);
  return names;
}

}  // namespace

void MoveOldBackupLogs(Wizard& wizard) {
  wizard.LogInfo(u"Moving Back Up log files from D:\\Orvane\\Data\\backup\\BackupLogs to D:\\Orvane\\BackUpLogs");
  // The result is not checked, so a folder that already exists is not an error. If the folder is
  // missing, every MoveFileW below fails and those files stay where they are.
  win::CreateDirectoryW(kOldBackupLogFolder, nullptr);
  const std::vector<std::u16string> names = NormalFileNames(kBackupLogFolder);
  for (const std::u16string& name : names)
    win::MoveFileW((kBackupLogFolder + name).c_str(), (std::u16string(kOldBackupLogFolder) + u"\\" + name).c_str());
  // The number logged counts the files found, not the files actually moved.
  wizard.LogInfo(u"Moved " + Decimal(static_cast<std::int64_t>(names.size())) +
                 u" backup log files from D:\\Orvane\\Data\\backup\\BackupLogs" + u"to D:\\Orvane\\BackUpLogs");
}

void CopyBoardLoadFile(Wizard& wizard) {
  wizard.LogInfo(u"Load.inf file needs to be copied from D:\\Orvane\\hardware\\dsp\\DX9\\ to D:\\Orvane\\Data\\");
  // FALSE lets the copy overwrite a load.inf already in the data folder.
  if (win::CopyFileW(kBoardLoadFile, kBoardLoadFileCopy, win::FALSE)) {
    wizard.LogInfo(
        u"Load.inf file has been successfully copied from D:\\Orvane\\hardware\\dsp\\DX9\\ to D:\\Orvane\\Data\\");
    // The flag is set only here, so a failed copy leaves it as it was.
    wizard.State().boardLoadFileCopied = true;
    return;
  }
  wizard.LogError(
      u"An unexpected error occured while moving the load.inf file from D:\\Orvane\\hardware\\dsp\\DX9 to "
      u"D:\\Orvane\\Data. To correct the problem now, manually copy the load.inf file to the D:\\Orvane\\Data "
      u"folder. Otherwise all of the prompts and automated speech recognition languages are to be reinstalled on "
      u"new system.");
  // The box is modal, which gives the technician time to copy the file by hand before pressing OK.
  wizard.ShowBox({u"An unexpected error occured while moving the load.inf file from D:\\Orvane\\hardware\\dsp\\DX9 "
                  u"to D:\\Orvane\\Data. Without this file the Configuration Wizard could fail to configure the "
                  u"server when you next run it on new system.\r\n\nTo correct the problem now, manually copy the "
                  u"load.inf file to the D:\\Orvane\\Data folder (before pressing 'OK' button). To rebuild the file "
                  u"you must choose to reinstall all of the prompts and automated speech recognition languages when "
                  u"you next run the Configuration Wizard on new system.",
                  u"readystep", BoxIcon::None, BoxButtons::Ok});
}

void DumpIpConfiguration() {
  // CreateProcessW may write into its command-line argument, so it gets this writable copy rather
  // than the constant.
  std::u16string commandLine = kIpConfigurationDump;
  win::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = win::STARTF_USESHOWWINDOW;
  // The window opens minimised and does not take the focus from the wizard.
  startup.wShowWindow = win::SW_SHOWMINNOACTIVE;
  win::PROCESS_INFORMATION process{};
  if (!win::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr, &startup,
                           &process))
    throw RuntimeError(kErrorFileNotFound, u"File not found: cmd");
  // Both handles are closed at once and the process is never waited on. The text file may
  // therefore still be being written after this returns.
  win::CloseHandle(process.hThread);
  win::CloseHandle(process.hProcess);
}

}  // namespace readystep
