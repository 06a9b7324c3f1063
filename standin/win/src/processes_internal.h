// Internal to svwin: the machine's process registry, identity checks and
// spawning, shared by processes*.cpp and services.cpp.
#pragma once
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win::detail {

// A kernel object that another source of svwin keeps behind a HANDLE (a
// named mutex, a file), so that CloseHandle ends it: Close answers the
// Win32 error of closing it (0 for none), then the object is deleted.
class HostObject {
 public:
  virtual ~HostObject() = default;
  virtual DWORD Close() = 0;
};
void* AddHostObject(std::unique_ptr<HostObject> object);
HostObject* FindHostObject(void* handle);

struct ProcStat {
  char state = '?';                 // R S D Z X ...
  unsigned long long startTime = 0;  // clock ticks after boot
};
std::optional<ProcStat> ReadProcStat(pid_t pid);

// The registry entry of a pid: start time and Windows image.
struct MachineProcessEntry {
  unsigned long long startTime = 0;
  std::u16string image;
};
std::optional<MachineProcessEntry> LookupMachineProcess(DWORD pid);
// Enters a just-started process (reads its start time now). False when the
// process is already gone.
bool RegisterMachineProcess(pid_t pid, const std::u16string& image);
// Live = registered, same start time, not ended (a zombie has ended).
bool IsLiveMachineProcess(DWORD pid, unsigned long long* startTime = nullptr);
// All live pids of the machine; stale entries are removed.
std::vector<DWORD> LiveMachineProcesses();

// Sends a signal to pid only when it is still the machine's process that
// started at startTime (checked after taking a pidfd, so the pid cannot be
// reused in between). False with errno-like reason when refused.
bool SignalMachineProcess(DWORD pid, unsigned long long startTime, int signal);
// Waits (really, at most timeoutMs) until the process has ended.
bool WaitProcessEnded(DWORD pid, unsigned long long startTime, unsigned timeoutMs);

// Whether the named privilege is enabled in the token of process pid.
bool ProcessPrivilegeEnabled(DWORD pid, const char16_t* name);

struct SpawnRequest {
  std::u16string commandLine;
  std::u16string applicationName;  // may be empty
  std::u16string workingFolder;    // Windows path; empty = CurrentDirectory()
  std::vector<std::string> extraEnv;
  bool hidden = false;
  bool detached = false;
};
// Starts the program; answers 0 and the pid, or a Windows error code.
DWORD Spawn(const SpawnRequest& request, pid_t* pid);

}  // namespace win::detail
