// Service exports: installed check, service values, start, settings, stop.
#include "kitwright/services.h"

#include <algorithm>
#include <cstring>

#include "kitwright/codes.h"
#include "kitwright_log.h"
#include "process_list.h"
#include "wide_args.h"
#include "win/clock.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/services.h"

namespace kitwright {
namespace {

// Ends in a backslash so that ServiceKey can append the service name directly.
constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\";

// The wait while a service reports start pending is not bounded by the
// service; it ends after this much waiting (the sum of the wait hints).
constexpr win::DWORD kStartPendingLimitMs = 10 * 60 * 1000;
// Bounds the start-pending loop by count as well as by time. Wait hints of 0 make each sleep 0 ms,
// so without this limit the loop could spin without ever reaching the time bound.
constexpr int kStartPendingMaxPolls = 600;

// Holds one service manager or service handle and closes it when destroyed, so every return path
// below closes whatever was opened. A null handle means the open failed and tests false.
class ScHandle {
 public:
  explicit ScHandle(win::SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ScHandle() {
    if (handle_) win::CloseServiceHandle(handle_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  win::SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  win::SC_HANDLE handle_;
};

// Opens the service's key under kServicesKey with the given access. rc_ keeps the open result for
// callers to report, and the destructor closes the key only when that open succeeded.
class ServiceKey {
 public:
  ServiceKey(const char16_t* service, win::REGSAM access) {
    std::u16string path = std::u16string(kServicesKey) + OrEmpty(service);
    rc_ = win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_);
  }
  ~ServiceKey() {
    if (rc_ == win::ERROR_SUCCESS) win::RegCloseKey(key_);
  }
  ServiceKey(const ServiceKey&) = delete;
  ServiceKey& operator=(const ServiceKey&) = delete;
  bool ok() const { return rc_ == win::ERROR_SUCCESS; }
  win::LONG rc() const { return rc_; }
  win::HKEY get() const { return key_; }

 private:
  win::HKEY key_ = nullptr;
  win::LONG rc_ = win::ERROR_FILE_NOT_FOUND;
};

// Folds ASCII letters only, so "own", "Own" and "OWN" select the same service type.
std::u16string Upper(const char16_t* text) {
  std::u16string upper = OrEmpty(text);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  return upper;
}

// A setting counts as given only when it is non-null and non-empty. Blank settings are then left
// unchanged.
bool Given(const char16_t* text) { return text && *text; }

// The executable name of a service: the file name of the command line's
// program, found as the service manager finds it, so that an unquoted path
// with blanks names its file ("C:\Program Files\Svc\x.exe" -> "x.exe", not
// "Program"). ("D:\SQLAny\win32\dbsrv7.exe -hvX" -> "dbsrv7.exe"; the text
// after the last backslash of the whole line would hold the arguments and
// never match a process.) A name without extension gets ".exe", as the
// program that runs has it.
std::u16string ExecutableName(const std::u16string& imagePath) {
  // The program is the first element returned; an empty result gives an empty name, which can
  // match no process.
  auto args = win::CommandLineProgramAndArgs(imagePath, u"C:\\WINNT\\system32");
  std::u16string program = args.empty() ? std::u16string() : args.front();
  auto slash = program.find_last_of(u'\\');
  std::u16string name = slash == std::u16string::npos ? program : program.substr(slash + 1);
  // Only a name with no dot at all gets ".exe", so "svc.v2" stays "svc.v2".
  if (!name.empty() && name.find(u'.') == std::u16string::npos) name += u".exe";
  return name;
}

// "ImagePath" read into 260 bytes; 0 or the registry's error code.
win::LONG ReadImagePath(const char16_t* service, std::u16string* imagePath) {
  ServiceKey key(service, win::KEY_READ);
  if (!key.ok()) return key.rc();
  // 130 characters is 260 bytes. A longer ImagePath fails the read, and StopAndWatch reports that
  // as QMSI_ERR_SERVICE_EXE.
  char16_t buffer[130] = {};
  win::DWORD size = sizeof buffer, type = 0;
  win::LONG rc = win::RegQueryValueExW(key.get(), u"ImagePath", nullptr, &type,
                                       reinterpret_cast<win::BYTE*>(buffer), &size);
  if (rc != win::ERROR_SUCCESS) return rc;
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ) return win::ERROR_INVALID_DATA;
  // size is in bytes. Trailing NULs are stripped because the stored string may or may not count
  // its terminator.
  std::u16string text(buffer, size / sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  *imagePath = text;
  return win::ERROR_SUCCESS;
}

// A process id the service may record under VXsm_ProcessId. A missing key, a missing value or a
// non-DWORD type answers false, and the caller then searches by executable name.
bool ReadProcessId(const char16_t* service, win::DWORD* pid) {
  ServiceKey key(service, win::KEY_READ);
  win::DWORD value = 0, size = sizeof value, type = 0;
  if (!key.ok() || win::RegQueryValueExW(key.get(), u"VXsm_ProcessId", nullptr, &type,
                                         reinterpret_cast<win::BYTE*>(&value), &size) !=
                       win::ERROR_SUCCESS ||
      type != win::REG_DWORD)
    return false;
  *pid = value;
  return true;
}

// Writes 0 to VXsm_CrashFlag just before a forced kill. The caller only logs the result. A failed
// write returns QMSI_ERR_REG_VALUE_GET.
int ClearSMCrashFlag(const char16_t* service) {
  ServiceKey key(service, win::KEY_ALL_ACCESS);
  if (!key.ok()) return QMSI_ERR_REG_KEY_OPEN;
  win::DWORD zero = 0;
  if (win::RegSetValueExW(key.get(), u"VXsm_CrashFlag", 0, win::REG_DWORD,
                          reinterpret_cast<const win::BYTE*>(&zero), sizeof zero) != win::ERROR_SUCCESS)
    return QMSI_ERR_REG_VALUE_GET;
  return QMSI_OK;
}

// Steps 3 to 7 of the stop: 0 or the code of the failed step.
int StopAndWatch(const char16_t* service, win::SC_HANDLE handle, unsigned maxPolls,
                 win::BOOL killOnTimeout) {
  win::SERVICE_STATUS status{};
  // The stop request's result is not checked. A service that is already stopped or refuses the
  // request still goes through the process watch, which decides the outcome.
  win::ControlService(handle, win::SERVICE_CONTROL_STOP, &status);

  std::u16string imagePath;
  if (win::LONG rc = ReadImagePath(service, &imagePath)) {
    LogFormat(INSTALL_LOG_ERROR, u"Setup is not able to get exe name for service \"%s\" due to %u",
              service, static_cast<win::DWORD>(rc));
    return QMSI_ERR_SERVICE_EXE;
  }
  std::u16string exe = ExecutableName(imagePath);
  win::DWORD pid = 0;
  bool running = true;
  // The recorded pid is preferred. Without it, the last matching process is watched, and no match
  // at all skips the watch but still kills the companions.
  if (!ReadProcessId(service, &pid)) {
    int count = 0;
    if (QMSI_FindProcess(exe.c_str(), &pid, &count) != QMSI_OK) return QMSI_ERR_NO_SERVICE_PROCESS;
    running = count > 0;
  }
  if (running) {
    LogFormat(INSTALL_LOG_INFO, u"Setup is shutting down service %s with process ID %u",
              exe.c_str(), pid);
    // A short pause before the first check, giving the stop request time to take effect.
    win::Sleep(100);
    unsigned polls = 0;
    // The check runs about once a second until the process is gone or cannot be listed. For
    // example, maxPolls 30 allows 30 sleeps, and the 31st surviving check times out. With maxPolls
    // 0, one sleep is followed by the timeout.
    while (CheckProcess(exe.c_str(), pid)) {
      win::Sleep(1000);
      if (++polls <= maxPolls) continue;
      LogFormat(INSTALL_LOG_WARNING, u"Setup is not able to stop service \"%s\" due to time out %u",
                service, maxPolls);
      if (!killOnTimeout) return QMSI_ERR_SERVICE_STOP_TIMEOUT;
      LogFormat(INSTALL_LOG_INFO,
                u"Setup is about to terminate process \"%s\" after polling for %u times",
                exe.c_str(), polls);
      LogFormat(INSTALL_LOG_INFO, u"ClearSMCrashFlag returned %u",
                static_cast<unsigned>(ClearSMCrashFlag(service)));
      if (int rc = QMSI_KillProcess(pid)) return rc;
      LogFormat(INSTALL_LOG_INFO, u"Terminated process %s", exe.c_str());
      break;
    }
  }
  // Companions are killed even when no service process was running, and their failures do not
  // change the result.
  for (const auto& companion : CompanionProcesses(exe)) QMSI_KillProcessByName(companion.c_str());
  return QMSI_OK;
}

// Only reportMissing equal to 1 makes a missing service an error; any other value returns QMSI_OK
// for it. Failures return either QMSI codes or raw Win32 error codes, depending on the step that
// failed.
int ShutdownService(const char16_t* service, int reportMissing, unsigned maxPolls,
                    win::BOOL killOnTimeout) {
  if (!service) {
    LogLine(INSTALL_LOG_ERROR, u"QMSI_ServiceShutdown: Attempting to a stop service with a blank name.");
    return QMSI_ERR_BAD_ARGUMENT;
  }
  LogFormat(INSTALL_LOG_INFO, u"QMSI_ServiceShutdown: Attempting to stop service %s.", service);
  // Full access to the manager and the service is required. Access denied on either open fails the
  // shutdown with that raw error code.
  ScHandle manager(win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    win::DWORD code = win::GetLastError();
    LogFormat(INSTALL_LOG_ERROR,
              u"Setup is not able to open service manager in order to shut down \"%s\" due to "
              u"WinNT error code %u.",
              service, code);
    return static_cast<int>(code);
  }
  ScHandle handle(win::OpenServiceW(manager.get(), service, win::SERVICE_ALL_ACCESS));
  if (!handle) {
    win::DWORD code = win::GetLastError();
    if (code == win::ERROR_SERVICE_DOES_NOT_EXIST && reportMissing != 1) return QMSI_OK;
    LogFormat(INSTALL_LOG_ERROR,
              u"Setup is not able to open service in order to shut down \"%s\" due to %u", service,
              code);
    return static_cast<int>(code);
  }
  if (int rc = StopAndWatch(service, handle.get(), maxPolls, killOnTimeout)) {
    LogFormat(INSTALL_LOG_ERROR, u"Setup is not able to shut down \"%s\".", service);
    return rc;
  }
  LogFormat(INSTALL_LOG_INFO, u"Server \"%s\" has been successfully stopped.", service);
  return QMSI_OK;
}

// ERROR_SERVICE_ALREADY_RUNNING is accepted, so starting a running service still goes on to the
// status check and returns QMSI_OK.
int StartNamedService(const char16_t* service) {
  LogLine(INSTALL_LOG_INFO, std::u16string(u"QMSI_StartService: attempt to start ") + OrEmpty(service));
  ScHandle manager(win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    win::DWORD code = win::GetLastError();
    LogFormat(INSTALL_LOG_ERROR, u"Cannot open Service Manager due to WinNT return code %li.", code);
    return static_cast<int>(code);
  }
  ScHandle handle(win::OpenServiceW(manager.get(), service, win::SERVICE_ALL_ACCESS));
  if (!handle) {
    win::DWORD code = win::GetLastError();
    LogFormat(INSTALL_LOG_ERROR, u"Cannot access the service due to WinNT return code %li.", code);
    return static_cast<int>(code);
  }
  if (!win::StartServiceW(handle.get(), 0, nullptr)) {
    win::DWORD code = win::GetLastError();
    if (code != win::ERROR_SERVICE_ALREADY_RUNNING) {
      LogFormat(INSTALL_LOG_ERROR, u"Cannot start the service due to WinNT return code %li.", code);
      return static_cast<int>(code);
    }
  }
  win::SERVICE_STATUS status{};
  win::DWORD waited = 0;
  // The loop stops when the state leaves start pending, after 600 queries, or after 10 minutes of
  // total sleep. For example, a steady 2000 ms hint reaches the time bound after 300 sleeps.
  for (int polls = 0;; ++polls) {
    if (!win::QueryServiceStatus(handle.get(), &status)) {
      win::DWORD code = win::GetLastError();
      LogFormat(INSTALL_LOG_ERROR, u"Cannot query the service status due to WinNT return code %li.",
                code);
      return static_cast<int>(code);
    }
    if (status.dwCurrentState != win::SERVICE_START_PENDING || polls >= kStartPendingMaxPolls ||
        waited >= kStartPendingLimitMs)
      break;
    // Each sleep is cut to the time left, so a long hint cannot overrun the bound.
    win::DWORD sleep = std::min(status.dwWaitHint, kStartPendingLimitMs - waited);
    win::Sleep(sleep);
    waited += sleep;
  }
  // Any final state other than running returns QMSI_ERR_BAD_ARGUMENT. That includes stopped, and
  // still pending when a bound was reached.
  if (status.dwCurrentState == win::SERVICE_RUNNING) {
    LogFormat(INSTALL_LOG_INFO, u"Service %s has been successfully started.", OrEmpty(service));
    return QMSI_OK;
  }
  LogFormat(INSTALL_LOG_ERROR, u"Cannot start the service %s. WinNT service state is %li.",
            OrEmpty(service), status.dwCurrentState);
  return QMSI_ERR_BAD_ARGUMENT;
}

// An unrecognized or blank type or start type becomes SERVICE_NO_CHANGE. Blank strings become
// null, so those settings stay as they are. Error control and the binary path are never changed.
int ChangeSettings(const char16_t* service, const char16_t* displayName,
                   const char16_t* serviceType, const char16_t* startType,
                   const char16_t* loadOrderGroup, const char16_t* dependency,
                   const char16_t* interactive, const char16_t* account, const char16_t* password) {
  if (!Given(service)) {
    LogLine(INSTALL_LOG_ERROR, u"Attempt to change settings for a service with a blank name.");
    return QMSI_ERR_BAD_ARGUMENT;
  }
  LogFormat(INSTALL_LOG_INFO, u"ChangeServiceSettings for service %s.", service);

  // Only a first character of Y or y asks for interactive mode.
  const bool wantsInteractive = interactive && (interactive[0] == u'Y' || interactive[0] == u'y');
  const std::u16string type = Upper(serviceType);
  win::DWORD typeValue = win::SERVICE_NO_CHANGE;
  if (type == u"SHARED") typeValue = win::SERVICE_WIN32_SHARE_PROCESS;
  if (type == u"OWN") typeValue = win::SERVICE_WIN32_OWN_PROCESS;
  if (type == u"KERNEL") typeValue = win::SERVICE_KERNEL_DRIVER;
  if (type == u"FILESYSTEM") typeValue = win::SERVICE_FILE_SYSTEM_DRIVER;
  const bool processType = type == u"SHARED" || type == u"OWN";
  // The interactive bit is added only to a real process type, because ORing it into
  // SERVICE_NO_CHANGE would not leave the type unchanged.
  if (wantsInteractive && processType) typeValue |= win::SERVICE_INTERACTIVE_PROCESS;
  if (wantsInteractive && !processType)
    LogFormat(INSTALL_LOG_WARNING,
              u"Service %s: Attempt to install interactive mode without explicit Service Type "
              u"indncation.\n Interactive mode has not been changed.",
              service);
  const std::u16string start = Upper(startType);
  win::DWORD startValue = win::SERVICE_NO_CHANGE;
  if (start == u"MANUAL") startValue = win::SERVICE_DEMAND_START;
  if (start == u"AUTO") startValue = win::SERVICE_AUTO_START;
  if (start == u"DISABLED") startValue = win::SERVICE_DISABLED;

  ScHandle manager(win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    LogFormat(INSTALL_LOG_ERROR,
              u"Service %s: Failure to open Service Manager due to WinNT error code %li.", service,
              win::GetLastError());
    return QMSI_ERR_SERVICE_ACCESS;
  }
  ScHandle handle(win::OpenServiceW(manager.get(), service, win::SERVICE_CHANGE_CONFIG));
  if (!handle) {
    LogFormat(INSTALL_LOG_WARNING, u"Service %s: Failure to open Service due to WinNT error code %li.",
              service, win::GetLastError());
    return QMSI_ERR_SERVICE_ACCESS;
  }
  // The dependency list holds one name; a longer name than it can hold is
  // refused rather than cut to another service's name.
  char16_t dependencies[261] = {};
  bool changed = false;
  // With at most 259 characters copied into 261 zeroed ones, at least two NULs follow the name,
  // which ends the dependency list. SetLastError makes the logged code ERROR_INVALID_PARAMETER
  // while changed stays false.
  if (Given(dependency) && std::char_traits<char16_t>::length(dependency) > 259) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
  } else {
    if (Given(dependency))
      std::char_traits<char16_t>::copy(dependencies, dependency,
                                       std::char_traits<char16_t>::length(dependency));
    auto given = [](const char16_t* text) { return Given(text) ? text : nullptr; };
    changed = win::ChangeServiceConfigW(handle.get(), typeValue, startValue, win::SERVICE_NO_CHANGE,
                                        nullptr, given(loadOrderGroup), nullptr,
                                        Given(dependency) ? dependencies : nullptr, given(account),
                                        given(password), given(displayName));
  }
  if (!changed) {
    LogFormat(INSTALL_LOG_ERROR,
              u"Service %s: Failure to change service settings due to WinNT error code %li.", service,
              win::GetLastError());
    return QMSI_ERR_SERVICE_CHANGE;
  }
  LogFormat(INSTALL_LOG_INFO, u"Parameters of service %s have been successfully changed.", service);
  return QMSI_OK;
}

}  // namespace
}  // namespace kitwright

using namespace kitwright;

// Returns 0 when the service opens, otherwise the raw Win32 error, for example
// ERROR_SERVICE_DOES_NOT_EXIST, which is not logged. Full access is requested, so access denied
// also counts as not installed.
SV_API int WINAPI QMSI_CheckServiceInstalled(const char16_t* serviceName) {
  if (!serviceName) {
    LogLine(INSTALL_LOG_ERROR, u"QMSI_CheckServiceInstalled\twas passed a blank service name.");
    return QMSI_ERR_BAD_ARGUMENT;
  }
  LogFormat(INSTALL_LOG_INFO, u"QMSI_CheckServiceInstalled for service \"%s\" ", serviceName);
  ScHandle manager(win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    win::DWORD code = win::GetLastError();
    LogFormat(INSTALL_LOG_WARNING,
              u"QMSI_CheckServiceInstalled\twas unable to OpenSCManager due to WinNT return code %lu.",
              code);
    return static_cast<int>(code);
  }
  ScHandle handle(win::OpenServiceW(manager.get(), serviceName, win::SERVICE_ALL_ACCESS));
  if (!handle) return static_cast<int>(win::GetLastError());
  LogFormat(INSTALL_LOG_INFO, u"QMSI_CheckServiceInstalled\tfound service %s.", serviceName);
  return QMSI_OK;
}

// A null or empty name returns QMSI_ERR_SERVICE_ACCESS here, while the wide function answers a
// null name with QMSI_ERR_BAD_ARGUMENT.
SV_API int WINAPI QMSI_CheckServiceInstalledA(const char* serviceName) {
  WideArg name(serviceName);
  if (!serviceName || !*serviceName || !name.ok()) {
    LogLine(INSTALL_LOG_ERROR, u"QMSI_CheckServiceInstalledA: incorrect service name.");
    return QMSI_ERR_SERVICE_ACCESS;
  }
  return QMSI_CheckServiceInstalled(name.get());
}

SV_API int WINAPI QMSI_SetServParam(const char16_t* serviceName, const char16_t* valueName,
                                    win::DWORD type, const win::BYTE* data, win::DWORD size) {
  std::u16string message = std::u16string(u"QMSI_SetServParam: service ") + OrEmpty(serviceName) +
                           u", parameter " + OrEmpty(valueName);
  // The service must be known to the service manager before its key is written. Any failure of
  // that check becomes QMSI_ERR_SERVICE_ACCESS.
  if (QMSI_CheckServiceInstalled(serviceName) != QMSI_OK) return QMSI_ERR_SERVICE_ACCESS;
  ServiceKey key(serviceName, win::KEY_ALL_ACCESS);
  if (!key.ok()) {
    LogLine(INSTALL_LOG_ERROR, message + u"- cannot access service registry key.");
    return QMSI_ERR_SERVICE_ACCESS;
  }
  if (win::RegSetValueExW(key.get(), valueName, 0, type, data, size) != win::ERROR_SUCCESS) {
    LogLine(INSTALL_LOG_ERROR, message + u"- cannot set value into service registry key.");
    return QMSI_ERR_REG_VALUE_SET;
  }
  LogLine(INSTALL_LOG_INFO, message + u" has been successfully set.");
  return QMSI_OK;
}

// A null name, a failed conversion or a missing service all log "has not been installed" and
// return QMSI_ERR_SERVICE_ACCESS.
SV_API int WINAPI QMSI_SetServParamA(const char* serviceName, const char* valueName,
                                     win::DWORD type, const win::BYTE* data, win::DWORD size) {
  const std::string message = std::string("QMSI_SetServParamA: service ") + OrEmpty(serviceName);
  WideArg service(serviceName);
  if (!serviceName || !service.ok() || QMSI_CheckServiceInstalled(service.get()) != QMSI_OK) {
    LogLineA(INSTALL_LOG_ERROR, message + " has not been installed.");
    return QMSI_ERR_SERVICE_ACCESS;
  }
  ServiceKey key(service.get(), win::KEY_ALL_ACCESS);
  if (!key.ok()) {
    LogLineA(INSTALL_LOG_ERROR, message + ", cannot access service registry key.");
    return QMSI_ERR_SERVICE_ACCESS;
  }
  if (win::RegSetValueExA(key.get(), valueName, 0, type, data, size) != win::ERROR_SUCCESS) {
    LogLineA(INSTALL_LOG_ERROR, message + "; cannot set parameter " + OrEmpty(valueName));
    return QMSI_ERR_REG_VALUE_SET;
  }
  LogLineA(INSTALL_LOG_INFO,
           message + "; parameter " + OrEmpty(valueName) + " has been successfully set.");
  return QMSI_OK;
}

SV_API int WINAPI QMSI_StartService(const char16_t* serviceName) {
  return StartNamedService(serviceName);
}

SV_API int WINAPI QMSI_StartServiceA(const char* serviceName) {
  WideArg name(serviceName);
  if (!serviceName || !*serviceName || !name.ok()) {
    LogLineA(INSTALL_LOG_ERROR, "QMSI_StartServiceA: Incorrect service name.");
    return QMSI_ERR_BAD_ARGUMENT;
  }
  return StartNamedService(name.get());
}

SV_API int WINAPI QMSI_ChangeServiceSettings(const char16_t* serviceName,
                                             const char16_t* displayName,
                                             const char16_t* serviceType,
                                             const char16_t* startType,
                                             const char16_t* loadOrderGroup,
                                             const char16_t* dependency,
                                             const char16_t* interactive,
                                             const char16_t* account, const char16_t* password) {
  return ChangeSettings(serviceName, displayName, serviceType, startType, loadOrderGroup,
                        dependency, interactive, account, password);
}

SV_API int WINAPI QMSI_ChangeServiceSettingsA(const char* serviceName, const char* displayName,
                                              const char* serviceType, const char* startType,
                                              const char* loadOrderGroup, const char* dependency,
                                              const char* interactive, const char* account,
                                              const char* password) {
  WideArg service(serviceName), display(displayName), type(serviceType), start(startType),
      group(loadOrderGroup), depends(dependency), inter(interactive), user(account),
      secret(password);
  // A service name that fails conversion is passed as null, so ChangeSettings logs the blank-name
  // error and returns QMSI_ERR_BAD_ARGUMENT.
  if (!service.ok()) return ChangeSettings(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
  // The first other setting that fails conversion stops the call before the service manager is
  // opened.
  for (const WideArg* arg : {&display, &type, &start, &group, &depends, &inter, &user, &secret}) {
    if (arg->ok()) continue;
    LogFormat(INSTALL_LOG_ERROR,
              u"ChangeServiceSettings for service %s: a setting is longer than 259 characters.",
              service.get());
    return QMSI_ERR_BAD_ARGUMENT;
  }
  return ChangeSettings(service.get(), display.get(), type.get(), start.get(), group.get(),
                        depends.get(), inter.get(), user.get(), secret.get());
}

SV_API int WINAPI QMSI_ServiceShutdown(const char16_t* serviceName, int reportMissing,
                                       unsigned maxPolls, win::BOOL killOnTimeout) {
  return ShutdownService(serviceName, reportMissing, maxPolls, killOnTimeout);
}

SV_API int WINAPI QMSI_ServiceShutdownA(const char* serviceName, int reportMissing,
                                        unsigned maxPolls, win::BOOL killOnTimeout) {
  // A null or empty name is refused here with QMSI_ERR_BAD_ARGUMENT. The wide entry lets an empty
  // name through to the service manager.
  WideArg name(serviceName);
  if (!serviceName || !*serviceName || !name.ok()) {
    LogLineA(INSTALL_LOG_ERROR, "QMSI_ServiceShutdownA: Incorrect service name");
    return QMSI_ERR_BAD_ARGUMENT;
  }
  return ShutdownService(name.get(), reportMissing, maxPolls, killOnTimeout);
}
