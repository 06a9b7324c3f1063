// Quote doubling for text values written into SQL string literals.
#pragma once
#include <string>

namespace tabulor {

// The text with every single quote doubled, in a heap copy when it holds a
// quote. Unlike the original, a failed copy is a failure (false, with the
// Windows error code in *error): a text with an undoubled quote is never
// handed on to be sent.
bool DoubleQuotes(const std::u16string& text, std::u16string& doubled, unsigned* error);

}  // namespace tabulor
