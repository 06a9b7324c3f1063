/*
 * Splits statement text into words at blanks, returning views into the caller's text, and compares
 * words with ASCII-only case folding.
 */
#include "sql_words.h"

#include <algorithm>

namespace schemora {

namespace {

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

bool IsSqlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

std::vector<std::u16string_view> SqlWords(std::u16string_view text, std::size_t most) {
  std::vector<std::u16string_view> words;
  std::size_t i = 0;
  while (words.size() < most) {
    while (i < text.size() && IsSqlSpace(text[i])) ++i;
    // Stops early once only blanks remain, so fewer than `most` words can come back.
    if (i == text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !IsSqlSpace(text[i])) ++i;
    // Each view points into `text` and is valid only while that text lives.
    words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool SameWord(std::u16string_view a, std::u16string_view b) {
  // Lengths are compared first, so "TABLE" and "TABLES" differ. Only a to z are folded.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

}  // namespace schemora
