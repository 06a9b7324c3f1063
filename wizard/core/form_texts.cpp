/*
 * Fills a form's captions, tooltips and list-view headers from a string table. Each tag is trimmed
 * of spaces, read as a decimal id by TagNumber and looked up with LoadMulti; a tag that is no
 * number leaves the control as it is. Every setter runs inside a catch-all, so a control that
 * throws keeps its text and the rest still load.
 */
#include "form_texts.h"

namespace readystep {

std::optional<std::uint16_t> TagNumber(std::u16string_view tag) {
  while (!tag.empty() && tag.front() == u' ') tag.remove_prefix(1);
  while (!tag.empty() && tag.back() == u' ') tag.remove_suffix(1);
  // At most five digits are allowed; "99999" passes this check but fails the range check below.
  if (tag.empty() || tag.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (char16_t c : tag) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  // E.g. "70000" has five digits but is above 65535.
  if (value > UINT16_MAX) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

namespace {

// The row a tag names, or nullopt when the tag is no number or the row is missing.
std::optional<std::u16string> TextForTag(const StringTable& table, std::u16string_view tag) {
  std::optional<std::uint16_t> id = TagNumber(tag);
  if (!id) return std::nullopt;
  std::uint16_t next = *id;
  return table.LoadMulti(next);
}

template <typename Action>
void IgnoringFailures(Action&& action) {
  try {
    action();
  } catch (...) {
    // A control that cannot take the text keeps what it had.
  }
}

void LoadControl(FormAccess& form, const StringTable& table, std::size_t i) {
  if (form.Kind(i) == FormItemKind::ListView) {
    for (std::size_t c = 0; c < form.ColumnCount(i); ++c)
      IgnoringFailures([&] {
        if (auto text = TextForTag(table, form.ColumnTag(i, c))) form.SetColumnText(i, c, *text);
      });
    return;
  }
  // Caption and tooltip share the caller's guard: if SetCaption throws, the tooltip is skipped.
  if (auto text = TextForTag(table, form.Tag(i))) form.SetCaption(i, *text);
  if (auto tip = TextForTag(table, form.ToolTip(i))) form.SetToolTip(i, *tip);
}

}  // namespace

void LoadFormResStrings(FormAccess& form, const StringTable& table) {
  IgnoringFailures([&] {
    if (auto text = TextForTag(table, form.FormTag())) form.SetFormCaption(*text);
  });
  for (std::size_t i = 0; i < form.ControlCount(); ++i)
    IgnoringFailures([&] { LoadControl(form, table, i); });
}

}  // namespace readystep
