/*
 * Compares two terminated texts a character at a time after folding capitals to lower case, so
 * texts of different lengths never match.
 */
#include "text_compare.h"

namespace tabulor {
namespace {

char16_t Folded(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

}  // namespace

bool SameTextIgnoringCase(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if (Folded(*a) != Folded(*b)) return false;
  return *a == *b;
}

}  // namespace tabulor
