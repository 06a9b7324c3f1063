// The service control manager of the simulated server.
//
// Configuration is where Windows keeps it, under HKLM
// "SYSTEM\CurrentControlSet\Services\<name>": "Type", "Start",
// "ErrorControl", "ImagePath" (a Windows command line, processes.h),
// "DisplayName", "ObjectName", "Group", "DependOnService" (REG_MULTI_SZ).
// A key counts as a service when it holds "ImagePath" or "Type". An account
// password is never kept in clear: only its salted SHA-256 goes to
// run/services/<name>.account (mode 0600).
//
// Run state is in $SV_MACHINE/run/services/ (the name in lower case):
//   <name>.run     pid of the started process and whether a stop was sent
//   <name>.status  the state the service program reported last
// and follows the real process: no live process (processes.h) is STOPPED;
// a live one is what it reported through ReportServiceStatus, START_PENDING
// until it reports anything, STOP_PENDING after a stop control until it
// ends. A service program learns its name from SV_SERVICE_NAME.
//
// Drivers (Type 1 or 2) run no process: they are RUNNING when their Start is
// 0, 1 or 2, else STOPPED, and cannot be started here.
//
// Fault hooks: "OpenSCManager", "OpenService", "StartService",
// "ControlService", "QueryServiceStatus", "ChangeServiceConfig".
#pragma once
#include <string>

#include "win/types.h"

namespace win {

struct ServiceHandle;
using SC_HANDLE = ServiceHandle*;

enum : DWORD {
  SC_MANAGER_CONNECT = 0x0001,
  SC_MANAGER_CREATE_SERVICE = 0x0002,
  SC_MANAGER_ENUMERATE_SERVICE = 0x0004,
  SC_MANAGER_ALL_ACCESS = 0x000F003F,

  SERVICE_QUERY_CONFIG = 0x0001,
  SERVICE_CHANGE_CONFIG = 0x0002,
  SERVICE_QUERY_STATUS = 0x0004,
  SERVICE_START = 0x0010,
  SERVICE_STOP = 0x0020,
  SERVICE_INTERROGATE = 0x0080,
  SERVICE_ALL_ACCESS = 0x000F01FF,

  SERVICE_KERNEL_DRIVER = 0x00000001,
  SERVICE_FILE_SYSTEM_DRIVER = 0x00000002,
  SERVICE_WIN32_OWN_PROCESS = 0x00000010,
  SERVICE_WIN32_SHARE_PROCESS = 0x00000020,
  SERVICE_INTERACTIVE_PROCESS = 0x00000100,

  SERVICE_BOOT_START = 0,
  SERVICE_SYSTEM_START = 1,
  SERVICE_AUTO_START = 2,
  SERVICE_DEMAND_START = 3,
  SERVICE_DISABLED = 4,

  SERVICE_NO_CHANGE = 0xFFFFFFFF,

  SERVICE_STOPPED = 1,
  SERVICE_START_PENDING = 2,
  SERVICE_STOP_PENDING = 3,
  SERVICE_RUNNING = 4,

  SERVICE_CONTROL_STOP = 1,
  SERVICE_CONTROL_INTERROGATE = 4,
  SERVICE_ACCEPT_STOP = 1,

  SC_STATUS_PROCESS_INFO = 0,

  // Wait hint of a live service that has not reported yet.
  SERVICE_DEFAULT_WAIT_HINT = 1000,
};

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
static_assert(sizeof(SERVICE_STATUS) == 28);

struct SERVICE_STATUS_PROCESS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
  DWORD dwProcessId;
  DWORD dwServiceFlags;
};
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);

// Only the local machine (null or empty machine name) and the active
// database exist.
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD access);
SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD access);
// ERROR_SERVICE_DOES_NOT_EXIST (1060) when there is no such service.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access);
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access);
BOOL CloseServiceHandle(SC_HANDLE handle);

// Runs ImagePath detached (processes.h). ERROR_SERVICE_ALREADY_RUNNING
// (1056) while its process lives, ERROR_SERVICE_DISABLED (1058) for Start 4.
// Arguments are appended to the command line.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
// SERVICE_CONTROL_STOP sends SIGTERM to the service's process;
// ERROR_SERVICE_NOT_ACTIVE (1062) when it is not running.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL QueryServiceStatusEx(SC_HANDLE service, DWORD infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded);
// SERVICE_NO_CHANGE and null texts keep a setting. dependencies is a list of
// NUL-terminated names ended by an empty one.
BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                          DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                          DWORD* tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                          LPCWSTR password, LPCWSTR displayName);

// Called by a service program to report its state (the stand-in of
// SetServiceStatus); the service is the one named by SV_SERVICE_NAME.
BOOL ReportServiceStatus(DWORD currentState, DWORD waitHint);

// Tests: whether the password last set for the service is this one.
bool ServicePasswordMatches(const std::u16string& serviceName, const std::u16string& password);

}  // namespace win
