// A service program for the tests: reports running, then runs until it is
// asked to stop (SIGTERM).
//
//   sv_testservice [options] [other arguments]
//     --ignore-stop          keeps running after a stop (only a kill ends it)
//     --stop-delay-ms N      takes N ms to stop
//     --stop-when-file PATH  stops only once the Windows file PATH exists
//     --start-delay-ms N     reports start pending for N ms before running
//     --exit-code N          exits at once with N, without running
//     --args-file PATH       writes its arguments, one a line, to PATH
//     --cwd-file PATH        writes its host working folder to PATH
//     --seen-file PATH       writes whether the machine lists it as its
//                            process ("listed"/"unlisted") the moment it runs
// Run outside the service manager it works the same, without reports.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "win/machine.h"
#include "win/processes.h"
#include "win/services.h"
#include "win/text.h"

namespace {

volatile sig_atomic_t stopAsked = 0;

void OnStop(int) { stopAsked = 1; }

struct Options {
  bool ignoreStop = false;
  long stopDelayMs = 0;
  std::string stopWhenFile;
  long startDelayMs = 0;
  int exitCode = -1;
  std::string argsFile;
  std::string cwdFile;
  std::string seenFile;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--ignore-stop") o.ignoreStop = true;
    else if (a == "--stop-delay-ms") o.stopDelayMs = std::atol(next().c_str());
    else if (a == "--stop-when-file") o.stopWhenFile = next();
    else if (a == "--start-delay-ms") o.startDelayMs = std::atol(next().c_str());
    else if (a == "--exit-code") o.exitCode = std::atoi(next().c_str());
    else if (a == "--args-file") o.argsFile = next();
    else if (a == "--cwd-file") o.cwdFile = next();
    else if (a == "--seen-file") o.seenFile = next();
  }
  return o;
}

std::string Host(const std::string& windowsPath) {
  std::string host;
  return win::MapPathA(windowsPath, host) == win::ERROR_SUCCESS ? host : std::string();
}

// Written whole under another name first, so a reader never sees half of it.
void WriteFile(const std::string& windowsPath, const std::string& text) {
  std::string host = Host(windowsPath);
  std::ofstream(host + ".new", std::ios::trunc) << text;
  std::rename((host + ".new").c_str(), host.c_str());
}

std::string Arguments(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  return text;
}

std::string WorkingFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) ? folder : "";
}

void SleepMs(long ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  if (!o.seenFile.empty())
    WriteFile(o.seenFile, win::IsMachineProcess(static_cast<win::DWORD>(getpid())) ? "listed" : "unlisted");
  if (!o.argsFile.empty()) WriteFile(o.argsFile, Arguments(argc, argv));
  if (!o.cwdFile.empty()) WriteFile(o.cwdFile, WorkingFolder());
  if (o.exitCode >= 0) return o.exitCode;
  signal(SIGTERM, o.ignoreStop ? SIG_IGN : OnStop);
  if (o.startDelayMs > 0) {
    win::ReportServiceStatus(win::SERVICE_START_PENDING, static_cast<win::DWORD>(o.startDelayMs));
    SleepMs(o.startDelayMs);
  }
  win::ReportServiceStatus(win::SERVICE_RUNNING, 0);
  while (!stopAsked) SleepMs(5);
  win::ReportServiceStatus(win::SERVICE_STOP_PENDING, 1000);
  if (!o.stopWhenFile.empty()) {
    std::string host = Host(o.stopWhenFile);
    while (access(host.c_str(), F_OK) != 0) SleepMs(2);
  }
  if (o.stopDelayMs > 0) SleepMs(o.stopDelayMs);
  win::ReportServiceStatus(win::SERVICE_STOPPED, 0);
  return 0;
}
