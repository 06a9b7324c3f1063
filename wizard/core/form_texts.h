// LoadFormResStrings: puts the string table's texts onto a form and its
// controls by the numeric ids in their tags.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "string_table.h"

namespace readystep {

enum class FormItemKind { ListView, Other };

// What the loader needs of a form. A setter may throw: the loader ignores
// every failure, control by control, and the control keeps what it had.
class FormAccess {
 public:
  virtual ~FormAccess() = default;
  virtual std::u16string FormTag() const = 0;
  virtual void SetFormCaption(const std::u16string& text) = 0;

  virtual std::size_t ControlCount() const = 0;
  virtual FormItemKind Kind(std::size_t control) const = 0;
  virtual std::u16string Tag(std::size_t control) const = 0;
  virtual std::u16string ToolTip(std::size_t control) const = 0;
  virtual void SetCaption(std::size_t control, const std::u16string& text) = 0;
  virtual void SetToolTip(std::size_t control, const std::u16string& text) = 0;

  // Column headers of a list view.
  virtual std::size_t ColumnCount(std::size_t control) const = 0;
  virtual std::u16string ColumnTag(std::size_t control, std::size_t column) const = 0;
  virtual void SetColumnText(std::size_t control, std::size_t column, const std::u16string& text) = 0;
};

// A tag "reads as a number" when, blanks around it aside, it is a decimal
// number of an id the table can have (0 to 65535).
std::optional<std::uint16_t> TagNumber(std::u16string_view tag);

void LoadFormResStrings(FormAccess& form, const StringTable& table);

}  // namespace readystep
