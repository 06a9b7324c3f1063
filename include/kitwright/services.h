// kitwright: services and processes. UTF-16 exports and their 8-bit twins
// (the A names), stdcall. Each answers 0 or an install-helper code
// (kitwright/codes.h) or a Windows error code, as said per export.
#pragma once
#include "sv_export.h"
#include "win/types.h"

// 0 installed; 30114 null name; else the Windows error (1060: no such service).
SV_API int WINAPI QMSI_CheckServiceInstalled(const char16_t* serviceName);
SV_API int WINAPI QMSI_CheckServiceInstalledA(const char* serviceName);

// Writes one value under the service's registry key: 0, 30111, 30102.
SV_API int WINAPI QMSI_SetServParam(const char16_t* serviceName, const char16_t* valueName,
                                    win::DWORD type, const win::BYTE* data, win::DWORD size);
SV_API int WINAPI QMSI_SetServParamA(const char* serviceName, const char* valueName,
                                     win::DWORD type, const win::BYTE* data, win::DWORD size);

// 0 once running; 30114 when it ended in another state; else the Windows error.
SV_API int WINAPI QMSI_StartService(const char16_t* serviceName);
SV_API int WINAPI QMSI_StartServiceA(const char* serviceName);

// 0, 30114 (blank name), 30111 (not opened), 30115 (not changed). Null or
// empty texts leave their setting unchanged.
SV_API int WINAPI QMSI_ChangeServiceSettings(const char16_t* serviceName,
                                             const char16_t* displayName,
                                             const char16_t* serviceType,
                                             const char16_t* startType,
                                             const char16_t* loadOrderGroup,
                                             const char16_t* dependency,
                                             const char16_t* interactive,
                                             const char16_t* account, const char16_t* password);
SV_API int WINAPI QMSI_ChangeServiceSettingsA(const char* serviceName, const char* displayName,
                                              const char* serviceType, const char* startType,
                                              const char* loadOrderGroup, const char* dependency,
                                              const char* interactive, const char* account,
                                              const char* password);

// Stops the service and waits for its process (at most maxPolls + 1
// seconds), killing it on time-out when asked, then its companion processes.
SV_API int WINAPI QMSI_ServiceShutdown(const char16_t* serviceName, int reportMissing,
                                       unsigned maxPolls, win::BOOL killOnTimeout);
SV_API int WINAPI QMSI_ServiceShutdownA(const char* serviceName, int reportMissing,
                                        unsigned maxPolls, win::BOOL killOnTimeout);
