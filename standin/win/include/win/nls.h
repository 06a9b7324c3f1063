// National-language text operations with Windows semantics: LCMapStringW's
// half-width and upper-case mappings, and the case-insensitive comparison
// and upper-casing Windows applies to names (each UTF-16 unit upper-cased
// on its own, as the registry, the file system and the profile files do).
//
// The half-width mapping covers the full-width forms of Latin text and
// signs (U+FF01..U+FF60, U+FFE0..U+FFE6) and the ideographic space U+3000;
// every other character, full-width katakana and Hangul included, is left as
// it is, so a mapping never changes the length of a text.
#pragma once
#include <string>
#include <string_view>

#include "win/types.h"

namespace win {

using LCID = DWORD;
constexpr LCID LOCALE_NEUTRAL = 0;

enum : DWORD {
  LCMAP_UPPERCASE = 0x00000200,
  LCMAP_HALFWIDTH = 0x00400000,
};
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// Maps sourceLength characters of source (-1: up to and including its NUL)
// into dest. Answers the characters written, or with destLength 0 the
// characters needed; 0 on failure with the last error set:
// ERROR_INVALID_PARAMETER (no source, a source length of 0 or below -1, a
// destination that overlaps the source), ERROR_INVALID_FLAGS (no flag, or one
// other than the two above), ERROR_INSUFFICIENT_BUFFER (dest too small).
int LCMapStringW(LCID locale, DWORD flags, LPCWSTR source, int sourceLength, LPWSTR dest,
                 int destLength);

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr DWORD LOCALE_SENGLANGUAGE = 0x00001001;

// The system locale's English language name ("English", "Japanese", ...):
// the language of HKLM "SYSTEM\CurrentControlSet\Control\Nls\Language"
// value "Default" (four hex digits, as Windows keeps it; "0409" when it is
// missing). Only LOCALE_SYSTEM_DEFAULT and LOCALE_SENGLANGUAGE are answered
// (ERROR_INVALID_FLAGS otherwise). Answers the characters written with the
// terminator, or with size 0 those needed; 0 with ERROR_INSUFFICIENT_BUFFER
// when it does not fit.
int GetLocaleInfoW(LCID locale, DWORD type, LPWSTR data, int size);

// Windows' case-insensitive name comparison: equal when equal after each
// unit is upper-cased; CompareNoCase orders by the upper-cased units (<0, 0,
// >0). UpperCase is the same upper-casing applied to a whole text.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
std::u16string UpperCase(std::u16string_view text);

}  // namespace win
