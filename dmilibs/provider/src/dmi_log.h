// DMI.log: the provider's own diagnostics. One line a message, no time
// stamp: the text, then " (Win32 rc=<code>)" when a Windows code is given.
// The log is opened for appending by the first message after the paths are
// known and stays open; messages before that go nowhere.
#pragma once
#include <string>

#include "win/types.h"

namespace mifcall {

// Called whenever the database paths are rebuilt. A log path that now names
// another file (another folder, another machine) closes the open log.
void SetLogPath(const std::u16string& logPath);

void LogMessage(const std::string& text, win::DWORD code = 0) noexcept;
// printf-style text; code as for LogMessage.
void LogFormat(win::DWORD code, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

// The text for a Windows error code used after " - " in file-error messages.
const char* FileErrorText(win::DWORD code);

}  // namespace mifcall
