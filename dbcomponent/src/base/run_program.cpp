/*
 * Starts a program with its window hidden and blocks until it ends, handing CreateProcessW a
 * writable, terminated copy of the command line and closing the thread and process handles once
 * the exit code has been read.
 */
#include "run_program.h"

#include <vector>

#include "win/last_error.h"
#include "win/processes.h"

namespace schemora {

int RunProgramAndWait(const std::u16string& commandLine, const char16_t* workingFolder, const char16_t* program,
                      win::DWORD* exitCode) {
  win::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = win::STARTF_USESHOWWINDOW | win::STARTF_USEPOSITION;
  startup.wShowWindow = win::SW_HIDE;
  // CreateProcess may write into the line it is given.
  std::vector<char16_t> line(commandLine.begin(), commandLine.end());
  line.push_back(u'\0');
  win::PROCESS_INFORMATION process{};
  if (!win::CreateProcessW(program, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, workingFolder, &startup,
                           &process))
    return 0;
  // Any answer but a time-out, a failed wait included, ends the loop.
  while (win::WaitForSingleObject(process.hProcess, 1000) == win::WAIT_TIMEOUT) {
  }
  if (exitCode && !win::GetExitCodeProcess(process.hProcess, exitCode)) *exitCode = win::GetLastError();
  win::CloseHandle(process.hThread);
  win::CloseHandle(process.hProcess);
  return 1;
}

}  // namespace schemora
