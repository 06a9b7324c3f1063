/*
 * Runs a program from the build's bin directory through popen and collects its stdout and stderr
 * together with its exit status. Each argument is single-quoted, so the shell passes it literally.
 */
#include "build_program.h"

#include <sys/wait.h>

#include <cstdio>

#include "test_machine.h"

namespace svtest {
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // A quote inside the text closes the quoted run, adds an escaped quote and opens a new run.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

ProgramRun RunBuildProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string command = ShellQuoted(BuildDir() + "/bin/" + program);
  for (const std::string& arg : args) {
    command += ' ';
    command += ShellQuoted(arg);
  }
  command += " </dev/null 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // A program ended by a signal leaves exit at -1, as does a failed popen.
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace svtest
