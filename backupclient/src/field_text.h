// UTF-16 texts in and out of the fixed fields of the server's records and of
// the caller's buffers: nothing is ever read or written past a field.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rescuvault {

// The text of a field: up to its first NUL, at most chars - 1 characters.
inline std::u16string_view FieldText(const char16_t* field, std::size_t chars) {
  std::size_t length = 0;
  while (length + 1 < chars && field[length]) ++length;
  return {field, length};
}

// Length of a caller's text (null counts as empty).
inline std::size_t TextLength(const char16_t* text) {
  return text ? std::char_traits<char16_t>::length(text) : 0;
}

// Copies text and a NUL into a field of `chars` characters; false (and the
// field untouched) when it does not fit.
inline bool FitField(char16_t* field, std::size_t chars, const char16_t* text) {
  const std::size_t length = TextLength(text);
  if (length >= chars) return false;
  std::u16string_view(text ? text : u"", length).copy(field, length);
  field[length] = 0;
  return true;
}

// Writes text and a NUL into a caller's buffer (nothing when it is null).
inline void WriteText(char16_t* buffer, std::u16string_view text) noexcept {
  if (!buffer) return;
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
}

}  // namespace rescuvault
