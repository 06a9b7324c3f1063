// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "driver_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sqlany::driver {

// A null text gives an empty string, SQL_NTS reads up to the terminator, and any other negative
// length gives an empty string. A length counts SQLWCHARs, not bytes.
std::u16string WideIn(const SQLWCHAR* text, SQLINTEGER length) {
  if (!text) return {};
  const auto* t = reinterpret_cast<const char16_t*>(text);
  if (length == SQL_NTS) return std::u16string(t);
  return std::u16string(t, static_cast<std::size_t>(length < 0 ? 0 : length));
}

std::string Utf8In(const SQLWCHAR* text, SQLINTEGER length) { return win::ToUtf8(WideIn(text, length)); }

std::vector<SQLWCHAR> WideText(const std::u16string& text) {
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::u16string WholeCharacters(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    // A high half followed by a low half is kept, and both are skipped. D83D DE00 stays as it is,
    // while a lone DE00, or D83D before 'a', becomes FFFD.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ++i;
      continue;
    }
    if (c == 0 || high || low) text[i] = 0xFFFD;
  }
  return text;
}

std::optional<std::string> StatementIn(const SQLWCHAR* text, SQLINTEGER length) {
  std::u16string wide = WideIn(text, length);
  // This is checked before WholeCharacters, which would turn the NUL into U+FFFD and let the
  // statement through.
  if (wide.find(u'\0') != std::u16string::npos) return std::nullopt;
  return win::ToUtf8(WholeCharacters(std::move(wide)));
}

bool CopyWide(const std::u16string& text, SQLWCHAR* buffer, std::size_t capacity) {
  if (!buffer || capacity == 0) return !text.empty();
  // One slot is kept for the terminator. With capacity 4, a 6-character text copies 3 characters
  // and answers true.
  std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(SQLWCHAR));
  buffer[n] = 0;
  return n < text.size();
}

std::vector<SQLWCHAR> WideStatement(const std::string& text) { return WideText(win::FromUtf8(text)); }

SQLRETURN WriteInfoText(const std::string& value, SQLPOINTER buffer, SQLSMALLINT bytes,
                        SQLSMALLINT* length) {
  std::u16string wide = win::FromUtf8(value);
  // The length is the whole text's bytes even when the text is cut, so the caller can size a
  // buffer. An odd byte count rounds down: 10 bytes for "varchar" hold 4 characters and answer
  // SQL_SUCCESS_WITH_INFO with a length of 14.
  if (length) *length = static_cast<SQLSMALLINT>(wide.size() * sizeof(SQLWCHAR));
  bool cut = CopyWide(wide, static_cast<SQLWCHAR*>(buffer),
                      buffer ? static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR) : 0);
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace sqlany::driver
