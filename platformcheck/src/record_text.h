// Copying texts into the record's fixed UTF-16 arrays: a shorter text is
// terminated and the rest of the array cleared, so nothing of an earlier
// call lies behind it; a text that fills the array has no NUL.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vettora {

template <std::size_t N>
void SetRecordText(char16_t (&field)[N], std::u16string_view text) {
  std::size_t n = std::min(N, text.size());
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + N, u'\0');
}

// The same for fields that always keep a NUL: a longer text is cut to N - 1.
template <std::size_t N>
void SetTerminatedRecordText(char16_t (&field)[N], std::u16string_view text) {
  SetRecordText(field, text.substr(0, N - 1));
}

}  // namespace vettora
