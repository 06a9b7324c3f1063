/*
 * Formats a printf-style UTF-16 line from the arguments and writes it to the install log under the
 * pre-check source tag.
 */
#include "precheck_log.h"

#include <cstdarg>
#include <string>

#include "kitwright/install_log.h"
#include "win/format.h"

namespace vettora {

void Log(LogSeverity severity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string line = win::VFormatW(format, args);
  va_end(args);
  QMSI_WriteToInstallLogFile(u"QMUpgradePreCheck", line.c_str(), severity, 2);
}

}  // namespace vettora
