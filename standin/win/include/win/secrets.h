// The secrets store: built-in passwords and pass phrases are settings whose
// default is the shipped value. They live in $SV_MACHINE/secrets.ini, one
// "name=value" a line (UTF-8; "\\", "\n" and "\r" escaped; names without
// regard to case; '#' or ';' starts a comment line). Only its owner may read
// the file: it is written with mode 0600, and a file that anyone else can
// read or write, that another user owns or that is a link is refused, never
// read. No value is ever logged.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace win {

// The setting `name`, or `defaultValue` when the store or the name is
// missing. std::nullopt, with the last error ERROR_ACCESS_DENIED, when the
// store is refused (or ERROR_CANTREAD when it cannot be read).
std::optional<std::u16string> GetSecret(std::string_view name, std::u16string_view defaultValue);

// Sets `name` (letters, digits, '.', '_', '-'), keeping the other settings.
// Answers ERROR_SUCCESS, ERROR_INVALID_PARAMETER for a bad name,
// ERROR_ACCESS_DENIED when the existing store is refused, ERROR_CANTWRITE.
DWORD SetSecret(std::string_view name, std::u16string_view value);

}  // namespace win
