// rescuvault's install-log lines: source tag "rescuvault", severity 2
// (information) and audience 2 (designer), failures included. Logging never
// throws: a line that cannot be built is dropped.
#pragma once
#include <string_view>

namespace rescuvault {

// printf-style with the Windows meaning of %s (UTF-16 text).
void Log(const char16_t* format, ...) noexcept;
// A text as it is (no conversions).
void LogText(std::u16string_view text) noexcept;

}  // namespace rescuvault
