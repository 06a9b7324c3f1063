#include "text_conversion.h"

#include "kitwright/registry_values.h"
#include "win/last_error.h"
#include "win/text.h"

namespace kitwright {

std::optional<std::string> ToNarrowText(std::u16string_view text) {
  std::optional<std::string> narrow = win::ToNarrow(text);
  if (!narrow) win::SetLastError(win::ERROR_NO_UNICODE_TRANSLATION);
  return narrow;
}

}  // namespace kitwright

SV_API int CDECL_CALL QMSI_ConvertToUnicode(char16_t* destination, const char* source) {
  if (!source || !destination) return -1;
  int count = 0;
  for (; source[count]; ++count)
    destination[count] = static_cast<char16_t>(static_cast<unsigned char>(source[count]));
  destination[count] = 0;
  return count;
}

// A character above 255 fails the whole conversion; the destination still
// gets every character, '?' in place of those without an 8-bit form, so that
// it is terminated where the source ends.
SV_API int CDECL_CALL QMSI_ConvertToASCII(char* destination, const char16_t* source) {
  if (!source || !destination) return -1;
  bool converted = true;
  int count = 0;
  for (; source[count]; ++count) {
    char16_t c = source[count];
    if (c > 0xFF) {
      converted = false;
      destination[count] = '?';
    } else {
      destination[count] = static_cast<char>(c);
    }
  }
  destination[count] = 0;
  if (!converted) {
    win::SetLastError(win::ERROR_NO_UNICODE_TRANSLATION);
    return -1;
  }
  return count;
}
