/*
 * Writes rescuvault's lines to the install log with a fixed source tag, severity and audience. Log
 * formats a printf-style line and hands it to LogText, which copies the view into a NUL-terminated
 * string for the log call. Both swallow every exception, so a line that cannot be built or written
 * is dropped silently.
 */
#include "client_log.h"

#include <cstdarg>
#include <string>

#include "kitwright/install_log.h"
#include "win/format.h"

namespace rescuvault {

void LogText(std::u16string_view text) noexcept {
  try {
    const std::u16string line(text);
    QMSI_WriteToInstallLogFile(u"rescuvault", line.c_str(), INSTALL_LOG_INFO, INSTALL_LOG_DESIGNER);
  } catch (...) {
  }
}

void Log(const char16_t* format, ...) noexcept {
  try {
    va_list args;
    va_start(args, format);
    std::u16string line;
    try {
      line = win::VFormatW(format, args);
    } catch (...) {
      // va_end is called before the early return because a formatting failure leaves the arguments
      // open.
      va_end(args);
      return;
    }
    va_end(args);
    LogText(line);
  } catch (...) {
  }
}

}  // namespace rescuvault
