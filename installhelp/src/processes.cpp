// Finding and killing processes by executable name through PSAPI.DLL, and
// the companion process table of the service stop.
#include "process_list.h"

#include <array>

#include "kitwright/codes.h"
#include "kitwright_log.h"
#include "win/last_error.h"
#include "win/loader.h"
#include "win/processes.h"
#include "win/registry.h"

namespace kitwright {
namespace {

// Sizes the pid array handed to EnumProcesses, so a listing holds at most 1024 processes. It also
// bounds the kill rounds in QMSI_KillProcessByName.
constexpr win::DWORD kMaxProcesses = 1024;

// One row of the shipped table: a service executable and the helper names to kill after it stops,
// in the order they are killed.
struct Companions {
  const char16_t* serviceExe;
  std::vector<const char16_t*> names;
};

// The shipped configuration. A helper whose name is longer than 15
// characters is listed twice: the process list may show only its first 15.
const std::array<Companions, 4>& ShippedCompanions() {
  // Built on the first call and kept until the program ends. CompanionProcesses reads it only when
  // the registry key cannot be opened.
  static const std::array<Companions, 4> table = {{
      {u"svcallmgr.exe", {u"svcallmgrmonitor.exe", u"svcallmgrmonito"}},
      {u"svnotifier.exe", {u"svnotifierdispatch.exe", u"svnotifierdispa"}},
      {u"vxsmsvc.exe",
       {u"vxsmwatch.exe", u"vxflthost.exe", u"qmcallproc.exe", u"qmfaxproc.exe", u"qmmwiproc.exe",
        u"qmnetproc.exe"}},
      {u"svbackupsrv.exe",
       {u"svbackupagent.exe", u"svtapectl.exe", u"svcatalog.exe", u"svmediaidx.exe",
        u"svbrlog.exe"}},
  }};
  return table;
}

// Folds ASCII a to z only. Every other character, including accented letters, must match exactly
// in SameName.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// Owns one module from LoadLibraryW and frees it when destroyed, so every ListProcesses call loads
// and frees PSAPI.DLL again. Copying is deleted so the module is freed once. Function pointers
// taken from it are valid only while the object lives.
class Library {
 public:
  explicit Library(const char16_t* name) : module_(win::LoadLibraryW(name)) {}
  ~Library() {
    if (module_) win::FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  win::HMODULE get() const { return module_; }

 private:
  win::HMODULE module_;
};

// Asks EnumProcessModules for room for one module handle, so only the first module reported is
// kept; needed may be larger and is ignored. An empty string comes back when enumeration fails,
// and also when GetModuleBaseNameW fails, because it then returns length 0.
std::u16string BaseNameOf(win::HANDLE process, win::GetModuleBaseNameWProc getBaseName,
                          win::EnumProcessModulesProc enumModules) {
  win::HMODULE module = nullptr;
  win::DWORD needed = 0;
  if (!enumModules(process, &module, sizeof module, &needed)) return {};
  // Zeroed so the buffer holds no stray text, and the string is built from the returned character
  // count rather than from a terminator.
  char16_t name[win::MAX_PATH] = {};
  win::DWORD length = getBaseName(process, module, name, win::MAX_PATH);
  return std::u16string(name, length);
}

}  // namespace

// Lengths are compared first, so a 15-character name shown in the process list matches only a
// 15-character table entry. That is why the shipped table lists long helper names twice.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The list is cleared before anything can fail, so callers see an empty list on every failure. A
// missing export counts as CannotLoad, the same as a missing DLL. Processes that cannot be opened
// with query and read rights are skipped, so the list can be shorter than the pid count.
ListResult ListProcesses(std::vector<ListedProcess>* out) {
  out->clear();
  Library psapi(u"PSAPI.DLL");
  if (!psapi.get()) return ListResult::CannotLoad;
  auto enumProcesses =
      reinterpret_cast<win::EnumProcessesProc>(win::GetProcAddress(psapi.get(), "EnumProcesses"));
  auto enumModules = reinterpret_cast<win::EnumProcessModulesProc>(
      win::GetProcAddress(psapi.get(), "EnumProcessModules"));
  auto getBaseName = reinterpret_cast<win::GetModuleBaseNameWProc>(
      win::GetProcAddress(psapi.get(), "GetModuleBaseNameW"));
  if (!enumProcesses || !enumModules || !getBaseName) return ListResult::CannotLoad;
  std::array<win::DWORD, kMaxProcesses> pids{};
  win::DWORD bytes = 0;
  // bytes counts the bytes filled, not the pids. For example, 1200 bytes means 300 pids. The array
  // size of 4096 bytes caps the result at 1024 pids.
  if (!enumProcesses(pids.data(), sizeof pids, &bytes)) return ListResult::CannotList;
  for (win::DWORD i = 0; i < bytes / sizeof(win::DWORD); ++i) {
    win::HANDLE process =
        win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::PROCESS_VM_READ, win::FALSE, pids[i]);
    if (!process) continue;
    // A process whose modules cannot be read is still listed, with an empty base name. SameName
    // never matches it against a non-blank name.
    out->push_back({pids[i], BaseNameOf(process, getBaseName, enumModules)});
    win::CloseHandle(process);
  }
  return ListResult::Ok;
}

// *count is reset before any check, so every error leaves it at 0. *pid is written only on a
// match; with several matches the last in list order wins, and with no match it keeps the caller's
// value.
int QMSI_FindProcess(const char16_t* baseName, win::DWORD* pid, int* count) {
  *count = 0;
  if (!baseName || !*baseName) {
    LogLine(INSTALL_LOG_ERROR, u"QMSI_FindProcess has been passed a blank process name.");
    return QMSI_ERR_PROCESS;
  }
  LogFormat(INSTALL_LOG_INFO, u"QMSI_FindProcess: process name %s ", baseName);
  std::vector<ListedProcess> processes;
  switch (ListProcesses(&processes)) {
    case ListResult::CannotLoad:
      LogLine(INSTALL_LOG_ERROR, u"Cannot load PSAPI.dll.");
      return QMSI_ERR_PROCESS;
    case ListResult::CannotList:
      LogLine(INSTALL_LOG_ERROR, u"Find process failed. Unable to get process list.");
      return QMSI_ERR_PROCESS;
    case ListResult::Ok:
      break;
  }
  // The whole list is scanned with no early exit, so *count is the exact number of matches that
  // QMSI_KillProcessByName relies on.
  for (const auto& p : processes) {
    if (!SameName(p.baseName, baseName)) continue;
    ++*count;
    *pid = p.pid;
  }
  return QMSI_OK;
}

// SeDebugPrivilege is enabled on this process's own token first, so that OpenProcess with full
// access can reach processes of other accounts, such as services. Each privilege step records its
// message in failure, so one exit path logs the error and closes the token.
int QMSI_KillProcess(win::DWORD pid) {
  LogFormat(INSTALL_LOG_INFO,
            u"QMSI_KillProcess: Setup is terminating process with this process ID %u", pid);
  win::HANDLE token = nullptr;
  const char16_t* failure = nullptr;
  if (!win::OpenProcessToken(win::GetCurrentProcess(),
                             win::TOKEN_ADJUST_PRIVILEGES | win::TOKEN_QUERY, &token)) {
    failure = u"Setup is not able to open process token before shutting down service due to "
              u"WinNT error code %u";
  } else {
    win::TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = win::SE_PRIVILEGE_ENABLED;
    if (!win::LookupPrivilegeValueW(nullptr, u"SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
      failure = u"Setup is not able to look up privilege value before shutting down service due "
                u"to WinNT error code %u";
    } else if (!win::AdjustTokenPrivileges(token, win::FALSE, &privileges, 0, nullptr, nullptr) ||
               win::GetLastError() != win::ERROR_SUCCESS) {
      // Also reached when the call reports success but the last error is not ERROR_SUCCESS, as
      // with ERROR_NOT_ALL_ASSIGNED when the account does not hold the privilege.
      failure = u"Setup is not able to adjust token privileges before shutting down service due "
                u"to WinNT error code %u";
    }
  }
  if (failure) {
    // Read before CloseHandle, which could replace the last error that belongs to the failed step.
    win::DWORD code = win::GetLastError();
    if (token) win::CloseHandle(token);
    LogFormat(INSTALL_LOG_ERROR, failure, code);
    LogLine(INSTALL_LOG_ERROR, u"The process cannot be terminated.");
    return QMSI_ERR_PROCESS;
  }
  win::CloseHandle(token);
  win::HANDLE process = win::OpenProcess(win::PROCESS_ALL_ACCESS, win::FALSE, pid);
  bool killed = process && win::TerminateProcess(process, 0);
  // Taken before the process handle is closed. When OpenProcess failed, this is OpenProcess's
  // error rather than TerminateProcess's.
  win::DWORD code = win::GetLastError();
  if (process) win::CloseHandle(process);
  if (!killed) {
    LogFormat(INSTALL_LOG_ERROR,
              u"Setup is not able to terminate process with process id %u due to WinNT error code %u",
              pid, code);
    return QMSI_ERR_PROCESS;
  }
  LogFormat(INSTALL_LOG_INFO, u"Setup has terminated the process with process ID %u", pid);
  return QMSI_OK;
}

// Each round kills the last match, then lists again, and stops after the round that found one
// match. For example, with three x.exe processes the counts seen are 3, 2 and 1, three kills, then
// QMSI_OK. A name with no match is only a warning and returns QMSI_OK. The first failure of a find
// or a kill ends the loop with its code.
int QMSI_KillProcessByName(const char16_t* baseName) {
  if (!baseName || !*baseName) {
    LogLine(INSTALL_LOG_ERROR,
            u"QMSI_KillProcessByName has been passed a blank service name.  Can not proceed to "
            u"kill the process.");
    return QMSI_ERR_PROCESS;
  }
  LogFormat(INSTALL_LOG_INFO, u"QMSI_KillProcessByName %s.", baseName);
  // Each round kills one process; the bound only guards against a process
  // that survives its kill (the list itself holds at most 1024).
  for (win::DWORD round = 0; round < kMaxProcesses; ++round) {
    win::DWORD pid = 0;
    int count = 0;
    if (int rc = QMSI_FindProcess(baseName, &pid, &count)) return rc;
    if (count == 0) {
      LogFormat(INSTALL_LOG_WARNING, u"Cannot find process %s in order to terminate it", baseName);
      return QMSI_OK;
    }
    LogFormat(INSTALL_LOG_INFO, u"Terminating process %s", baseName);
    if (int rc = QMSI_KillProcess(pid)) return rc;
    if (count == 1) return QMSI_OK;
  }
  // Reached only when all 1024 rounds still found more than one match.
  return QMSI_ERR_PROCESS;
}

// Both the pid and the name must match, so a pid reused by a different executable counts as gone.
// A listing failure also answers false, and the stop watch treats that as stopped.
bool CheckProcess(const char16_t* baseName, win::DWORD pid) {
  if (!baseName || !*baseName) {
    LogLine(INSTALL_LOG_ERROR,
            u"CheckProcess has been passed a blank process name.  Can not proceed to check the "
            u"process.");
    return false;
  }
  LogFormat(INSTALL_LOG_INFO, u"CheckProcess %s.", baseName);
  std::vector<ListedProcess> processes;
  switch (ListProcesses(&processes)) {
    case ListResult::CannotLoad:
      LogLine(INSTALL_LOG_ERROR, u"Cannot load PSAPI.dll.");
      return false;
    case ListResult::CannotList:
      LogLine(INSTALL_LOG_ERROR, u"Find process failed. Unable to get process list.");
      return false;
    case ListResult::Ok:
      break;
  }
  for (const auto& p : processes) {
    if (p.pid == pid && SameName(p.baseName, baseName)) {
      LogLine(INSTALL_LOG_INFO, u"Found process.");
      return true;
    }
  }
  return false;
}

// When the key opens, it replaces the shipped table completely. If no value is named after the
// service, or reading the value fails, the result is empty and the shipped table is not consulted.
std::vector<std::u16string> CompanionProcesses(const std::u16string& serviceExe) {
  std::vector<std::u16string> names;
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Setup\\CompanionProcesses", 0,
                         win::KEY_READ, &key) == win::ERROR_SUCCESS) {
    // Value names are enumerated by index until RegEnumValueW fails, which ends the scan,
    // including when it reports no more items. Passing null data only reports the value's type and
    // byte size.
    for (win::DWORD i = 0;; ++i) {
      char16_t name[win::MAX_PATH];
      win::DWORD nameLength = win::MAX_PATH, type = 0, size = 0;
      if (win::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) !=
          win::ERROR_SUCCESS)
        break;
      // Value names are matched to the service executable without regard to case. Values of any
      // type other than REG_MULTI_SZ are passed over.
      if (type != win::REG_MULTI_SZ || !SameName(std::u16string(name, nameLength), serviceExe))
        continue;
      // A buffer of size / 2 + 1 characters always holds at least size bytes, even when size is
      // odd. For example, a size of 27 gives 14 characters, which is 28 bytes.
      std::u16string list(size / 2 + 1, u'\0');
      if (win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(list.data()),
                                &size) != win::ERROR_SUCCESS)
        break;
      // Drops the spare character and keeps only the bytes read. The terminators that remain are
      // removed by the split below.
      list.resize(size / 2);
      // Splits at each NUL and skips empty pieces, so "a.exe\0b.exe\0\0" yields a.exe and b.exe
      // and the closing double NUL adds nothing.
      for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(u'\0', start);
        if (end == std::u16string::npos) end = list.size();
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
      }
      // Only the first matching value is used.
      break;
    }
    win::RegCloseKey(key);
    return names;
  }
  // Fallback when the key is absent. Every table row naming this service contributes its helpers
  // in table order.
  for (const auto& entry : ShippedCompanions())
    if (SameName(entry.serviceExe, serviceExe))
      for (const char16_t* name : entry.names) names.emplace_back(name);
  return names;
}

}  // namespace kitwright
