// printf-style formatting into UTF-16 and 8-bit text, with the Windows
// meaning of the conversions: in FormatW "%s" takes UTF-16 text and "%S"
// 8-bit text; in FormatA "%s" takes 8-bit text and "%S" UTF-16 text. Flags,
// width, precision and the length modifiers (h, l, ll, I64) are honoured for
// d i u x X o c s S f g e p %.
#pragma once
#include <cstdarg>
#include <string>

namespace win {

std::u16string FormatW(const char16_t* format, ...);
std::u16string VFormatW(const char16_t* format, va_list args);
// No printf format attribute: %S and %I64 are Windows conversions the
// compiler's checker would reject.
std::string FormatA(const char* format, ...);
std::string VFormatA(const char* format, va_list args);

}  // namespace win
