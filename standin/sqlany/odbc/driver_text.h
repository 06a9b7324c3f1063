// The texts of the driver's entry points: SQLWCHARs as the application and
// psqlODBC give and take them, beside the UTF-8 the driver works in.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "psqlodbc.h"

namespace sqlany::driver {

std::u16string WideIn(const SQLWCHAR* text, SQLINTEGER length);
std::string Utf8In(const SQLWCHAR* text, SQLINTEGER length);

// A text as psqlODBC takes it: SQLWCHARs with a terminator.
std::vector<SQLWCHAR> WideText(const std::u16string& text);
std::vector<SQLWCHAR> WideStatement(const std::string& text);

// The text with each NUL and each half of a surrogate pair without its
// other half as U+FFFD.
std::u16string WholeCharacters(std::u16string text);

// A statement's text as the driver passes it on: half a surrogate pair is
// U+FFFD, as the engine's conversion makes it (psqlODBC would take the
// character after it for the other half, a quote included). None for a
// text that holds a NUL, which the layers below would take for its end.
std::optional<std::string> StatementIn(const SQLWCHAR* text, SQLINTEGER length);

// Copies text into a buffer of `capacity` characters with a terminator;
// true when it was cut short.
bool CopyWide(const std::u16string& text, SQLWCHAR* buffer, std::size_t capacity);

// A text into a buffer of `bytes` bytes, its length in bytes: an
// information value, a diagnostic's field, a column's attribute.
SQLRETURN WriteInfoText(const std::string& value, SQLPOINTER buffer, SQLSMALLINT bytes, SQLSMALLINT* length);

}  // namespace sqlany::driver
