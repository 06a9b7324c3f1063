/*
 * Turns raw DMI data into display text. An enum value becomes its name, looked up in an attribute
 * list, and a timestamp's bytes are laid out as a date and time.
 */
#include "field_table.h"

#include "win/format.h"

namespace invenkit {

// Finds the first attribute with the ID, then the enum entry with the value. A missing list,
// attribute or value gives the widened not-found text.
std::u16string EnumText(std::int32_t value, DmiId_t attributeId,
                        const DmiAttributeList_t* attributes, bool unicode) {
  for (DmiUnsigned_t i = 0; attributes && attributes->list && i < attributes->size; ++i) {
    const DmiAttributeInfo_t& attribute = attributes->list[i];
    if (attribute.id != attributeId) continue;
    const DmiEnumList_t* values = attribute.enumList;
    for (DmiUnsigned_t e = 0; values && values->list && e < values->size; ++e)
      if (values->list[e].value == value) return TextFromDmiString(values->list[e].name, unicode);
    break;  // the first definition with the id decides
  }
  return Widen(kEnumValueNotFound);
}

void DumpDate(const DmiTimestamp_t& date, classlib::DumpContext& dc) {
  const char* bytes = reinterpret_cast<const char*>(&date);
  // A date is read no further than its first NUL; pieces past it are empty.
  const std::size_t length = strnlen(bytes, sizeof date);
  if (length == 0) {
    dc << "(none)";
    return;
  }
  std::u16string text = Widen(std::string_view(bytes, length));
  // A piece starting past the text's end is empty, and substr trims one that runs past it. So a
  // date with a NUL at byte 10 prints only the year, month, day and hour. Byte 14 is never
  // printed.
  auto piece = [&](std::size_t at, std::size_t n) {
    return at < text.size() ? text.substr(at, n) : std::u16string();
  };
  dc << win::FormatW(u"%4.4s/%2.2s/%2.2s %2.2s:%2.2s:%2.2s.%6.6s %s%3.3s", piece(0, 4).c_str(),
                     piece(4, 2).c_str(), piece(6, 2).c_str(), piece(8, 2).c_str(),
                     piece(10, 2).c_str(), piece(12, 2).c_str(), piece(15, 6).c_str(),
                     piece(21, 1).c_str(), piece(22, 3).c_str());
}

}  // namespace invenkit
