// The schema step contract: a step is a constexpr table of guarded items,
// run by RunStep (step_runner.h) on the caller's connection. An item is a
// probe of the catalog or of the data, a guard (absent, present or always),
// leading statements, inner items (each a probe, a guard and statements of
// its own, probed only when the item's guard holds), trailing statements,
// and at most one conflict action. A table reads as the item lists of the
// upgrade's documentation, one row a line:
//
//   using namespace schemora::step;
//   inline constexpr StepRow kRows[] = {
//       IfAbsent(Column(u"QMCOS", u"LotusNotesAgent")),
//         Run(u"ALTER TABLE vorn.QMCOS ADD LotusNotesAgent tBoolean DEFAULT 0",
//             "ERROR: Failed to ADD LotusNotesAgent to TABLE vorn.QMCOS "),
//       IfPresent(Table(u"QMDirSyncDefSchemaMap")),
//         InnerIfAbsent(Row(u"QMDirSyncDefSchemaMap", u"DefSchemaMapID=1")),
//           Run(u"insert vorn.QMDirSyncDefSchemaMap values (1, ...)", "ERROR: ..."),
//         EndInner(),
//         Run(u"...", "ERROR: ..."),        // a trailing statement of the item
//   };
//   inline constexpr StepTable kUpgradeSchemaFromX{"UpgradeSchemaFromX", kRows};
//
// Every row is checked as it is written, and the table as a whole when the
// StepTable is made, at compile time: an error text that does not fit the
// caller's message buffer, an empty statement, a name that is no plain
// identifier, a statement outside an item or a row after a conflict does
// not compile. Items are numbered from 1 in table order, as the
// documentation numbers them.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "message_buffer.h"

namespace schemora {

enum class Guard : unsigned char {
  Absent,   // the statements run when the probe gives no row
  Present,  // they run when it gives a row
  Always,   // no probe: they always run
};

enum class ProbeKind : unsigned char {
  None,          // no probe (guard Always)
  Column,        // dbo.syscolumns among the ids of dbo.sysobjects: first = table, second = column
  NativeColumn,  // sys.syscolumns by tname and cname
  Table,         // dbo.sysobjects by name
  NativeTable,   // SYS.SYSTABLE by table_name
  Trigger,       // sys.systrigger by trigger_name
  Procedure,     // sysprocedure by proc_name
  Index,         // sysindex by index_name alone, whatever its table
  IndexOnTable,  // sys.sysindex joined with sys.systable: first = table, second = index
  PrimaryKey,    // sys.systable: the table has a primary key
  Row,           // SELECT 1 FROM vorn.<first> WHERE <second>
  Query,         // first is the whole query, as written
};

struct Probe {
  ProbeKind kind = ProbeKind::None;
  const char16_t* first = nullptr;
  const char16_t* second = nullptr;
};

// The query a probe opens. Names stand in quoted literals; they are checked
// at compile time to be plain identifiers, so nothing needs escaping.
std::u16string ProbeQuery(const Probe& probe);

enum class RowKind : unsigned char {
  Item,       // starts an item: guard and probe
  InnerItem,  // starts an inner item of the current item
  EndInner,   // back to the item: what follows are its trailing statements
  Statement,  // runs when the guard of its item (and inner item) holds
  Conflict,   // the conflict action (see RunStep)
};

// A statement made at run time, for the few that hold a setting's value.
// It quotes what it puts in (SqlString, SecretAsSqlString and
// SecretAsBinaryLiteral in upgrade_sql.h). One that cannot be made
// (nullopt: its setting unreadable or malformed) fails as a statement
// would, with 2.
using ComposeStatement = std::optional<std::u16string> (*)();

struct StepRow {
  RowKind kind;
  Guard guard = Guard::Always;
  Probe probe{};
  const char16_t* sql = nullptr;       // Statement
  ComposeStatement compose = nullptr;  // Statement made at run time
  const char* text = nullptr;          // the statement's step error text; the conflict's text
};

namespace step_check {

consteval std::size_t Length(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}
consteval std::size_t Length(const char16_t* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}
consteval bool IsIdentifier(const char16_t* name) {
  if (!name || !name[0]) return false;
  for (const char16_t* p = name; *p; ++p) {
    char16_t c = *p;
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
      return false;
  }
  return true;
}
consteval const char* CheckedText(const char* text) {
  if (!text || Length(text) == 0) throw "a statement or conflict without its error text";
  if (!FitsMessageBuffer({text, Length(text)})) throw "an error text longer than the caller's message buffer";
  return text;
}
consteval const char16_t* CheckedName(const char16_t* name) {
  if (!IsIdentifier(name)) throw "a probed name must be a plain identifier";
  return name;
}
consteval const char16_t* CheckedSql(const char16_t* sql) {
  if (!sql || Length(sql) == 0) throw "an empty statement or query";
  return sql;
}

}  // namespace step_check

// The builders of a step table's rows and probes.
namespace step {

consteval Probe Column(const char16_t* table, const char16_t* column) {
  return {ProbeKind::Column, step_check::CheckedName(table), step_check::CheckedName(column)};
}
consteval Probe NativeColumn(const char16_t* table, const char16_t* column) {
  return {ProbeKind::NativeColumn, step_check::CheckedName(table), step_check::CheckedName(column)};
}
consteval Probe Table(const char16_t* table) { return {ProbeKind::Table, step_check::CheckedName(table)}; }
consteval Probe NativeTable(const char16_t* table) {
  return {ProbeKind::NativeTable, step_check::CheckedName(table)};
}
consteval Probe Trigger(const char16_t* name) { return {ProbeKind::Trigger, step_check::CheckedName(name)}; }
consteval Probe Procedure(const char16_t* name) { return {ProbeKind::Procedure, step_check::CheckedName(name)}; }
consteval Probe Index(const char16_t* name) { return {ProbeKind::Index, step_check::CheckedName(name)}; }
consteval Probe IndexOn(const char16_t* table, const char16_t* index) {
  return {ProbeKind::IndexOnTable, step_check::CheckedName(table), step_check::CheckedName(index)};
}
consteval Probe PrimaryKey(const char16_t* table) {
  return {ProbeKind::PrimaryKey, step_check::CheckedName(table)};
}
// A row of the owner's table: "SELECT 1 FROM vorn.<table> WHERE <condition>".
consteval Probe Row(const char16_t* table, const char16_t* condition) {
  return {ProbeKind::Row, step_check::CheckedName(table), step_check::CheckedSql(condition)};
}
// Any query, as written (a data probe, or a probe the documentation gives word for word).
consteval Probe Query(const char16_t* query) { return {ProbeKind::Query, step_check::CheckedSql(query)}; }

consteval StepRow IfAbsent(Probe probe) { return {RowKind::Item, Guard::Absent, probe}; }
consteval StepRow IfPresent(Probe probe) { return {RowKind::Item, Guard::Present, probe}; }
consteval StepRow Always() { return {RowKind::Item, Guard::Always}; }
consteval StepRow InnerIfAbsent(Probe probe) { return {RowKind::InnerItem, Guard::Absent, probe}; }
consteval StepRow InnerIfPresent(Probe probe) { return {RowKind::InnerItem, Guard::Present, probe}; }
consteval StepRow EndInner() { return {RowKind::EndInner}; }

consteval StepRow Run(const char16_t* sql, const char* errorText) {
  return {RowKind::Statement, Guard::Always, {}, step_check::CheckedSql(sql), nullptr,
          step_check::CheckedText(errorText)};
}
consteval StepRow RunComposed(ComposeStatement compose, const char* errorText) {
  if (!compose) throw "a composed statement without its function";
  return {RowKind::Statement, Guard::Always, {}, nullptr, compose, step_check::CheckedText(errorText)};
}
// The conflict action: the text goes into the caller's buffer and to the
// install log (under "==> DatabaseDelete"); without continueOnError the step
// ends with 2, with it the step goes on and the conflict is no failure.
consteval StepRow Conflict(const char* text) {
  return {RowKind::Conflict, Guard::Always, {}, nullptr, nullptr, step_check::CheckedText(text)};
}

}  // namespace step

// A step: its name and its rows, checked as a whole when it is made.
class StepTable {
 public:
  template <std::size_t N>
  consteval StepTable(const char* name, const StepRow (&rows)[N]) : name_(name), rows_(rows), items_(Check(rows)) {
    if (!name || !name[0]) throw "a step without its name";
  }

  constexpr const char* Name() const { return name_; }
  constexpr std::span<const StepRow> Rows() const { return rows_; }
  constexpr int ItemCount() const { return items_; }

 private:
  // The number of items; throws (a compile error) for a table of the wrong shape.
  static consteval int Check(std::span<const StepRow> rows) {
    if (rows.empty() || rows[0].kind != RowKind::Item) throw "a step begins with an item";
    struct Level {
      bool acts = false;        // runs something
      bool conflicted = false;  // has had its conflict action
    };
    int items = 0;
    bool inInner = false;
    Level outer, inner;
    auto closeItem = [&] {
      if (inInner && !inner.acts) throw "an inner item that runs nothing";
      if (!outer.acts) throw "an item that runs nothing";
    };
    for (const StepRow& row : rows) {
      Level& level = inInner ? inner : outer;
      switch (row.kind) {
        case RowKind::Item:
          if (items++ > 0) closeItem();
          if ((row.guard == Guard::Always) != (row.probe.kind == ProbeKind::None))
            throw "an item has a probe exactly when its guard is not Always";
          inInner = false;
          outer = inner = {};
          break;
        case RowKind::InnerItem:
          if (outer.conflicted) throw "an inner item after the conflict action of its item";
          if (inInner && !inner.acts) throw "an inner item that runs nothing";
          if (row.probe.kind == ProbeKind::None) throw "an inner item without its probe";
          inInner = true;
          inner = {};
          outer.acts = true;
          break;
        case RowKind::EndInner:
          if (!inInner) throw "EndInner outside an inner item";
          if (!inner.acts) throw "an inner item that runs nothing";
          inInner = false;
          break;
        case RowKind::Statement:
          if (level.conflicted) throw "a statement after the conflict action of its item";
          level.acts = true;
          break;
        case RowKind::Conflict:
          if (level.conflicted) throw "two conflict actions in one item";
          level.acts = level.conflicted = true;
          break;
      }
    }
    closeItem();
    return items;
  }

  const char* name_;
  std::span<const StepRow> rows_;
  int items_;
};

}  // namespace schemora
