// cmd: the command interpreter of the simulated server (C:\WINNT\system32\cmd.exe),
// for what the system asks of it and nothing more:
//
//   cmd /c del <file>              deletes one file, with cmd.exe's messages
//                                  ("Could Not Find <file>", "Access is denied.", ...)
//   cmd /c <prog> [args] [> file]  runs a program of the machine and waits for
//                                  it, its output into the file (">>" appends)
//
// A command is looked up in the table of built-in commands below, else it is
// a program, found as the machine finds programs (processes.h: the working
// folder, C:\WINNT\system32, C:\WINNT). As in cmd.exe, the output file is
// made before the program is looked for, and only the output goes there;
// errors stay on the error stream. Anything else (another switch, a wildcard,
// "&", "|", ...) is refused with a message and changes nothing. The exit code
// is 0 when a built-in command did what it was asked and 1 otherwise, and a
// program's own exit code (cmd.exe's 9009 for an unknown command does not
// fit a Linux exit code).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_text.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace {

using cmdshell::CommandText;

constexpr int kFailed = 1;

// The system's text of an error code, with its CR LF.
std::string SystemText(win::DWORD code) {
  char text[512];
  if (win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr) == 0)
    return "Error " + std::to_string(code) + ".\r\n";
  return text;
}

int NotRecognized(const std::string& word) {
  std::fprintf(stderr,
               "'%s' is not recognized as an internal or external command,\r\n"
               "operable program or batch file.\r\n",
               word.c_str());
  return kFailed;
}

// del <file>: one file, named without wildcards.
int Del(const CommandText& command) {
  if (command.words.size() != 2 || !command.outputFile.empty()) {
    std::fputs("The syntax of the command is incorrect.\r\n", stderr);
    return kFailed;
  }
  const std::string& path = command.words[1];
  if (path.find_first_of("*?") != std::string::npos || path.empty()) {
    std::fputs(SystemText(win::ERROR_INVALID_NAME).c_str(), stderr);
    return kFailed;
  }
  std::u16string wide = win::FromUtf8(path);
  if (win::DeleteFileW(wide.c_str())) return 0;
  win::DWORD error = win::GetLastError();
  if (error == win::ERROR_FILE_NOT_FOUND || error == win::ERROR_PATH_NOT_FOUND) {
    std::fprintf(stderr, "Could Not Find %s\r\n", path.c_str());
  } else {
    std::fprintf(stderr, "%s\r\n%s", path.c_str(), SystemText(error).c_str());
  }
  return kFailed;
}

struct BuiltIn {
  const char* name;
  int (*run)(const CommandText&);
};

constexpr BuiltIn kBuiltIns[] = {
    {"del", Del},
};

// A word of a Windows command line, quoted when it holds a blank (a run of
// backslashes before the closing quote doubled, as the C runtime reads it).
std::u16string CommandLineWord(const std::string& word) {
  std::u16string wide = win::FromUtf8(word);
  if (wide.find_first_of(u" \t") == std::u16string::npos) return wide;
  std::size_t trailing = wide.size() - (wide.find_last_not_of(u'\\') + 1);
  return u"\"" + wide + std::u16string(trailing, u'\\') + u"\"";
}

// Points this process's output at the file ("> file" or ">> file").
bool RedirectOutput(const CommandText& command) {
  std::u16string path = win::FromUtf8(command.outputFile);
  std::FILE* file = win::OpenFileW(path.c_str(), command.append ? "ab" : "wb");
  if (file == nullptr) {
    std::fputs(SystemText(win::GetLastError()).c_str(), stderr);
    return false;
  }
  std::fflush(stdout);
  bool ok = dup2(fileno(file), STDOUT_FILENO) >= 0;
  std::fclose(file);
  return ok;
}

// Runs a program of the machine in this window (it inherits the output) and
// waits for it; answers its exit code.
int RunProgram(const CommandText& command) {
  if (!command.outputFile.empty() && !RedirectOutput(command)) return kFailed;
  std::u16string line;
  for (const auto& word : command.words) {
    if (!line.empty()) line += u' ';
    line += CommandLineWord(word);
  }
  win::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  win::PROCESS_INFORMATION process{};
  if (!win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
    win::DWORD error = win::GetLastError();
    if (error == win::ERROR_FILE_NOT_FOUND || error == win::ERROR_PATH_NOT_FOUND) return NotRecognized(command.words[0]);
    std::fputs(SystemText(error).c_str(), stderr);
    return kFailed;
  }
  win::WaitForSingleObject(process.hProcess, win::INFINITE);
  win::DWORD exitCode = kFailed;
  win::GetExitCodeProcess(process.hProcess, &exitCode);
  win::CloseHandle(process.hThread);
  win::CloseHandle(process.hProcess);
  return exitCode <= 255 ? static_cast<int>(exitCode) : kFailed;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

int Run(const CommandText& command) {
  std::string name = Lower(command.words[0]);
  for (const auto& b : kBuiltIns)
    if (name == b.name) return b.run(command);
  return RunProgram(command);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::fprintf(stderr, "cmd: %s\n", e.what());
    return kFailed;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || Lower(args[0]) != "/c") {
    std::fputs("cmd: only \"/c <command>\" is supported here\r\n", stderr);
    return kFailed;
  }
  CommandText command;
  std::string error;
  if (!cmdshell::ParseCommandText(cmdshell::JoinArguments({args.begin() + 1, args.end()}), &command, &error)) {
    std::fprintf(stderr, "cmd: %s\r\n", error.c_str());
    return kFailed;
  }
  return Run(command);
}
