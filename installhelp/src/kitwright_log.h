// The library's own install-log lines: source tag "kitwright", audience 2
// (DESIGNER) unless a caller needs another audience.
#pragma once
#include <string>

#include "kitwright/install_log.h"

namespace kitwright {

inline constexpr char16_t kLogTag[] = u"kitwright";
inline constexpr char kLogTagA[] = "kitwright";

// Through QMSI_WriteToInstallLogFile (UTF-16 text).
void LogLine(int severity, const std::u16string& text, int audience = INSTALL_LOG_DESIGNER);
// Through QMSI_WriteToInstallLogFileA (8-bit text, written unchanged).
void LogLineA(int severity, const std::string& text, int audience = INSTALL_LOG_DESIGNER);

// printf-style, with the Windows meaning of %s (win/format.h).
void LogFormat(int severity, const char16_t* format, ...);
void LogFormatA(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For log texts built from caller arguments that may be null.
inline const char16_t* OrEmpty(const char16_t* text) { return text ? text : u""; }
inline const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace kitwright
