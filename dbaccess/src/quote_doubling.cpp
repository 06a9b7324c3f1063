/*
 * Doubles single quotes in a text bound for an SQL string literal.
 */
#include "quote_doubling.h"

#include <cstring>

#include "reporting.h"
#include "win/types.h"

namespace tabulor {

bool DoubleQuotes(const std::u16string& text, std::u16string& doubled, unsigned* error) {
  if (text.find(u'\'') == std::u16string::npos) {
    doubled = text;
    return true;
  }
  std::size_t quotes = 0;
  for (char16_t c : text) quotes += c == u'\'';
  // Each quote adds one character: "it's" has 4 characters and 1 quote, giving 5, "it''s".
  std::size_t length = text.size() + quotes;
  auto* copy = static_cast<char16_t*>(HeapAllocate((length + 1) * sizeof(char16_t)));
  // On allocation failure, doubled is left untouched.
  if (!copy) {
    if (error) *error = win::ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  char16_t* out = copy;
  for (char16_t c : text) {
    *out++ = c;
    if (c == u'\'') *out++ = u'\'';
  }
  *out = 0;
  doubled.assign(copy, length);
  std::memset(copy, 0, (length + 1) * sizeof(char16_t));  // may hold a password
  HeapFree(copy);
  return true;
}

}  // namespace tabulor
