// The in-memory records of one component, as loaded from its stream in
// DMI.dat or built by the MIF installer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dmi/types.h"
#include "group_table.h"

namespace mifcall {

// Longest texts kept, without their NUL.
constexpr std::size_t kMaxNameLength = 99;
constexpr std::size_t kMaxLanguageLength = 29;
constexpr std::size_t kMaxDescriptionLength = 99;
constexpr std::size_t kMaxValueLength = 79;

// One attribute value: an integer keeps its value in `integer`, a string or
// date its text (a date is its 25-character DMI date text). `length` is what
// the writer stored; no reader uses it for dates and integers.
struct ValueRecord {
  std::uint32_t length = 0;
  std::int32_t integer = 0;
  std::string text;  // at most kMaxValueLength characters
};

struct RowRecord {
  std::uint32_t rowNumber = 0;  // 1-based
  bool deleted = false;
  std::vector<ValueRecord> values;  // one per attribute, in definition order
};

struct GroupRecord {
  const GroupDef* def = nullptr;  // name, class string, keys, attributes
  std::vector<RowRecord> rows;

  DmiId_t Id() const { return def->id; }
};

struct ComponentRecord {
  std::uint32_t id = 0;
  std::uint32_t reserved = 0;
  std::uint32_t generation = 0;
  std::string name;
  std::string language;
  std::string secondLanguage;
  std::string description;
  std::vector<GroupRecord> groups;

  GroupRecord* FindGroup(DmiId_t groupId) {
    for (auto& g : groups)
      if (g.Id() == groupId) return &g;
    return nullptr;
  }
  const GroupRecord* FindGroup(DmiId_t groupId) const {
    return const_cast<ComponentRecord*>(this)->FindGroup(groupId);
  }
};

// Cuts a text to its longest kept length.
inline std::string Kept(std::string_view text, std::size_t maxLength) {
  return std::string(text.substr(0, maxLength));
}

}  // namespace mifcall
