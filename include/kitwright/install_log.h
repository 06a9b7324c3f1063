// The shared install log: one line a call, appended to the file named by
// HKLM "Software\Orvane\Setup" value "Log" (default C:\Sonavault\Sonavault.log).
// Line: "dd/mm/yy HH:MM | <E|W|I> || <source> | <message> || <audience>" CR LF.
#pragma once
#include "sv_export.h"

// Third argument: 0 "E", 1 "W", 2 and any other value "I".
enum InstallLogSeverity : int {
  INSTALL_LOG_ERROR = 0,
  INSTALL_LOG_WARNING = 1,
  INSTALL_LOG_INFO = 2,
};

// Fourth argument: 0 "DISTRIBUTOR", 1 "PRODUCT SUPPORT", 2 and any other "DESIGNER".
enum InstallLogAudience : int {
  INSTALL_LOG_DISTRIBUTOR = 0,
  INSTALL_LOG_PRODUCT_SUPPORT = 1,
  INSTALL_LOG_DESIGNER = 2,
};

// 1 when the line was handed to the file, 0 when the log's folder could not
// be made (or the path has no folder part and no such file exists).
SV_API int WINAPI QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message,
                                             int severity, int audience);
// The same with 8-bit texts, whose bytes go into the file unchanged.
SV_API int WINAPI QMSI_WriteToInstallLogFileA(const char* source, const char* message,
                                              int severity, int audience);
