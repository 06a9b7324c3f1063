// Ending Windows (shutdown.h): the request goes to the machine's action log
// and its boot marker, never to the host; the session's end goes to the
// handlers of this process. The shutdown of a boot signals only processes of
// the machine, through the process registry's checks.
#include "win/shutdown.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "processes_internal.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/processes.h"

namespace win {
namespace {

// BootPending reports only whether this file exists. ExitWindowsEx writes it for every kind but
// logoff, and ClearRunState removes it.
constexpr const char* kBootMarker = "run/reboot.pending";

std::mutex handlersLock;
// The map is allocated once and never freed, so it stays usable even during static destruction.
std::map<void*, SessionEndHandler>& Handlers() {
  static auto* handlers = new std::map<void*, SessionEndHandler>();
  return *handlers;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The kind of ending the flags ask for, as the action log names it.
const char* KindOf(UINT flags) {
  // The order decides when several bits are set: reboot wins over poweroff, and poweroff over
  // shutdown. With none of the three bits set, the request is a logoff.
  if (flags & EWX_REBOOT) return "reboot";
  if (flags & EWX_POWEROFF) return "poweroff";
  if (flags & EWX_SHUTDOWN) return "shutdown";
  return "logoff";
}

// What a boot forgets: which processes run and what the services reported.
void ClearRunState() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Errors go into ec, so a missing folder gives an empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator(MachinePath("run/processes"), ec))
    fs::remove(entry.path(), ec);
  for (const auto& entry : fs::directory_iterator(MachinePath("run/services"), ec)) {
    const std::string name = entry.path().filename().string();
    // Only ".run" and ".status" files and names holding ".new." are dropped; other service files
    // survive a boot.
    if (name.ends_with(".run") || name.ends_with(".status") || name.find(".new.") != std::string::npos)
      fs::remove(entry.path(), ec);
  }
  fs::remove(MachinePath(kBootMarker), ec);
}

void EndSession() {
  std::map<void*, SessionEndHandler> handlers;
  {
    std::lock_guard lock(handlersLock);
    // The handlers are copied under the lock and called outside it, so a handler can call
    // OnSessionEnd or RemoveSessionEndHandler without blocking on handlersLock.
    handlers = Handlers();
  }
  for (const auto& [context, handler] : handlers) handler(context);
}

}  // namespace

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
  if (auto code = fault::Check("ExitWindowsEx")) return Fail(*code);
  const std::string kind = KindOf(flags);
  // Logoff needs no privilege; every other kind needs SeShutdownPrivilege enabled in this process.
  if (kind != "logoff" && !detail::ProcessPrivilegeEnabled(GetCurrentProcessId(), u"SeShutdownPrivilege"))
    return Fail(ERROR_PRIVILEGE_NOT_HELD);
  char line[96];
  std::snprintf(line, sizeof line, "%s flags=0x%x reason=0x%08x", kind.c_str(), flags, reason);
  try {
    RecordAction(line);
    if (kind != "logoff") {
      ::mkdir(MachinePath("run").c_str(), 0755);
      if (!detail::WriteFileAtomic(MachinePath(kBootMarker), std::string(line) + "\n"))
        return Fail(ERROR_WRITE_FAULT);
    }
  } catch (const MachineError&) {
    // MachinePath errors end the call here, before EndSession, so no handler runs for a request
    // that was not recorded.
    return Fail(ERROR_NOT_READY);
  }
  EndSession();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void OnSessionEnd(void* context, SessionEndHandler handler) {
  std::lock_guard lock(handlersLock);
  if (handler)
    Handlers()[context] = handler;
  else
    Handlers().erase(context);
}

void RemoveSessionEndHandler(void* context) {
  std::lock_guard lock(handlersLock);
  Handlers().erase(context);
}

MachineShutdown ShutDownMachine(DWORD waitMs) {
  MachineShutdown result;
  struct Asked {
    DWORD pid;
    unsigned long long start;
  };
  std::vector<Asked> asked;
  for (DWORD pid : detail::LiveMachineProcesses()) {
    unsigned long long start = 0;
    // The calling process is skipped. The start value filled here goes with the pid into every
    // later signal and wait.
    if (pid == GetCurrentProcessId() || !detail::IsLiveMachineProcess(pid, &start)) continue;
    if (detail::SignalMachineProcess(pid, start, SIGTERM)) asked.push_back({pid, start});
  }
  // All waits share one deadline. For example, with waitMs 1000 and a first wait of 700 ms, the
  // next process gets 300 ms, and later ones get 0 once it has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (const Asked& p : asked) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = now < deadline ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() : 0;
    if (detail::WaitProcessEnded(p.pid, p.start, static_cast<unsigned>(left))) {
      ++result.ended;
    } else if (detail::SignalMachineProcess(p.pid, p.start, SIGKILL)) {
      // After SIGKILL the process gets up to 2000 ms more, and it counts as killed whatever this
      // wait returns.
      detail::WaitProcessEnded(p.pid, p.start, 2000);
      ++result.killed;
    }
  }
  ClearRunState();
  return result;
}

bool BootPending() {
  struct stat info {};
  try {
    return ::stat(MachinePath(kBootMarker).c_str(), &info) == 0;
  } catch (const MachineError&) {
    return false;
  }
}

}  // namespace win
