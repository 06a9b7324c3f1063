/*
 * Implements a small subset of the Win32 locale functions. LCMapStringW copies UTF-16 text while
 * optionally converting full-width forms to half-width and folding case; the case folding comes
 * from detail::FoldChar. CompareNoCase orders strings by their folded code units. GetLocaleInfoW
 * reports the English name of the system language, which SystemLanguageName reads from the
 * registry and matches against a fixed table.
 */
#include "win/nls.h"

#include "internal.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/text.h"

#include <algorithm>
#include <string>

namespace win {

namespace {

// Every other flag bit is rejected with ERROR_INVALID_FLAGS, and so is a flags value of zero.
constexpr DWORD kKnownFlags = LCMAP_UPPERCASE | LCMAP_HALFWIDTH;

// Maps full-width forms to their ordinary counterparts and returns any other code unit unchanged.
// For example, 0xFF21 becomes 0xFF21 - 0xFF01 + 0x21 = 0x41.
char16_t HalfWidth(char16_t c) {
  if (c == 0x3000) return u' ';
  if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char16_t>(c - 0xFF01 + 0x21);
  switch (c) {
    case 0xFF5F:
      return 0x2985;  // white parentheses
    case 0xFF60:
      return 0x2986;
    case 0xFFE0:
      return 0x00A2;  // cent
    case 0xFFE1:
      return 0x00A3;  // pound
    case 0xFFE2:
      return 0x00AC;  // not
    case 0xFFE3:
      return 0x00AF;  // macron
    case 0xFFE4:
      return 0x00A6;  // broken bar
    case 0xFFE5:
      return 0x00A5;  // yen
    case 0xFFE6:
      return 0x20A9;  // won
    default:
      return c;
  }
}

// The two ranges are half-open and counted in elements. For example, a=p with length 4 and b=p+4
// do not overlap, because p+4 < p+4 is false.
bool Overlap(LPCWSTR a, std::size_t aLength, LPCWSTR b, std::size_t bLength) {
  return a < b + bLength && b < a + aLength;
}

}  // namespace

// The LCID is ignored. With sourceLength -1 the terminator is counted and goes through the same
// mapping loop, so "abc" gives 4. A destLength of 0 only reports that size and writes nothing.
int LCMapStringW(LCID, DWORD flags, LPCWSTR source, int sourceLength, LPWSTR dest, int destLength) {
  if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destLength < 0 ||
      (destLength > 0 && dest == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags == 0 || (flags & ~kKnownFlags) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::size_t length =
      sourceLength == -1 ? std::char_traits<char16_t>::length(source) + 1 : sourceLength;
  if (destLength == 0) return static_cast<int>(length);
  if (static_cast<std::size_t>(destLength) < length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // This check runs only after the size checks pass, so a size query with an overlapping buffer
  // still succeeds.
  if (Overlap(source, length, dest, static_cast<std::size_t>(destLength))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (std::size_t i = 0; i < length; ++i) {
    char16_t c = source[i];
    // Half-width conversion runs first, so the character that gets folded is the half-width one.
    if (flags & LCMAP_HALFWIDTH) c = HalfWidth(c);
    if (flags & LCMAP_UPPERCASE) c = detail::FoldChar(c);
    dest[i] = c;
  }
  return static_cast<int>(length);
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return detail::EqualNoCase(a, b); }

// Compares folded code units, not locale collation. When one string is a prefix of the other, the
// shorter sorts first: "ab" vs "abc" gives -1.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = detail::FoldChar(a[i]), y = detail::FoldChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::u16string UpperCase(std::u16string_view text) { return detail::FoldCase(text); }

}  // namespace win

namespace win {

namespace {

// Primary language ids and their English names.
struct LanguageName {
  unsigned primary;
  const char16_t* name;
};
// SystemLanguageName matches lcid & 0x3ff against the primary ids in this table. An id that is not
// listed falls back to "English".
constexpr LanguageName kLanguageNames[] = {
    {0x04, u"Chinese"}, {0x07, u"German"}, {0x09, u"English"},  {0x0a, u"Spanish"},
    {0x0c, u"French"},  {0x10, u"Italian"}, {0x11, u"Japanese"}, {0x12, u"Korean"},
    {0x13, u"Dutch"},   {0x16, u"Portuguese"}, {0x19, u"Russian"}, {0x1d, u"Swedish"},
};

std::u16string SystemLanguageName() {
  HKEY key = nullptr;
  // This value is used when the key, the value, or its type is missing. 0x0409 & 0x3ff = 0x09,
  // which selects "English".
  unsigned lcid = 0x0409;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    char16_t text[16] = {};
    // Leaves room for one char16_t so the last element of text stays zero and the value is always
    // terminated: at most 15 characters.
    DWORD size = sizeof text - sizeof(char16_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, u"Default", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
      lcid = static_cast<unsigned>(std::stoul(ToUtf8(text).empty() ? "409" : ToUtf8(text), nullptr, 16));
    RegCloseKey(key);
  }
  for (const auto& l : kLanguageNames)
    if (l.primary == (lcid & 0x3ff)) return l.name;
  return u"English";
}

}  // namespace

// Only LOCALE_SYSTEM_DEFAULT with LOCALE_SENGLANGUAGE is supported. The size is in characters and
// includes the terminator: "English" needs 8, and size 0 returns 8 without writing.
int GetLocaleInfoW(LCID locale, DWORD type, LPWSTR data, int size) {
  if (locale != LOCALE_SYSTEM_DEFAULT || type != LOCALE_SENGLANGUAGE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::u16string name;
  try {
    name = SystemLanguageName();
  } catch (const std::exception&) {
    name = u"English";
  }
  int needed = static_cast<int>(name.size()) + 1;
  if (size == 0) return needed;
  if (size < needed || !data) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(name.begin(), name.end(), data);
  data[name.size()] = 0;
  return needed;
}

}  // namespace win
