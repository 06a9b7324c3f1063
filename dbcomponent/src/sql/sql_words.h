// The words of a statement as the component reads them to recognise it: split
// at blanks, compared without regard to ASCII case (keywords and the names
// the component itself writes are ASCII).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace schemora {

bool IsSqlSpace(char16_t c);

// The words of a text, at most `most` of them.
std::vector<std::u16string_view> SqlWords(std::u16string_view text, std::size_t most = std::u16string_view::npos);

bool SameWord(std::u16string_view a, std::u16string_view b);

}  // namespace schemora
