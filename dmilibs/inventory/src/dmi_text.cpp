#include "dmi_text.h"

#include <cstring>

#include "dmi/mifcall.h"
#include "win/nls.h"
#include "win/text.h"

namespace invenkit {

std::string NarrowText(std::u16string_view text) {
  std::u16string source(text);
  const int n = static_cast<int>(source.size() + 1);  // with the NUL
  std::u16string mapped(source.size() + 1, u'\0');
  // The mapping keeps a text's length, so it fails only on a text it cannot
  // take at all; the text then stays as it is.
  if (win::LCMapStringW(win::LOCALE_NEUTRAL, win::LCMAP_HALFWIDTH, source.c_str(), n, mapped.data(),
                        n) == 0)
    mapped = source + u'\0';
  std::string out;
  for (char16_t c : mapped) {
    if (c == u'\0') break;
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

std::u16string TextFromDmiString(const DmiString_t* string, bool unicode) {
  if (string == nullptr || string->body == nullptr) return {};
  if (unicode) {
    std::u16string text;
    for (DmiUnsigned_t at = 0; at + 1 < string->size; at += 2) {
      char16_t c;
      std::memcpy(&c, string->body + at, sizeof c);
      if (c == u'\0') break;
      text.push_back(c);
    }
    return text;
  }
  return win::ToWide(TextBytes(string), win::CodePage::Ansi1252);
}

std::string TextBytes(const DmiString_t* string) {
  if (string == nullptr || string->body == nullptr) return {};
  return std::string(string->body, strnlen(string->body, string->size));
}

DmiString_t* NewDmiString(std::string_view text, int* status) {
  std::string copy(text);
  return DmiNewString(copy.c_str(), nullptr, status);
}

std::u16string Widen(std::string_view text) { return win::ToWide(text); }

}  // namespace invenkit
