// Starting programs and documents without waiting: WinExec and the shell's
// ShellExecute. Windowed programs (Notepad, a browser, a document's viewer)
// never run on the host: each call records what Windows would have started
// in the machine's action log (machine.h), where tests read it:
//   WinExec       "exec <command line>"
//   ShellExecute  "shell <verb> <file>" and, when there are parameters,
//                 " <parameters>"; a null verb is the default verb "open".
// Nothing is looked up: a file that does not exist is recorded as given, as
// the program or viewer Windows starts would be the one to complain.
#pragma once
#include <cstdint>

#include "win/processes.h"  // SW_SHOWNORMAL and the other show commands
#include "win/types.h"

namespace win {

using HWND = void*;
using HINSTANCE = void*;

// Above 31 (WinExec) or 32 (ShellExecute) is success, as on Windows.
inline constexpr UINT kWinExecStarted = 33;
inline HINSTANCE const kShellExecuteStarted = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));

// commandLine is 8-bit text of the ANSI code page (CP1252); the log keeps it
// as UTF-8. Null: ERROR_INVALID_PARAMETER, answered as 0 (out of resources).
UINT WinExec(LPCSTR commandLine, UINT showCommand);

// The directory and window are ignored (nothing is shown). A null file:
// ERROR_FILE_NOT_FOUND, answered as 2 (SE_ERR_FNF).
HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand);

}  // namespace win
