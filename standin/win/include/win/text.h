// Text conversion between UTF-16 (char16_t) and 8-bit text.
// The default mapping is Latin-1 identity: a character below 256 is the byte
// of the same value, anything else fails. CP1252 is used only where the
// system asks for the ANSI code page.
#pragma once
#include <optional>
#include <string>

#include "win/types.h"

namespace win {

enum class CodePage { Latin1, Ansi1252 };

// Converts; std::nullopt when a character has no 8-bit form.
std::optional<std::string> ToNarrow(std::u16string_view text, CodePage cp = CodePage::Latin1);
std::u16string ToWide(std::string_view text, CodePage cp = CodePage::Latin1);

// UTF-8 for the host (file names of the host, messages on a terminal).
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Length of a NUL-terminated UTF-16 text.
std::size_t WideLength(const char16_t* text);

// u"..." helper for literals read from host strings in tests and tools.
inline std::u16string W(std::string_view latin1) { return ToWide(latin1); }

}  // namespace win
