#include "win/nls.h"

#include "internal.h"
#include "win/last_error.h"

namespace win {

namespace {

constexpr DWORD kKnownFlags = LCMAP_UPPERCASE | LCMAP_HALFWIDTH;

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

bool Overlap(LPCWSTR a, std::size_t aLength, LPCWSTR b, std::size_t bLength) {
  return a < b + bLength && b < a + aLength;
}

}  // namespace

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
  if (Overlap(source, length, dest, static_cast<std::size_t>(destLength))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (std::size_t i = 0; i < length; ++i) {
    char16_t c = source[i];
    if (flags & LCMAP_HALFWIDTH) c = HalfWidth(c);
    if (flags & LCMAP_UPPERCASE) c = detail::FoldChar(c);
    dest[i] = c;
  }
  return static_cast<int>(length);
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return detail::EqualNoCase(a, b); }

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
