// A temporary simulated server for one test: made empty (or from a fixture of
// machines/), this process pointed at it, and removed afterwards with every
// process that still runs in it.
#pragma once
#include <string>
#include <vector>

#include "win/types.h"

namespace svtest {

// Folders of the project and of the build, for fixtures and built programs.
std::string SourceDir();
std::string BuildDir();

class TestMachine {
 public:
  // An empty machine (no registry content, no drives but C: and D:).
  TestMachine();
  // A machine made from machines/<fixture> by the same code as the tool.
  explicit TestMachine(const std::string& fixture);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& Root() const { return root_; }

  // Ends every process that runs in this machine (the destructor does it too,
  // so no test leaves one behind).
  void EndProcesses() const;
  // Imports .reg text; the test fails when it is refused.
  void ImportReg(const std::string& regText);
  // Lays a model fixture of machines/ (model-2618k, ...) over this machine:
  // its registry files imported on top in name order, its hardware
  // description in place of this machine's, and its inventory (mifs/) in
  // place of this machine's.
  void LayOver(const std::string& model);
  // Replaces the machine's inventory by components made from these MIF
  // texts, installed in order as a fixture's mifs/ are.
  void SetInventory(const std::vector<std::string>& mifTexts) const;
  // Host path of a Windows path of this machine (must map).
  std::string HostPath(const std::string& windowsPath) const;
  void WriteFile(const std::string& windowsPath, const std::string& bytes) const;
  std::string ReadFile(const std::string& windowsPath) const;
  bool Exists(const std::string& windowsPath) const;
  // The lines of a text file written with CR LF ends, without the ends.
  std::vector<std::string> ReadLines(const std::string& windowsPath) const;
  // The install log's lines: the file named by HKLM Software\Orvane\Setup
  // "Log", or the default C:\Sonavault\Sonavault.log.
  std::vector<std::string> InstallLogLines() const;
  // Lines of the machine's action log (reboot, Notepad, browser...).
  std::vector<std::string> Actions() const;
  // What the machine's hidden programs have printed (run/console.log).
  std::string ConsoleLog() const;
  // Starts a command line hidden in the machine, as the system starts its
  // tools (working folder: null for this process's current folder), waits
  // for it and answers its exit code; the test fails when it cannot start.
  static win::DWORD RunHidden(const std::string& commandLine, const char* workingFolder = nullptr);
  // The current state of a service of the machine (SERVICE_RUNNING, ...),
  // 0 when it cannot be read.
  static win::DWORD ServiceState(const char16_t* service);
  // The faults the machine's programs arm at their start (faults.ini at the
  // machine's root, win/fault.h), replaced whole; the test fails when the
  // file cannot be written. Clearing removes it.
  void SetChildFaults(const std::string& lines) const;
  void ClearChildFaults() const;
  // Fixes the local clock of this process for the rest of the test (the
  // destructor returns to the real clock, real sleeping and no faults).
  void FixClock(int year, int month, int day, int hour, int minute, int second = 0) const;

 private:
  std::string root_;
  std::string previousEnv_;  // SV_MACHINE before this machine
  int pid_;
};

}  // namespace svtest
