/*
 * Upper-cases single UTF-16 code units so that text can be compared without regard to case.
 * FoldChar covers ASCII, Latin-1, Latin Extended-A, lower-case Greek and Cyrillic, and returns
 * every other unit unchanged. FoldCase and EqualNoCase both map through FoldChar one unit at a
 * time, so a folded string and a no-case comparison always agree.
 */
#include "internal.h"

namespace win::detail {

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  // 0xF7 is the division sign, which has no upper-case partner.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs: even upper, odd lower, except the stretch 0x139..0x148 and
    // 0x179..0x17E where the pairs start on odd code points.
    bool oddStart = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // These four units have no upper-case partner in this block, so they are returned as they are.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // For example, 0x101 lies outside the odd-start stretches and is odd, so it is lower case and
    // folds to 0x100. 0x13A lies inside one and is even, so it folds to 0x139.
    bool lower = oddStart ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? static_cast<char16_t>(c - 1) : c;
  }
  // 0x3C2, the final sigma, is left alone; shifting it by 0x20 would give 0x3A2, which is no
  // letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = FoldChar(c);
  return out;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

}  // namespace win::detail
