// cmd: the command interpreter of the simulated server (C:\WINNT\system32\cmd.exe),
// for what the system asks of it and nothing more:
//
//   cmd /c del <file>      deletes one file, with cmd.exe's messages
//                          ("Could Not Find <file>", "Access is denied.", ...)
//
// A command is looked up in the table of built-in commands below; running a
// program ("/c prog args > file") has its place in RunProgram, which refuses
// for now. Anything else (another switch, an unknown command, a wildcard,
// "&", "|", ...) is refused with a message and changes nothing. The exit code
// is 0 when the command did what it was asked and 1 otherwise (cmd.exe's
// 9009 for an unknown command does not fit a Linux exit code); the system
// never reads it.
#include <cstdio>
#include <string>
#include <vector>

#include "command_text.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/machine.h"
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

// Where "/c prog args > file" will run a program of the machine (hidden,
// waited for, its output into the file). Not yet: refused as cmd.exe refuses
// what it does not know.
int RunProgram(const CommandText& command) { return NotRecognized(command.words[0]); }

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
