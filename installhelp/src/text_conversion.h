// The library's default character mapping between UTF-16 and 8-bit text:
// every character below 256 is the byte of the same value.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kitwright {

// Converts, or answers nullopt with the last error set to
// ERROR_NO_UNICODE_TRANSLATION, as a failed system conversion leaves it.
std::optional<std::string> ToNarrowText(std::u16string_view text);

}  // namespace kitwright
