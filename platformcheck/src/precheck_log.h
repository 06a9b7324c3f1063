// Install-log lines of the pre-checks: source tag "QMUpgradePreCheck",
// audience 2 (designer).
#pragma once
#include <cstdint>

namespace vettora {

enum LogSeverity : std::int32_t { kLogError = 0, kLogWarning = 1, kLogInfo = 2 };

// printf-style with the Windows meaning of %s (UTF-16 text).
void Log(LogSeverity severity, const char16_t* format, ...);

}  // namespace vettora
