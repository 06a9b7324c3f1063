// Process and token handles of the machine's processes (processes.h).
#include "win/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "processes_internal.h"
#include "win/clock.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

// The object behind every HANDLE this file hands out. The handle value is the object's address,
// and membership in handles decides whether it is valid.
struct KernelObject {
  enum class Kind { Process, Thread, Token, Host };
  explicit KernelObject(Kind k) : kind(k) {}
  Kind kind;
  DWORD pid = 0;
  // The process start time taken when the handle was made. HasEnded and the signalling calls
  // compare it so that a reused pid is not mistaken for this process.
  unsigned long long startTime = 0;
  DWORD access = 0;
  // True only for processes started here without DETACHED_PROCESS. Only these are reaped through
  // waitpid; all others are checked against the machine registry.
  bool child = false;  // ours to reap with waitpid
  bool reaped = false;
  // Set once when the end is observed, or earlier by TerminateProcess. The terminated flag stops
  // the reaping paths from overwriting it.
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;
  std::unique_ptr<detail::HostObject> host;  // Kind::Host
};

// Guards both handles and enabledPrivileges. It is released before Find's caller uses the object.
std::mutex handlesLock;
std::set<KernelObject*> handles;
// A process has one token, whatever handle reaches it: the LUIDs enabled in
// it, by pid. A new machine (tests) starts every token afresh.
std::map<DWORD, std::set<DWORD>> enabledPrivileges;
// The comma expression registers the reset callback during static initialization. The constant
// itself is never read.
const bool kPrivilegesResetRegistered = (OnMachineReset([] {
                                           std::lock_guard lock(handlesLock);
                                           enabledPrivileges.clear();
                                         }),
                                         true);

// A pseudo handle that is never in handles. CloseHandle accepts it and GetProcessId maps it to the
// current pid, but Find rejects it, so the wait and exit-code calls fail on it.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(-1);
// The single module EnumProcessModules reports. GetModuleBaseNameW accepts only this value or
// null.
HMODULE const kImageModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));

// The set owns the object from here until CloseHandle erases and deletes it.
HANDLE Add(KernelObject* object) {
  std::lock_guard lock(handlesLock);
  handles.insert(object);
  return object;
}

// Also checks the kind, so a token or thread handle passed as a process handle yields null.
KernelObject* Find(HANDLE handle, KernelObject::Kind kind) {
  std::lock_guard lock(handlesLock);
  auto* object = static_cast<KernelObject*>(handle);
  if (!handles.count(object) || object->kind != kind) return nullptr;
  return object;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

// Wraps the host object in a Kind::Host entry so that CloseHandle calls its Close before deleting
// it.
void* detail::AddHostObject(std::unique_ptr<HostObject> object) {
  auto* kernelObject = new KernelObject(KernelObject::Kind::Host);
  kernelObject->host = std::move(object);
  return Add(kernelObject);
}

detail::HostObject* detail::FindHostObject(void* handle) {
  KernelObject* object = Find(handle, KernelObject::Kind::Host);
  return object ? object->host.get() : nullptr;
}

namespace {

// Whether the process behind the handle has ended (reaping our child).
bool HasEnded(KernelObject* p) {
  // Once reaped is set, later calls return true without asking the system again.
  if (p->reaped) return true;
  if (p->child) {
    int status = 0;
    pid_t got = waitpid(static_cast<pid_t>(p->pid), &status, WNOHANG);
    if (got == static_cast<pid_t>(p->pid)) {
      p->reaped = true;
      if (p->terminated) {
        // exit code already set by TerminateProcess
      } else if (WIFEXITED(status)) {
        p->exitCode = static_cast<DWORD>(WEXITSTATUS(status));
      } else {
        // A child ended by a signal gets the signal number in its low bits. For example, signal 9
        // gives 0xC0000009.
        p->exitCode = 0xC0000000u | static_cast<DWORD>(WTERMSIG(status));
      }
      return true;
    }
    // waitpid failed, which means the child can no longer be waited on here. It counts as ended,
    // with exit code 0 unless TerminateProcess set one.
    if (got < 0) {
      p->reaped = true;  // reaped elsewhere
      if (!p->terminated) p->exitCode = 0;
      return true;
    }
    return false;
  }
  unsigned long long start = 0;
  // A process that was not started here is live only while the registry still has its pid with the
  // same start time as when the handle was made.
  bool live = detail::IsLiveMachineProcess(p->pid, &start) && start == p->startTime;
  if (!live && p->exitCode == STILL_ACTIVE) p->exitCode = 0;
  if (!live) p->reaped = true;
  return !live;
}

struct Privilege {
  const char16_t* name;
  DWORD luid;
};
// The privileges an administrator holds, with their Windows LUIDs.
constexpr Privilege kPrivileges[] = {
    {u"SeCreateTokenPrivilege", 2},       {u"SeAssignPrimaryTokenPrivilege", 3},
    {u"SeLockMemoryPrivilege", 4},        {u"SeIncreaseQuotaPrivilege", 5},
    {u"SeTcbPrivilege", 7},               {u"SeSecurityPrivilege", 8},
    {u"SeTakeOwnershipPrivilege", 9},     {u"SeLoadDriverPrivilege", 10},
    {u"SeSystemtimePrivilege", 12},       {u"SeBackupPrivilege", 17},
    {u"SeRestorePrivilege", 18},          {u"SeShutdownPrivilege", 19},
    {u"SeDebugPrivilege", 20},            {u"SeChangeNotifyPrivilege", 23},
    {u"SeRemoteShutdownPrivilege", 24},
};

// Folds only ASCII letters, which is enough for the privilege names.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return Upper(x) == Upper(y); });
}

const Privilege* PrivilegeByName(const char16_t* name) {
  for (const auto& p : kPrivileges)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

// Only LUIDs with HighPart 0 can match, because the table holds low parts only.
const Privilege* PrivilegeByLuid(const LUID& luid) {
  for (const auto& p : kPrivileges)
    if (luid.HighPart == 0 && p.luid == luid.LowPart) return &p;
  return nullptr;
}

// Both separators count: "C:\\dir/app.exe" gives "app.exe".
std::u16string BaseName(const std::u16string& image) {
  auto slash = image.find_last_of(u"\\/");
  return slash == std::u16string::npos ? image : image.substr(slash + 1);
}

// A caller-supplied environment block is rejected. fault::Check can force a failure before
// anything is spawned.
BOOL CreateProcessCommon(const std::u16string& application, const std::u16string& commandLine,
                         DWORD flags, const void* environment, const std::u16string& folder,
                         DWORD showFlags, WORD showWindow, PROCESS_INFORMATION* info) {
  if (!info || commandLine.empty() || environment) return Fail(ERROR_INVALID_PARAMETER);
  if (auto code = fault::Check("CreateProcess")) return Fail(*code);
  detail::SpawnRequest request;
  request.commandLine = commandLine;
  request.applicationName = application;
  request.workingFolder = folder;
  // The window is hidden for CREATE_NO_WINDOW, or when STARTF_USESHOWWINDOW asks for SW_HIDE.
  request.hidden = (flags & CREATE_NO_WINDOW) ||
                   ((showFlags & STARTF_USESHOWWINDOW) && showWindow == SW_HIDE);
  request.detached = (flags & DETACHED_PROCESS) != 0;
  pid_t pid = 0;
  if (DWORD rc = detail::Spawn(request, &pid)) return Fail(rc);
  auto* process = new KernelObject(KernelObject::Kind::Process);
  process->pid = static_cast<DWORD>(pid);
  process->access = PROCESS_ALL_ACCESS;
  // A detached process is not waited on with waitpid. Its end is judged by the registry and start
  // time instead.
  process->child = !request.detached;
  if (auto stat = detail::ReadProcStat(pid)) process->startTime = stat->startTime;
  auto* thread = new KernelObject(KernelObject::Kind::Thread);
  thread->pid = process->pid;
  info->hProcess = Add(process);
  info->hThread = Add(thread);
  info->dwProcessId = process->pid;
  // No separate thread id exists, so the thread id is the pid. The thread object only needs to
  // exist so CloseHandle can free it.
  info->dwThreadId = process->pid;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// A null string becomes empty. A null command line therefore fails with ERROR_INVALID_PARAMETER in
// CreateProcessCommon.
std::u16string Wide(const char* text) { return text ? ToWide(text) : std::u16string(); }
std::u16string Wide(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

// The security attributes and inherit flag are ignored. Without startupInfo the window is shown
// normally.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, const void*, const void*, BOOL,
                    DWORD creationFlags, const void* environment, LPCWSTR currentDirectory,
                    STARTUPINFOW* startupInfo, PROCESS_INFORMATION* info) {
  return CreateProcessCommon(Wide(applicationName), Wide(commandLine), creationFlags, environment,
                             Wide(currentDirectory), startupInfo ? startupInfo->dwFlags : 0,
                             startupInfo ? startupInfo->wShowWindow : static_cast<WORD>(SW_SHOWNORMAL), info);
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, const void*, const void*, BOOL,
                    DWORD creationFlags, const void* environment, LPCSTR currentDirectory,
                    STARTUPINFOA* startupInfo, PROCESS_INFORMATION* info) {
  return CreateProcessCommon(Wide(applicationName), Wide(commandLine), creationFlags, environment,
                             Wide(currentDirectory), startupInfo ? startupInfo->dwFlags : 0,
                             startupInfo ? startupInfo->wShowWindow : static_cast<WORD>(SW_SHOWNORMAL), info);
}

// Only process handles can be waited on. It returns WAIT_OBJECT_0 once HasEnded reports the end,
// or WAIT_TIMEOUT.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  KernelObject* p = Find(handle, KernelObject::Kind::Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // An infinite wait on an unreaped child blocks in waitpid first, then the loop below confirms
  // the end.
  if (milliseconds == INFINITE && p->child && !p->reaped) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(p->pid), &status, 0) == static_cast<pid_t>(p->pid)) {
      p->reaped = true;
      if (!p->terminated)
        p->exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                        : 0xC0000000u | static_cast<DWORD>(WTERMSIG(status));
    }
  }
  DWORD waited = 0;
  for (;;) {
    if (HasEnded(p)) return WAIT_OBJECT_0;
    // A timed wait polls in slices of up to 10 ms. For 25 ms it sleeps 10, 10, then 5, checks once
    // more and times out. With 0 ms it checks exactly once.
    if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
    DWORD slice = milliseconds == INFINITE ? 10 : std::min<DWORD>(10, milliseconds - waited);
    if (milliseconds == INFINITE) {
      usleep(slice * 1000);
    } else {
      Sleep(slice);
      waited += slice;
    }
  }
}

// A null exitCode is reported as ERROR_INVALID_HANDLE, the same as a bad handle.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  KernelObject* p = Find(process, KernelObject::Kind::Process);
  if (!p || !exitCode) return Fail(ERROR_INVALID_HANDLE);
  *exitCode = HasEnded(p) ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

// The object is removed and deleted even when the host's Close reports an error. That error then
// becomes the result.
BOOL CloseHandle(HANDLE handle) {
  if (handle == kCurrentProcess) return TRUE;
  std::lock_guard lock(handlesLock);
  auto* object = static_cast<KernelObject*>(handle);
  if (!handles.erase(object)) return Fail(ERROR_INVALID_HANDLE);
  const DWORD rc = object->host ? object->host->Close() : ERROR_SUCCESS;
  delete object;
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetProcessId(HANDLE process) {
  if (process == kCurrentProcess) return GetCurrentProcessId();
  KernelObject* p = Find(process, KernelObject::Kind::Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return p->pid;
}

// The new handle is not a child, so its end is judged by the registry and the start time recorded
// here.
HANDLE OpenProcess(DWORD access, BOOL, DWORD processId) {
  if (auto code = fault::Check("OpenProcess")) {
    SetLastError(*code);
    return nullptr;
  }
  unsigned long long start = 0;
  if (!detail::IsLiveMachineProcess(processId, &start)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new KernelObject(KernelObject::Kind::Process);
  p->pid = processId;
  p->startTime = start;
  p->access = access;
  SetLastError(ERROR_SUCCESS);
  return Add(p);
}

// The checks run in order: pseudo handle, handle validity, PROCESS_TERMINATE access, injected
// fault, then already ended. Each failure returns before any signal is sent.
BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == kCurrentProcess) return Fail(ERROR_ACCESS_DENIED);
  KernelObject* p = Find(process, KernelObject::Kind::Process);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  if (!(p->access & PROCESS_TERMINATE)) return Fail(ERROR_ACCESS_DENIED);
  if (auto code = fault::Check("TerminateProcess")) return Fail(*code);
  if (HasEnded(p)) return Fail(ERROR_ACCESS_DENIED);  // as Windows, for an ended process
  if (!detail::SignalMachineProcess(p->pid, p->startTime, SIGKILL)) return Fail(ERROR_ACCESS_DENIED);
  // These are set before the process is reaped, so HasEnded and WaitForSingleObject keep the
  // caller's exit code instead of the signal status.
  p->terminated = true;
  p->exitCode = exitCode;
  // Windows has the process gone when the call returns; wait for the kernel.
  detail::WaitProcessEnded(p->pid, p->startTime, 2000);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Accepts the pseudo handle through GetProcessId. The token is keyed only by pid, so every token
// handle of a process shares one set of enabled privileges.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  if (auto code = fault::Check("OpenProcessToken")) return Fail(*code);
  DWORD pid = GetProcessId(process);
  if (pid == 0) return Fail(ERROR_INVALID_HANDLE);
  auto* t = new KernelObject(KernelObject::Kind::Token);
  t->pid = pid;
  t->access = access;
  *token = Add(t);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) {
  if (!name || !luid) return Fail(ERROR_INVALID_PARAMETER);
  if (systemName && *systemName) return Fail(1722);  // RPC_S_SERVER_UNAVAILABLE: local only
  if (auto code = fault::Check("LookupPrivilegeValue")) return Fail(*code);
  const Privilege* p = PrivilegeByName(name);
  if (!p) return Fail(ERROR_NO_SUCH_PRIVILEGE);
  luid->LowPart = p->luid;
  luid->HighPart = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The strings are widened first. A null systemName stays null, so it still means the local
// machine.
BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, LUID* luid) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string system = Wide(systemName), wide = Wide(name);
  return LookupPrivilegeValueW(systemName ? system.c_str() : nullptr, wide.c_str(), luid);
}

// previousState and returnLength are always reported empty. With disableAll, newState is not read
// and every privilege of the pid is cleared.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD,
                           TOKEN_PRIVILEGES* previousState, DWORD* returnLength) {
  KernelObject* t = Find(token, KernelObject::Kind::Token);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  if (!(t->access & TOKEN_ADJUST_PRIVILEGES)) return Fail(ERROR_ACCESS_DENIED);
  if (auto code = fault::Check("AdjustTokenPrivileges")) return Fail(*code);
  if (previousState) previousState->PrivilegeCount = 0;
  if (returnLength) *returnLength = 0;
  std::lock_guard lock(handlesLock);
  std::set<DWORD>& enabled = enabledPrivileges[t->pid];
  if (disableAll) {
    enabled.clear();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!newState) return Fail(ERROR_INVALID_PARAMETER);
  bool allAssigned = true;
  // An unknown LUID is skipped. The call still returns TRUE, but the last error becomes
  // ERROR_NOT_ALL_ASSIGNED.
  for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
    // The record is declared with one entry; callers pass longer ones.
    const LUID_AND_ATTRIBUTES& entry = (&newState->Privileges[0])[i];
    const Privilege* p = PrivilegeByLuid(entry.Luid);
    if (!p) {
      allAssigned = false;
      continue;
    }
    if (entry.Attributes & SE_PRIVILEGE_ENABLED) {
      enabled.insert(p->luid);
      // LUID 19 is SeShutdownPrivilege in kPrivileges. Enabling it is also recorded as a machine
      // action.
      if (p->luid == 19) RecordAction("privilege enabled: SeShutdownPrivilege");
    } else {
      enabled.erase(p->luid);
    }
  }
  SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

bool IsPrivilegeEnabled(HANDLE token, const char16_t* name) {
  KernelObject* t = Find(token, KernelObject::Kind::Token);
  return t && detail::ProcessPrivilegeEnabled(t->pid, name);
}

// Returns false for a null or unknown name, and for a pid whose token has never been adjusted.
bool detail::ProcessPrivilegeEnabled(DWORD pid, const char16_t* name) {
  const Privilege* p = name ? PrivilegeByName(name) : nullptr;
  std::lock_guard lock(handlesLock);
  auto it = enabledPrivileges.find(pid);
  return p && it != enabledPrivileges.end() && it->second.count(p->luid);
}

// Output that does not fit is cut off without an error. For example, bytes 10 gives room 2 and
// bytesReturned 8.
BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned) {
  if (!processIds || !bytesReturned) return Fail(ERROR_INVALID_PARAMETER);
  if (auto code = fault::Check("EnumProcesses")) return Fail(*code);
  auto pids = detail::LiveMachineProcesses();
  DWORD room = bytes / sizeof(DWORD);
  DWORD count = std::min<DWORD>(room, static_cast<DWORD>(pids.size()));
  std::copy_n(pids.begin(), count, processIds);
  *bytesReturned = count * sizeof(DWORD);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Both query and read access are required. bytesNeeded is always one HMODULE, so a caller with a
// too-small buffer learns the size.
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded) {
  KernelObject* p = Find(process, KernelObject::Kind::Process);
  if (!p || !bytesNeeded) return Fail(ERROR_INVALID_HANDLE);
  if ((p->access & (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) !=
      (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ))
    return Fail(ERROR_ACCESS_DENIED);
  if (HasEnded(p)) return Fail(299);  // ERROR_PARTIAL_COPY, as for a process that is gone
  *bytesNeeded = sizeof(HMODULE);
  if (modules && bytes >= sizeof(HMODULE)) modules[0] = kImageModule;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Works only for a process handle whose registry entry still has the same start time.
DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName, DWORD size) {
  KernelObject* p = Find(process, KernelObject::Kind::Process);
  if (!p || !baseName || size == 0 || (module && module != kImageModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto entry = detail::LookupMachineProcess(p->pid);
  if (!entry || entry->startTime != p->startTime || HasEnded(p)) {
    SetLastError(299);
    return 0;
  }
  std::u16string name = BaseName(entry->image);
  // The name is cut to fit, leaving room for the terminator. With size 4 and "app.exe", it writes
  // "app" and returns 3.
  DWORD count = std::min<DWORD>(size - 1, static_cast<DWORD>(name.size()));
  std::copy_n(name.begin(), count, baseName);
  baseName[count] = u'\0';
  SetLastError(ERROR_SUCCESS);
  return count;
}

// Spawns detached without creating any handle. The pid is written only on success.
DWORD StartDetachedProcess(const std::u16string& commandLine, const std::u16string& workingFolder,
                           const std::vector<std::string>& extraEnv, DWORD* processId) {
  detail::SpawnRequest request;
  request.commandLine = commandLine;
  request.workingFolder = workingFolder;
  request.extraEnv = extraEnv;
  request.detached = true;
  pid_t pid = 0;
  DWORD rc = detail::Spawn(request, &pid);
  if (rc == ERROR_SUCCESS && processId) *processId = static_cast<DWORD>(pid);
  return rc;
}

bool IsMachineProcess(DWORD processId) { return detail::IsLiveMachineProcess(processId); }

// Returns empty for a process that is not live, or whose entry changed start time between the two
// lookups.
std::u16string MachineProcessImage(DWORD processId) {
  unsigned long long start = 0;
  if (!detail::IsLiveMachineProcess(processId, &start)) return {};
  auto entry = detail::LookupMachineProcess(processId);
  return entry && entry->startTime == start ? entry->image : std::u16string();
}

}  // namespace win
