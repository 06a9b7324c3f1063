// The product's data rules, applied when groups 1, 7, 9 and 10 are loaded:
// the maker's short name reads as its full name, and three old version texts
// of the maker's components read as their corrected values. They change the
// loaded object only, never the database.
#pragma once
#include <string>

namespace invenkit {

constexpr const char16_t* kMakerFullName = u"Orvane Networks";

// "Orvane" (any case) becomes "Orvane Networks"; anything else stays.
std::u16string MakerName(const std::u16string& manufacturer);
// One of the old versions (any case) becomes its corrected value when the
// manufacturer taken from the same row is the maker.
std::u16string MakerVersion(const std::u16string& version, const std::u16string& manufacturer);

}  // namespace invenkit
