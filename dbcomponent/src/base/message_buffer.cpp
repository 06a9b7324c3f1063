/*
 * Copies text into the caller's fixed buffer, cut to fit, and reads it back up to its terminator.
 */
#include "message_buffer.h"

#include <cstring>

namespace schemora {

void MessageBuffer::Write(std::string_view text) {
  if (!text_ || size_ == 0) return;
  // One byte is kept for the terminator: with size 400, a 500-character text keeps its first 399.
  std::size_t length = text.size() < size_ ? text.size() : size_ - 1;
  std::memcpy(text_, text.data(), length);
  text_[length] = '\0';
}

std::string MessageBuffer::Text() const {
  if (!text_ || size_ == 0) return {};
  // strnlen stops at the size, so an unterminated buffer is never read past its end.
  return std::string(text_, strnlen(text_, size_));
}

}  // namespace schemora
