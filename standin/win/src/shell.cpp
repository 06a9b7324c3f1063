/*
 * Stands in for launching programs: WinExec and ShellExecuteW start nothing on the host, but write
 * an "exec" or "shell" line to the machine's action log and report a started result.
 */
#include "win/shell.h"

#include <string>

#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {

UINT WinExec(LPCSTR commandLine, UINT) {
  if (commandLine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RecordAction("exec " + ToUtf8(ToWide(commandLine, CodePage::Ansi1252)));
  SetLastError(ERROR_SUCCESS);
  return kWinExecStarted;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int) {
  if (file == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(ERROR_FILE_NOT_FOUND));
  }
  // A null operation is logged as "open"; for example, file "a.txt" with no operation and no
  // parameters gives "shell open a.txt".
  std::string line = "shell " + (operation ? ToUtf8(operation) : std::string("open")) + " " + ToUtf8(file);
  if (parameters != nullptr && *parameters != u'\0') line.append(" ").append(ToUtf8(parameters));
  RecordAction(line);
  SetLastError(ERROR_SUCCESS);
  return kShellExecuteStarted;
}

}  // namespace win
