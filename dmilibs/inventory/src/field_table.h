// The field tables of the group and row classes, and the one loader, row
// writer and dump that every class runs over its table. A class's table
// (FieldTable<C>, in its source file) lists its fields in declared order:
// attribute id, kind, dump label and the members that hold the value.
#pragma once
#include <cstring>
#include <iterator>
#include <string>

#include "classlib/object.h"
#include "dmi/mifcall.h"
#include "dmi_text.h"
#include "invenkit/fields.h"
#include "load_rules.h"
#include "value_lists.h"

namespace invenkit {

enum class Kind { Text, Integer, Enumerated, Date };
enum class Rule { None, MakerName, MakerVersion };

template <class C>
struct Field {
  DmiId_t id;
  Kind kind;
  const char* label;  // 16 characters
  std::u16string C::*text = nullptr;
  std::int32_t C::*integer = nullptr;
  std::u16string C::*description = nullptr;  // of an enumerated integer
  DmiTimestamp_t C::*date = nullptr;
  Rule rule = Rule::None;
  bool dumpAnsi = false;  // the dump shows the 8-bit form beside the text
};

template <class C>
constexpr Field<C> TextField(DmiId_t id, std::u16string C::*text, const char* label,
                             Rule rule = Rule::None) {
  return {id, Kind::Text, label, text, nullptr, nullptr, nullptr, rule};
}
template <class C>
constexpr Field<C> IntField(DmiId_t id, std::int32_t C::*integer, const char* label) {
  return {id, Kind::Integer, label, nullptr, integer};
}
template <class C>
constexpr Field<C> EnumField(DmiId_t id, std::int32_t C::*integer, std::u16string C::*description,
                             const char* label) {
  return {id, Kind::Enumerated, label, nullptr, integer, description};
}
template <class C>
constexpr Field<C> DateField(DmiId_t id, DmiTimestamp_t C::*date, const char* label) {
  return {id, Kind::Date, label, nullptr, nullptr, nullptr, date};
}

constexpr const char* kEnumValueNotFound = "Enumeration value not found";

// The text of a value of an attribute's enumeration.
std::u16string EnumText(std::int32_t value, DmiId_t attributeId,
                        const DmiAttributeList_t* attributes, bool unicode);
// "yyyy/mm/dd hh:mm:ss.uuuuuu +ooo"; "(none)" for an empty date.
void DumpDate(const DmiTimestamp_t& date, classlib::DumpContext& dc);

inline DmiDataType_t DataTypeOf(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return MIF_DISPLAYSTRING;
    case Kind::Date:
      return MIF_DATE;
    default:
      return MIF_INTEGER;
  }
}

// What a table may leave out: no title (rows), texts read under the current
// language, no stored texts.
struct TableDefaults {
  static constexpr const char* kTitle = nullptr;
  static constexpr bool kTextsUnderDefault = false;
};

template <class C>
constexpr StoredTexts* StoredTextsOf(C& object) {
  if constexpr (requires { FieldTable<C>::kStored; })
    return &(object.*FieldTable<C>::kStored);
  else
    return nullptr;
}
template <class C>
constexpr const StoredTexts* StoredTextsOf(const C& object) {
  return StoredTextsOf(const_cast<C&>(object));
}

// Takes the values of the reply's first row: each value whose type is the
// field's, by attribute id; anything else is skipped. Always 0.
template <class C>
DmiErrorStatus_t LoadFields(C& object, const DmiMultiRowData_t* reply,
                            const DmiAttributeList_t* attributes, bool defaultIsUnicode,
                            bool currentIsUnicode) {
  using Table = FieldTable<C>;
  StoredTexts* stored = StoredTextsOf(object);
  if (stored) stored->clear();
  if (reply == nullptr || reply->size == 0 || reply->list == nullptr) return DMI_OK;
  const DmiAttributeValues_t* values = reply->list[0].values;
  const bool textsUnicode = Table::kTextsUnderDefault ? defaultIsUnicode : currentIsUnicode;
  std::u16string maker;  // the manufacturer taken so far from this row
  for (DmiUnsigned_t i = 0; values && values->list && i < values->size; ++i) {
    const DmiAttributeData_t& value = values->list[i];
    for (const Field<C>& f : Table::kFields) {
      if (f.id != value.id || DataTypeOf(f.kind) != value.data.type) continue;
      switch (f.kind) {
        case Kind::Text: {
          std::u16string text = TextFromDmiString(value.data.value.str, textsUnicode);
          std::u16string loaded = f.rule == Rule::MakerName      ? MakerName(text)
                                  : f.rule == Rule::MakerVersion ? MakerVersion(text, maker)
                                                                 : text;
          if (f.rule == Rule::MakerName) maker = loaded;
          if (stored && loaded != text) stored->push_back({f.id, text});
          object.*f.text = loaded;
          break;
        }
        case Kind::Integer:
          object.*f.integer = value.data.value.integer;
          break;
        case Kind::Enumerated:
          object.*f.integer = value.data.value.integer;
          object.*f.description =
              EnumText(value.data.value.integer, f.id, attributes, currentIsUnicode);
          break;
        case Kind::Date:
          if (value.data.value.date != nullptr)
            std::memcpy(&(object.*f.date), value.data.value.date, sizeof(DmiTimestamp_t));
          break;
      }
      break;
    }
  }
  return DMI_OK;
}

// The text to store for a field: the text the database held when a load
// rule rewrote it, else the field's.
template <class C>
std::u16string TextToStore(const C& object, const Field<C>& f) {
  if (const StoredTexts* stored = StoredTextsOf(object))
    for (const StoredText& s : *stored)
      if (s.id == f.id) return s.text;
  return object.*f.text;
}

// Fills a DMI row from a row object: one value per field in attribute order
// (texts under the current language), then the key list of the group's key
// attributes. The first failing constructor's status.
template <class C>
DmiErrorStatus_t StoreFields(const C& object, DmiRowData_t* row, const DmiGroupInfo_t* group,
                             bool currentIsUnicode) {
  constexpr auto count = static_cast<DmiUnsigned_t>(std::size(FieldTable<C>::kFields));
  int built = DMI_OK;
  DmiAttributeValues_t* values = DmiNewAttributeValues(count, nullptr, &built);
  if (values == nullptr) return static_cast<DmiErrorStatus_t>(built);
  DmiFreeAttributeValues(row->values, nullptr);
  row->values = values;  // freed with the row from now on
  DmiUnsigned_t i = 0;
  for (const Field<C>& f : FieldTable<C>::kFields) {
    DmiErrorStatus_t rc = DMI_OK;
    switch (f.kind) {
      case Kind::Text:
        rc = SetStringValue(values, i, f.id, TextToStore(object, f), currentIsUnicode);
        break;
      case Kind::Integer:
      case Kind::Enumerated:
        SetIntegerValue(values, i, f.id, object.*f.integer);
        break;
      case Kind::Date:
        rc = SetDateValue(values, i, f.id, object.*f.date);
        break;
    }
    if (rc != DMI_OK) return rc;
    ++i;
  }
  DmiErrorStatus_t rc = DMI_OK;
  DmiFreeAttributeValues(row->keyList, nullptr);
  row->keyList = MakeKeyList(group ? group->keyList : nullptr, values, &rc);
  return rc;
}

// One line a field, with the table's title first when it has one.
template <class C>
void DumpFields(const C& object, classlib::DumpContext& dc) {
  using Table = FieldTable<C>;
  if (Table::kTitle != nullptr) dc << Table::kTitle;
  for (const Field<C>& f : Table::kFields) {
    dc << f.label;
    switch (f.kind) {
      case Kind::Text:
        dc << object.*f.text;
        if (f.dumpAnsi) dc << " (ANSI " << Widen(NarrowText(object.*f.text)) << ")";
        break;
      case Kind::Integer:
        dc << static_cast<long long>(object.*f.integer);
        break;
      case Kind::Enumerated:
        dc << static_cast<long long>(object.*f.integer) << " (" << object.*f.description << ")";
        break;
      case Kind::Date:
        DumpDate(object.*f.date, dc);
        break;
    }
    dc << "\n";
  }
}

}  // namespace invenkit
