// The column tables of the legacy record sets: each class lists its columns
// once, in column order, as (name, type, member) rows, and the field
// exchange, the row copy and the key filter all walk that one table.
//
//   inline constexpr Column<Chost> kHostColumns[] = {
//       Text(u"HostName", &Chost::HostName), Long(u"LogStyleID", &Chost::LogStyleID), ...};
//
// Column types: long and int are 32-bit signed integers, bool a 32-bit
// flag, byte an 8-bit value, text up to 255 characters, binary up to 255
// bytes. Every member is a classlib::Field, so a row being added names
// exactly the columns it was given.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "classlib/record_set.h"
#include "upgrade_sql.h"
#include "win/text.h"

namespace schemora::legacy {

using LongField = classlib::Field<std::int32_t>;  // long, int and bool columns
using ByteField = classlib::Field<unsigned char>;
using TextField = classlib::Field<std::u16string>;
using BinaryField = classlib::Field<std::vector<unsigned char>>;

enum class ColumnType { Long, Int, Bool, Byte, Text, Binary };

template <class Set>
struct Column {
  const char16_t* name;
  ColumnType type;
  std::variant<LongField Set::*, ByteField Set::*, TextField Set::*, BinaryField Set::*> member;
};

// One maker a column type, so a member's type always fits its column's.
template <class Set> constexpr Column<Set> Long(const char16_t* n, LongField Set::*m) { return {n, ColumnType::Long, m}; }
template <class Set> constexpr Column<Set> Int(const char16_t* n, LongField Set::*m) { return {n, ColumnType::Int, m}; }
template <class Set> constexpr Column<Set> Bool(const char16_t* n, LongField Set::*m) { return {n, ColumnType::Bool, m}; }
template <class Set> constexpr Column<Set> Byte(const char16_t* n, ByteField Set::*m) { return {n, ColumnType::Byte, m}; }
template <class Set> constexpr Column<Set> Text(const char16_t* n, TextField Set::*m) { return {n, ColumnType::Text, m}; }
template <class Set> constexpr Column<Set> Binary(const char16_t* n, BinaryField Set::*m) { return {n, ColumnType::Binary, m}; }

// Every column as an output column under its name in brackets ("[HostName]").
template <class Set>
void ExchangeColumns(Set& set, classlib::FieldExchange& fx) {
  for (const Column<Set>& c : Set::Columns()) {
    std::u16string name = std::u16string(u"[").append(c.name).append(u"]");
    switch (c.type) {
      case ColumnType::Long:
      case ColumnType::Int: fx.Long(name, set.*std::get<LongField Set::*>(c.member)); break;
      case ColumnType::Bool: fx.Bool(name, set.*std::get<LongField Set::*>(c.member)); break;
      case ColumnType::Byte: fx.Byte(name, set.*std::get<ByteField Set::*>(c.member)); break;
      case ColumnType::Text: fx.Text(name, set.*std::get<TextField Set::*>(c.member)); break;
      case ColumnType::Binary: fx.Binary(name, set.*std::get<BinaryField Set::*>(c.member)); break;
    }
  }
}

// Every column of the source's current row into the target's (texts and
// bytes by value); each becomes a column the target's insert names.
template <class Set>
void CopyColumns(Set& target, const Set& source) {
  for (const Column<Set>& c : Set::Columns())
    std::visit([&](auto member) { target.*member = (source.*member).Value(); }, c.member);
}

// "<name>=<value>" for each key column of the row, joined by " AND ":
// numbers as decimals, texts as string literals with their quotes doubled
// (SqlString: 'O''Brien').
template <class Set>
std::u16string KeyFilter(const Set& row, std::span<const char16_t* const> key) {
  std::u16string filter;
  for (const char16_t* name : key) {
    for (const Column<Set>& c : Set::Columns()) {
      if (std::u16string_view(c.name) != name) continue;
      if (!filter.empty()) filter += u" AND ";
      filter += std::u16string(c.name) + u"=";
      if (c.type == ColumnType::Text)
        filter += SqlString((row.*std::get<TextField Set::*>(c.member)).Value());
      else if (c.type == ColumnType::Byte)
        filter += win::ToWide(std::to_string((row.*std::get<ByteField Set::*>(c.member)).Value()));
      else
        filter += win::ToWide(std::to_string((row.*std::get<LongField Set::*>(c.member)).Value()));
    }
  }
  return filter;
}

// True when every key name is a column of the table that can be compared
// (not binary): the tables are checked at compile time with it.
template <class Set, std::size_t N, std::size_t K>
consteval bool KeyNamesColumns(const Column<Set> (&columns)[N], const char16_t* const (&key)[K]) {
  auto equal = [](const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
  };
  for (const char16_t* name : key) {
    bool found = false;
    for (const auto& c : columns) found = found || (equal(c.name, name) && c.type != ColumnType::Binary);
    if (!found) return false;
  }
  return true;
}

}  // namespace schemora::legacy
