// The wizard's string table: rows of (id, UTF-16 text), loaded by number.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace readystep {

struct StringRow {
  std::uint16_t id;
  std::u16string_view text;
};

class StringTable {
 public:
  // rows sorted by id, each id once.
  explicit StringTable(std::span<const StringRow> rows) : rows_(rows) {}

  // One row; nullopt when the table has no such row.
  std::optional<std::u16string> Load(std::uint16_t id) const;
  // LoadResStringMulti: a row ending in "_" continues in the row with the
  // next id (the "_" dropped). id is advanced to the last row loaded. Fails
  // when any row of the chain is missing.
  std::optional<std::u16string> LoadMulti(std::uint16_t& id) const;

 private:
  std::span<const StringRow> rows_;
};

// The wizard's own table, compiled in.
const StringTable& WizardStrings();
std::span<const StringRow> WizardStringRows();

}  // namespace readystep
