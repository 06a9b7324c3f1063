// The built-in group table: the seven groups every component in DMI.dat is
// made of. Group definitions never live in the database; a stored group is
// only its id, and its name, class string, keys and attributes come from here.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "dmi/types.h"

namespace mifcall {

struct EnumValue {
  DmiInteger_t value;
  const char* name;
};

struct EnumDef {
  const char* name;
  std::span<const EnumValue> values;
};

struct AttributeDef {
  DmiId_t id;
  const char* name;  // also the MIF key of a single-row group
  DmiStorageType_t storage;
  DmiAccessMode_t access;
  DmiDataType_t type;
  DmiUnsigned_t maxSize;
  const EnumDef* enumeration;  // null: none
};

struct GroupDef {
  DmiId_t id;
  const char* name;  // also the MIF section name
  const char* className;
  std::span<const DmiId_t> keys;  // empty: a single-row group
  std::span<const AttributeDef> attributes;

  bool IsTable() const { return !keys.empty(); }
};

// The table in its matching order.
std::span<const GroupDef> BuiltInGroups();
const GroupDef* FindGroupById(DmiId_t id);
// By section name, without regard to case.
const GroupDef* FindGroupByName(std::string_view name);

// Index of the attribute in the group's definition order, or -1.
int AttributeIndex(const GroupDef& group, DmiId_t attributeId);
// The enumeration entry with that value or name (name without regard to case).
const EnumValue* FindEnumValue(const EnumDef& enumeration, DmiInteger_t value);
const EnumValue* FindEnumName(const EnumDef& enumeration, std::string_view name);

// Text comparison without regard to case, as the provider compares names.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace mifcall
