#include "trial_batches.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "sql_words.h"

namespace schemora {

namespace {

thread_local bool batching = false;

bool IsIdentifier(std::u16string_view word) {
  return !word.empty() && !(word[0] >= u'0' && word[0] <= u'9') &&
         std::all_of(word.begin(), word.end(), [](char16_t c) {
           return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
         });
}

constexpr std::array<std::u16string_view, 9> kChanges = {u"UPDATE", u"INSERT", u"DELETE", u"ALTER",  u"CREATE",
                                                         u"DROP",   u"GRANT",  u"REVOKE", u"COMMENT"};

// A text that stays the same statement when joined to others by semicolons.
bool StaysWhole(std::u16string_view sql) {
  for (std::u16string_view mark : {u";", u"$", u"--", u"/*", u"//"})
    if (sql.find(mark) != std::u16string_view::npos) return false;
  auto count = [&](char16_t c) { return std::count(sql.begin(), sql.end(), c); };
  return count(u'\'') % 2 == 0 && count(u'"') % 2 == 0 && count(u'[') == count(u']') && count(u'(') == count(u')');
}

bool Batchable(const StepRow& row) {
  if (row.kind != RowKind::Statement || row.compose || !row.sql || !StaysWhole(row.sql)) return false;
  std::vector<std::u16string_view> words = SqlWords(row.sql);
  if (words.empty() ||
      std::none_of(kChanges.begin(), kChanges.end(), [&](std::u16string_view w) { return SameWord(w, words[0]); }))
    return false;
  return std::none_of(words.begin(), words.end(),
                      [](std::u16string_view w) { return SameWord(w, u"TEMPORARY") || SameWord(w, u"TEMP"); });
}

// `ALTER TABLE [owner.]T RENAME c TO d`, as (T, d).
std::optional<std::array<std::u16string_view, 2>> ColumnRename(const StepRow& row) {
  std::vector<std::u16string_view> w = SqlWords(row.sql);
  if (w.size() != 7 || !SameWord(w[0], u"ALTER") || !SameWord(w[1], u"TABLE") || !SameWord(w[3], u"RENAME") ||
      !SameWord(w[5], u"TO") || !IsIdentifier(w[4]) || !IsIdentifier(w[6]))
    return std::nullopt;
  std::u16string_view table = w[2].substr(w[2].find(u'.') == std::u16string_view::npos ? 0 : w[2].find(u'.') + 1);
  if (!IsIdentifier(table)) return std::nullopt;
  return std::array<std::u16string_view, 2>{table, w[6]};
}

// The end of the run of batchable statements from `from`.
std::size_t RunEnd(std::span<const StepRow> rows, std::size_t from) {
  std::size_t end = from;
  while (end < rows.size() && Batchable(rows[end])) ++end;
  return end;
}

}  // namespace

ScopedTrialBatches::ScopedTrialBatches() : previous_(batching) { batching = true; }
ScopedTrialBatches::~ScopedTrialBatches() { batching = previous_; }

bool TrialBatchesOn() { return batching; }

std::optional<TrialBatch> TrialBatchAt(std::span<const StepRow> rows, std::size_t from) {
  TrialBatch batch;
  std::size_t end = RunEnd(rows, from);
  for (std::size_t i = from; i < end; ++i) batch.statements.push_back(i);
  // The next item's guard is the rename's column: it holds once the batch ran.
  if (end > from && end < rows.size() && rows[end].kind == RowKind::Item && rows[end].guard == Guard::Present &&
      rows[end].probe.kind == ProbeKind::Column) {
    std::optional<std::array<std::u16string_view, 2>> rename = ColumnRename(rows[end - 1]);
    const std::size_t next = RunEnd(rows, end + 1);
    if (rename && SameWord((*rename)[0], rows[end].probe.first) && SameWord((*rename)[1], rows[end].probe.second) &&
        next > end + 1 && (next == rows.size() || rows[next].kind == RowKind::Item))
      for (std::size_t i = end + 1; i < next; ++i) batch.statements.push_back(i);
  }
  if (batch.statements.size() < 2) return std::nullopt;
  for (std::size_t i : batch.statements) batch.text += (batch.text.empty() ? u"" : u";\n") + std::u16string(rows[i].sql);
  return batch;
}

}  // namespace schemora
