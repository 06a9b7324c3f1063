// Small text helpers of the wizard for the buffers the libraries fill.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace readystep {

// TextLengthToNul: characters before the first NUL among the first n, or n.
template <typename Char>
std::size_t TextLengthToNul(const Char* text, std::size_t n) {
  std::size_t i = 0;
  while (i < n && text[i] != Char{}) ++i;
  return i;
}

// BufferToText: the UTF-16 text a library left in a buffer of n bytes, cut
// at the first NUL character.
std::u16string BufferToText(const void* buffer, std::size_t bytes);

// A fixed UTF-16 field of a record, up to its first NUL.
template <std::size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
  return std::u16string(field, TextLengthToNul(field, N));
}

// Decimal text of a number.
std::u16string Decimal(std::int64_t value);

// 8-bit text (Latin-1) as UTF-16.
std::u16string Widen(std::string_view text);

}  // namespace readystep
