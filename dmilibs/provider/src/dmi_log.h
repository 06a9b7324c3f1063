// DMI.log: the provider's own diagnostics. One line a message, no time
// stamp: the text, then " (Win32 rc=<code>)" when a Windows code is given.
// The log is opened for appending by the first message after the paths are
// built and stays open until they are built again; messages before that go
// nowhere.
#pragma once
#include <string>

#include "win/types.h"

namespace mifcall {

// Called whenever the database paths are rebuilt (every open of the
// database, from the registry): the open log is closed, and the next
// message opens the file the path names now (the folder may be another
// one since).
void SetLogPath(const std::u16string& logPath);

void LogMessage(const std::string& text, win::DWORD code = 0) noexcept;
// printf-style text; code as for LogMessage.
void LogFormat(win::DWORD code, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

// The text for a Windows error code used after " - " in file-error messages.
const char* FileErrorText(win::DWORD code);

}  // namespace mifcall
