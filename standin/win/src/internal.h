// Helpers shared by the stand-in's sources; not part of its interface.
#pragma once
#include <string>
#include <string_view>

#include "win/types.h"

namespace win::detail {

// The machine root, or "" when SV_MACHINE names no machine (never throws).
std::string MachineRootNoThrow();

// Windows compares names by upper-casing each UTF-16 unit; this folds the
// scripts the system's names can hold (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic).
char16_t FoldChar(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// The Win32 error for a host errno.
DWORD ErrnoToWin(int err);

// Writes `bytes` to `path` through a temporary file and a rename.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

}  // namespace win::detail
