/*
 * Converts text between UTF-16 and narrow encodings: CP1252 or a one-byte Latin mapping through
 * ToNarrow and ToWide, and UTF-8 through ToUtf8 and FromUtf8. The CP1252 table covers only bytes
 * 0x80..0x9F, and every other byte equals its code point, so both directions share that one table.
 * ToNarrow fails as a whole on the first character it cannot map, while the UTF-8 routines never
 * fail and replace what they cannot read.
 */
#include "win/text.h"

#include <array>

namespace win {

namespace {

// CP1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map
// to the C1 control of the same value, as the Windows conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> NarrowAnsi(char16_t c) {
  // ASCII and 0xA0..0xFF have the same value in CP1252; for example, U+00E9 becomes byte 0xE9.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ToNarrow(std::u16string_view text, CodePage cp) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (cp == CodePage::Ansi1252) {
      auto b = NarrowAnsi(c);
      if (!b) return std::nullopt;
      out.push_back(*b);
    } else {
      // Code pages other than CP1252 keep only U+0000..U+00FF, one byte each.
      if (c > 0xFF) return std::nullopt;
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::u16string ToWide(std::string_view text, CodePage cp) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    // For example, byte 0x80 becomes U+20AC; bytes outside 0x80..0x9F pass through as their own
    // value.
    if (cp == CodePage::Ansi1252 && b >= 0x80 && b < 0xA0)
      out.push_back(kCp1252High[b - 0x80]);
    else
      out.push_back(b);
  }
  return out;
}

// A lone surrogate is written as its own three-byte sequence, so any UTF-16
// text (registry names may hold one) survives a round trip.
std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // For example, the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both
      // units are consumed.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Malformed bytes become U+FFFD each.
std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  auto cont = [&](std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t c = 0xFFFD;
    std::size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
      c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
      n = 2;
      // Overlong forms are rejected; for example, C0 80 would decode to 0 but becomes U+FFFD and
      // still consumes two bytes.
      if (c < 0x80) c = 0xFFFD;
    } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      n = 3;
      // Surrogate values are not rejected, so ED A0 80 decodes to U+D800, matching what ToUtf8
      // writes for a lone surrogate.
      if (c < 0x800) c = 0xFFFD;
    } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      c = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
          (text[i + 3] & 0x3F);
      n = 4;
      if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    // A bad lead byte or a missing continuation advances one byte only, so a valid sequence that
    // follows still decodes.
    i += n;
  }
  return out;
}

std::size_t WideLength(const char16_t* text) {
  std::size_t n = 0;
  // A null pointer has length 0.
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace win
