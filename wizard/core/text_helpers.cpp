/*
 * Turns raw library buffers, numbers and 8-bit text into UTF-16 strings for the wizard.
 */
#include "text_helpers.h"

#include <cstring>
#include <string>

namespace readystep {

std::u16string BufferToText(const void* buffer, std::size_t bytes) {
  // An odd byte count drops the last byte: 9 bytes give 4 characters, which are then cut at the
  // first NUL.
  std::u16string text(bytes / 2, u'\0');
  std::memcpy(text.data(), buffer, text.size() * 2);
  text.resize(TextLengthToNul(text.data(), text.size()));
  return text;
}

std::u16string Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Widen(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  // Going through unsigned char maps byte 0xE9 to U+00E9 rather than to a negative value.
  for (char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace readystep
