/*
 * LoadFields calls these for text fields whose table names a rule. MakerVersion is checked against
 * the full name, so it relies on MakerName having already rewritten the manufacturer taken from
 * the same row.
 */
#include "load_rules.h"

#include "win/nls.h"

namespace invenkit {

namespace {

struct VersionFix {
  const char16_t* stored;
  const char16_t* readAs;
};
constexpr VersionFix kVersionFixes[] = {
    {u"02.59.32", u"01.05.11"},
    {u"03.16.30", u"01.06.07"},
    {u"07.01.00", u"01.07.01"},
};

}  // namespace

std::u16string MakerName(const std::u16string& manufacturer) {
  return win::EqualNoCase(manufacturer, u"Orvane") ? kMakerFullName : manufacturer;
}

// The manufacturer is compared with the full name, not the short one, because the value passed in
// is MakerName's output. The version comparison ignores case.
std::u16string MakerVersion(const std::u16string& version, const std::u16string& manufacturer) {
  if (!win::EqualNoCase(manufacturer, kMakerFullName)) return version;
  for (const VersionFix& fix : kVersionFixes)
    if (win::EqualNoCase(version, fix.stored)) return fix.readAs;
  return version;
}

}  // namespace invenkit
