// The A twins' conversion of an 8-bit argument into a 260-character UTF-16
// buffer with QMSI_ConvertToUnicode. A text that does not fit (260
// characters or more) is refused instead of overrunning the buffer.
#pragma once
#include <cstring>

#include "kitwright/registry_values.h"

namespace kitwright {

class WideArg {
 public:
  static constexpr std::size_t kRoom = 260;

  explicit WideArg(const char* text) : null_(text == nullptr) {
    buffer_[0] = u'\0';
    if (text && std::strlen(text) < kRoom) {
      QMSI_ConvertToUnicode(buffer_, text);
      fits_ = true;
    }
  }
  WideArg(const WideArg&) = delete;
  WideArg& operator=(const WideArg&) = delete;

  bool null() const { return null_; }
  // Null text, or a text that fitted.
  bool ok() const { return null_ || fits_; }
  // Null for a null text.
  const char16_t* get() const { return null_ ? nullptr : buffer_; }

 private:
  char16_t buffer_[kRoom];
  bool null_;
  bool fits_ = false;
};

}  // namespace kitwright
