// The caller's message buffer of the upgrade and repair exports: 8-bit text
// that the fix-ups, the schema steps and the ladder overwrite with their
// description or "ERROR: ..." text before each statement, so that after a
// failure it names what failed. Its size is not passed: the wizard's holds
// 400 bytes, and every text is kept within that (a longer one is cut, and
// the buffer is always terminated). A null buffer takes nothing.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace schemora {

inline constexpr std::size_t kMessageBufferSize = 400;

// Whether a text fits the buffer with its terminator (for compile-time checks).
constexpr bool FitsMessageBuffer(std::string_view text) { return text.size() < kMessageBufferSize; }

class MessageBuffer {
 public:
  explicit MessageBuffer(char* text, std::size_t size = kMessageBufferSize) : text_(text), size_(size) {}

  // Replaces what the buffer holds.
  void Write(std::string_view text);
  // What it holds now ("" for a null buffer).
  std::string Text() const;

 private:
  char* text_;
  std::size_t size_;
};

}  // namespace schemora
