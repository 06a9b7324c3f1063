// The rules by which the library's UTF-16 text becomes 8-bit text and a DMI
// string becomes text: 8-bit unless the component's language is marked
// unicode.
#pragma once
#include <string>
#include <string_view>

#include "dmi/types.h"

namespace invenkit {

// Half-width mapping of the text (full-width forms become their ordinary
// forms), then each character's low byte; no code page is consulted, so
// U+FF21 becomes "A", U+00E9 the byte 0xE9 and U+0141 also "A". Stops at a
// NUL.
std::string NarrowText(std::u16string_view text);

// A DMI string's text: empty for a null string or body; with the unicode
// flag the body is UTF-16, otherwise 8-bit text in the ANSI code page. Never
// reads beyond the string's size.
std::u16string TextFromDmiString(const DmiString_t* string, bool unicode);

// A DMI string's 8-bit text as it stands, no further than its size.
std::string TextBytes(const DmiString_t* string);

// A new 8-bit DMI string of the text; the constructor's status.
DmiString_t* NewDmiString(std::string_view text, int* status);

// Latin-1 widening, for 8-bit texts shown as text (dumps, language strings).
std::u16string Widen(std::string_view text);

}  // namespace invenkit
