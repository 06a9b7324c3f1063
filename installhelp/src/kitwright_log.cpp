/*
 * Sends the library's own lines to the install log: LogLine and LogLineA pass each one, tagged
 * "kitwright", to the install-log exports, which reopen the file per line; the Format variants
 * print their arguments into one string first.
 */
#include "kitwright_log.h"

#include <cstdarg>

#include "win/format.h"

namespace kitwright {

void LogLine(int severity, const std::u16string& text, int audience) {
  QMSI_WriteToInstallLogFile(kLogTag, text.c_str(), severity, audience);
}

void LogLineA(int severity, const std::string& text, int audience) {
  QMSI_WriteToInstallLogFileA(kLogTagA, text.c_str(), severity, audience);
}

void LogFormat(int severity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = win::VFormatW(format, args);
  va_end(args);
  LogLine(severity, text);
}

void LogFormatA(int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win::VFormatA(format, args);
  va_end(args);
  LogLineA(severity, text);
}

}  // namespace kitwright
