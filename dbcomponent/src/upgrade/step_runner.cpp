#include "step_runner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "classlib/database_exception.h"

#include "classlib/record_set.h"
#include "install_log.h"
#include "schemora/codes.h"
#include "upgrade_sql.h"

namespace schemora {

namespace {

thread_local bool foldUpdates = false;

// An UPDATE of every row of one table with plain values, as the fold reads it.
struct PlainUpdate {
  std::u16string table;  // as written, "vorn.T" or "T"
  std::string name;      // the table's name, lower case
  std::vector<std::string> columns;     // set, lower case
  std::vector<std::string> reads;       // columns the values read, lower case
  std::vector<std::u16string> assigns;  // "c = v" as written
};

class Scanner {
 public:
  explicit Scanner(std::u16string_view text) : text_(text) {}
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == u' ' || text_[at_] == u'\t' || text_[at_] == u'\r' ||
                                  text_[at_] == u'\n'))
      ++at_;
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }
  std::size_t At() const { return at_; }
  std::u16string_view From(std::size_t from) const { return text_.substr(from, at_ - from); }
  // A plain identifier (letters, digits, '_', not starting with a digit).
  std::optional<std::string> Identifier() {
    Blanks();
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] < 128 &&
           (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == u'_'))
      ++at_;
    if (at_ == start || std::isdigit(static_cast<unsigned char>(text_[start]))) {
      at_ = start;
      return std::nullopt;
    }
    std::string out;
    for (std::size_t i = start; i < at_; ++i)
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(text_[i])));
    return out;
  }
  bool Char(char16_t c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Keyword(const char* word) {
    std::size_t start = at_;
    std::optional<std::string> id = Identifier();
    if (id && *id == word) return true;
    at_ = start;
    return false;
  }
  // A decimal number or a quoted string ('' inside it).
  bool Literal() {
    Blanks();
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == u'\'') {
      for (++at_; at_ < text_.size(); ++at_) {
        if (text_[at_] != u'\'') continue;
        if (at_ + 1 < text_.size() && text_[at_ + 1] == u'\'') {
          ++at_;
          continue;
        }
        ++at_;
        return true;
      }
      at_ = start;
      return false;
    }
    if (at_ < text_.size() && text_[at_] == u'-') ++at_;
    std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9') ++at_;
    if (at_ == digits || (at_ < text_.size() && (std::isalpha(text_[at_] < 128 ? text_[at_] : 'x') || text_[at_] == u'.'))) {
      at_ = start;
      return false;
    }
    return true;
  }

 private:
  std::u16string_view text_;
  std::size_t at_ = 0;
};

// A table as a statement names it, "vorn.T" or "T": as written, and its
// name in lower case.
std::optional<std::pair<std::u16string, std::string>> ReadTable(Scanner& scan) {
  scan.Blanks();
  std::size_t start = scan.At();
  std::optional<std::string> name = scan.Identifier();
  if (!name) return std::nullopt;
  if (scan.Char(u'.')) {
    if (*name != "vorn") return std::nullopt;
    name = scan.Identifier();
    if (!name) return std::nullopt;
  }
  return std::make_pair(std::u16string(scan.From(start)), *name);
}

std::optional<PlainUpdate> ReadPlainUpdate(const StepRow& row) {
  if (row.kind != RowKind::Statement || row.compose || !row.sql) return std::nullopt;
  Scanner scan(row.sql);
  PlainUpdate update;
  if (!scan.Keyword("update")) return std::nullopt;
  auto table = ReadTable(scan);
  if (!table) return std::nullopt;
  update.table = std::move(table->first);
  update.name = std::move(table->second);
  if (!scan.Keyword("set")) return std::nullopt;
  do {
    scan.Blanks();
    std::size_t assignStart = scan.At();
    std::optional<std::string> column = scan.Identifier();
    if (!column || !scan.Char(u'=')) return std::nullopt;
    if (!scan.Literal()) {
      std::optional<std::string> read = scan.Identifier();
      if (!read || *read == "where" || *read == "from") return std::nullopt;
      update.reads.push_back(*read);
    }
    update.columns.push_back(*column);
    update.assigns.emplace_back(scan.From(assignStart));
  } while (scan.Char(u','));
  if (!scan.AtEnd()) return std::nullopt;
  return update;
}

// A run of consecutive updates to fold: its last row and the one UPDATE.
struct FoldRun {
  std::size_t last;
  PlainUpdate update;
};

bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether folding the updates into one can leave anything other than running
// them one by one does (see step_runner.h).
std::u16string FoldSafetyQuery(const PlainUpdate& folded) {
  std::string columns;
  for (const std::string& c : folded.columns) columns += (columns.empty() ? "'" : ", '") + c + "'";
  std::string sql =
      "SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'vorn' "
      "AND c.relname = '" + folded.name + "' AND c.relkind = 'r' "
      "AND NOT EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) "
      "AND NOT EXISTS (SELECT 1 FROM pg_rewrite r WHERE r.ev_class = c.oid) "
      "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype IN ('c', 'f') "
      "AND cardinality(k.conkey) > 1) "
      "AND NOT EXISTS (SELECT 1 FROM pg_constraint k JOIN pg_attribute a ON a.attrelid = c.oid "
      "AND a.attnum = ANY (k.confkey) WHERE k.confrelid = c.oid AND a.attname IN (" + columns + "))";
  if (!folded.reads.empty())
    sql += " AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisunique AND i.indnatts > 1)";
  return std::u16string(sql.begin(), sql.end());
}

// Item n's `UPDATE T SET c = ''` and `ALTER TABLE T RENAME c TO c2`, then
// item n+1 guarded by c2's presence with `ALTER TABLE T MODIFY c2 INTEGER`
// and `UPDATE T SET c2 = <integer>`: the emptied text column, renamed,
// re-typed (its values then NULL) and filled. On the copy this goes as one
// rewrite of the table that leaves the same column and rows.
struct RetypeFold {
  std::u16string table;         // as the update writes it
  std::string name;             // lower case
  std::string column, renamed;  // lower case
  std::u16string value;         // the final update's integer literal
};

// `ALTER TABLE T <verb> c [<word>] d`, read as (T's name, c, d), lower case.
std::optional<std::array<std::string, 3>> ReadAlter(const StepRow& row, const char* verb, const char* word) {
  if (row.kind != RowKind::Statement || row.compose || !row.sql) return std::nullopt;
  Scanner scan(row.sql);
  if (!scan.Keyword("alter") || !scan.Keyword("table")) return std::nullopt;
  auto table = ReadTable(scan);
  if (!table || !scan.Keyword(verb)) return std::nullopt;
  std::optional<std::string> column = scan.Identifier();
  if (!column || (*word && !scan.Keyword(word))) return std::nullopt;
  std::optional<std::string> second = scan.Identifier();
  if (!second || !scan.AtEnd()) return std::nullopt;
  return std::array<std::string, 3>{table->second, *column, *second};
}

// The single assignment's value, as written.
std::u16string_view AssignedValue(const PlainUpdate& update) {
  std::u16string_view assign = update.assigns[0];
  assign.remove_prefix(assign.find(u'=') + 1);
  while (!assign.empty() && assign.front() == u' ') assign.remove_prefix(1);
  return assign;
}

bool SameName(const char16_t* text, const std::string& lower) {
  std::string name;
  for (const char16_t* c = text; c && *c; ++c)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c < 128 ? *c : '?')));
  return name == lower;
}

// rows[from] starts such a pair of items (see RetypeFold).
std::optional<RetypeFold> ReadRetypeFold(std::span<const StepRow> rows, std::size_t from) {
  if (from + 5 > rows.size()) return std::nullopt;
  std::optional<PlainUpdate> empty = ReadPlainUpdate(rows[from]);
  if (!empty || empty->columns.size() != 1 || !empty->reads.empty() || AssignedValue(*empty) != u"''")
    return std::nullopt;
  auto rename = ReadAlter(rows[from + 1], "rename", "to");
  const StepRow& next = rows[from + 2];
  if (!rename || (*rename)[0] != empty->name || (*rename)[1] != empty->columns[0] ||
      next.kind != RowKind::Item || next.guard != Guard::Present || next.probe.kind != ProbeKind::Column ||
      !SameName(next.probe.first, empty->name) || !SameName(next.probe.second, (*rename)[2]))
    return std::nullopt;
  auto modify = ReadAlter(rows[from + 3], "modify", "");
  std::optional<PlainUpdate> fill = ReadPlainUpdate(rows[from + 4]);
  if (!modify || (*modify)[0] != empty->name || (*modify)[1] != (*rename)[2] || (*modify)[2] != "integer" ||
      !fill || fill->name != empty->name || fill->columns.size() != 1 || fill->columns[0] != (*rename)[2] ||
      !fill->reads.empty() || (from + 5 < rows.size() && rows[from + 5].kind != RowKind::Item))
    return std::nullopt;
  std::u16string_view value = AssignedValue(*fill);
  const std::size_t digits = value.starts_with(u'-') ? 1 : 0;
  if (value.size() <= digits || value.size() > 9) return std::nullopt;
  for (std::size_t i = digits; i < value.size(); ++i)
    if (value[i] < u'0' || value[i] > u'9') return std::nullopt;
  return RetypeFold{empty->table, empty->name, empty->columns[0], (*rename)[2], std::u16string(value)};
}

// When one rewrite leaves what the four statements leave: a plain table
// without rules or row security; the column nullable, of a character type
// (so the re-typing converts through text and '' becomes NULL), nothing but
// its default depending on it (no index, constraint, view or trigger of its
// own), no trigger of every column's update, no column of the new name yet,
// and a default that is absent or a character literal (which the new type
// refuses, so it goes). Answers the column's type; no row when not safe.
std::u16string RetypeSafetyQuery(const RetypeFold& fold) {
  std::string sql =
      "SELECT format_type(a.atttypid, a.atttypmod) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attname = '" + fold.column + "' AND a.attnum > 0 "
      "AND NOT a.attisdropped JOIN pg_type ty ON ty.oid = a.atttypid "
      "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
      "WHERE n.nspname = 'vorn' AND c.relname = '" + fold.name + "' AND c.relkind = 'r' AND NOT c.relrowsecurity "
      "AND NOT a.attnotnull AND ty.typcategory = 'S' "
      "AND (d.oid IS NULL OR pg_get_expr(d.adbin, d.adrelid) ~ ('^' || chr(39) || '([^' || chr(39) || ']|' || "
      "chr(39) || chr(39) || ')*' || chr(39) || '::(citext|text|character varying([(][0-9]+[)])?|"
      "character([(][0-9]+[)])?)$')) "
      "AND NOT EXISTS (SELECT 1 FROM pg_rewrite r WHERE r.ev_class = c.oid) "
      "AND NOT EXISTS (SELECT 1 FROM pg_attribute b WHERE b.attrelid = c.oid AND b.attname = '" + fold.renamed +
      "') AND NOT EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal "
      "AND (t.tgtype & 16) <> 0 AND t.tgattr::text = '') "
      "AND NOT EXISTS (SELECT 1 FROM pg_depend p WHERE p.refclassid = 'pg_class'::regclass AND p.refobjid = c.oid "
      "AND p.refobjsubid = a.attnum AND p.classid <> 'pg_attrdef'::regclass)";
  return std::u16string(sql.begin(), sql.end());
}

class StepRun {
 public:
  StepRun(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError, StepTrace* trace)
      : connection_(connection), message_(message), continueOnError_(continueOnError), trace_(trace),
        outerSet_(&connection), innerSet_(&connection) {}

  // Runs the item that starts at rows[at]; moves `at` past it. False when
  // the step stops (its answer is then `stopCode`).
  bool RunItem(std::span<const StepRow> rows, std::size_t& at, int number) {
    const StepRow& item = rows[at++];
    GuardOutcome outcome = Evaluate(outerSet_, item);
    int outerTrace = Trace(number, 0, outcome);
    bool holds = outcome == GuardOutcome::Holds;
    bool inInner = false, innerHolds = false;
    int innerTrace = -1;
    int innerNumber = 0;
    bool going = true;
    for (; going && at < rows.size() && rows[at].kind != RowKind::Item; ++at) {
      const StepRow& row = rows[at];
      switch (row.kind) {
        case RowKind::InnerItem: {
          innerSet_.Close();
          GuardOutcome inner = holds ? Evaluate(innerSet_, row) : GuardOutcome::NotProbed;
          inInner = true;
          innerHolds = inner == GuardOutcome::Holds;
          innerTrace = Trace(number, ++innerNumber, inner);
          break;
        }
        case RowKind::EndInner:
          innerSet_.Close();
          inInner = false;
          break;
        case RowKind::Statement:
          if (inInner ? innerHolds : holds) {
            const int traced = inInner ? innerTrace : outerTrace;
            std::optional<RetypeFold> retype;
            if (foldUpdates && !inInner && !connection_.InTransaction()) retype = ReadRetypeFold(rows, at);
            if (retype && Retyped(*retype)) {
              RecordRetyped(rows, at, traced);
              retypedAt_ = at + 3;  // the next item's re-typing and fill are done
              at += 1;
            } else if (at == retypedAt_ && !inInner) {
              RecordRetyped(rows, at, traced);
              at += 1;
            } else if (std::optional<FoldRun> fold = FoldableRun(rows, at)) {
              going = Folded(rows, at, *fold, traced);
              at = fold->last;
            } else {
              going = Statement(row, traced);
            }
          }
          break;
        case RowKind::Conflict:
          if (inInner ? innerHolds : holds) going = Conflict(row, inInner ? innerTrace : outerTrace);
          break;
        case RowKind::Item: break;
      }
    }
    CloseSets();
    return going;
  }

  void CloseSets() {
    outerSet_.Close();
    innerSet_.Close();
  }

  int LastFailure() const { return lastFailure_; }
  int StopCode() const { return stopCode_; }

 private:
  GuardOutcome Evaluate(classlib::RecordSet& set, const StepRow& row) {
    if (row.guard == Guard::Always) return GuardOutcome::Holds;
    if (!set.Open(classlib::RecordSet::useDefaultType, ProbeQuery(row.probe), classlib::RecordSet::readOnly))
      return GuardOutcome::Skipped;
    bool found = set.RecordCount() > 0;
    return found == (row.guard == Guard::Present) ? GuardOutcome::Holds : GuardOutcome::DoesNotHold;
  }

  // The index of the item's record in the trace (-1 without a trace).
  int Trace(int item, int inner, GuardOutcome outcome) {
    if (!trace_) return -1;
    trace_->items.push_back({item, inner, outcome, {}, false});
    return static_cast<int>(trace_->items.size()) - 1;
  }
  ItemTrace* Traced(int index) { return index < 0 ? nullptr : &trace_->items[static_cast<std::size_t>(index)]; }

  bool Statement(const StepRow& row, int traced) {
    std::optional<std::u16string> sql = row.compose ? row.compose() : std::u16string(row.sql);
    int rc = sql ? RunStatement(connection_, message_, *sql, row.text) : Unmade(row);
    if (ItemTrace* trace = Traced(traced)) trace->statements.push_back({sql.value_or(u""), rc});
    if (rc == 0) return true;
    lastFailure_ = rc;
    return continueOnError_ ? true : Stop(rc);
  }

  // The run of foldable updates that starts at `from`, when there is one of
  // two statements or more.
  std::optional<FoldRun> FoldableRun(std::span<const StepRow> rows, std::size_t from) {
    if (!foldUpdates || connection_.InTransaction()) return std::nullopt;
    std::optional<PlainUpdate> group = ReadPlainUpdate(rows[from]);
    if (!group) return std::nullopt;
    std::size_t last = from;
    for (std::size_t i = from + 1; i < rows.size(); ++i) {
      std::optional<PlainUpdate> next = ReadPlainUpdate(rows[i]);
      if (!next || next->name != group->name) break;
      bool independent = true;
      for (const std::string& c : next->columns) independent = independent && !Among(group->columns, c);
      for (const std::string& r : next->reads) independent = independent && !Among(group->columns, r);
      if (!independent) break;
      group->columns.insert(group->columns.end(), next->columns.begin(), next->columns.end());
      group->reads.insert(group->reads.end(), next->reads.begin(), next->reads.end());
      group->assigns.insert(group->assigns.end(), next->assigns.begin(), next->assigns.end());
      last = i;
    }
    if (last == from) return std::nullopt;
    return FoldRun{last, std::move(*group)};
  }

  // The rows from..fold.last as one UPDATE, or one by one when that is not
  // safe here or fails.
  bool Folded(std::span<const StepRow> rows, std::size_t from, const FoldRun& fold, int traced) {
    const PlainUpdate& update = fold.update;
    const std::size_t last = fold.last;
    bool done = false;
    bool safe = false;
    try {
      safe = Found(connection_, FoldSafetyQuery(update));
    } catch (const classlib::DatabaseException&) {
      // Not known to be safe: one by one.
    }
    if (safe) {
      std::u16string sql = u"UPDATE " + update.table + u" SET ";
      for (std::size_t i = 0; i < update.assigns.size(); ++i) sql += (i ? u", " : u"") + update.assigns[i];
      try {
        connection_.ExecuteSql(sql);
        done = true;
      } catch (const classlib::DatabaseException&) {
        // Rolled back whole: the statements tell their own failure below.
      }
    }
    if (!done) {
      for (std::size_t i = from; i <= last; ++i)
        if (!Statement(rows[i], traced)) return false;
      return true;
    }
    for (std::size_t i = from; i <= last; ++i) {
      message_.Write(rows[i].text);
      if (ItemTrace* trace = Traced(traced)) trace->statements.push_back({rows[i].sql, 0});
    }
    return true;
  }

  // The re-typing fold as one rewrite, in a transaction of its own; false
  // (nothing changed) when it is not known safe or fails.
  bool Retyped(const RetypeFold& fold) {
    try {
      std::vector<TextRow> type = ReadRows(connection_, RetypeSafetyQuery(fold));
      if (type.size() != 1 || type[0].empty()) return false;
      // The emptied value must pass the column's domain checks, as the update would.
      if (!Found(connection_, u"SELECT 1 WHERE CAST('' AS " + type[0][0] + u") IS NOT NULL")) return false;
    } catch (const classlib::DatabaseException&) {
      return false;
    }
    const std::u16string column(fold.column.begin(), fold.column.end());
    const std::u16string renamed(fold.renamed.begin(), fold.renamed.end());
    if (!connection_.BeginTransaction()) return false;
    try {
      connection_.ExecuteSql(u"ALTER TABLE " + fold.table + u" RENAME " + column + u" TO " + renamed);
      connection_.ExecuteSql(u"ALTER TABLE " + fold.table + u" ALTER COLUMN " + renamed + u" DROP DEFAULT, ALTER COLUMN " +
                             renamed + u" TYPE integer USING " + fold.value);
      if (connection_.Commit()) return true;
    } catch (const classlib::DatabaseException&) {
    }
    connection_.Rollback();
    return false;
  }

  // The two statements at rows[at] as run: their texts through the buffer, answer 0.
  void RecordRetyped(std::span<const StepRow> rows, std::size_t at, int traced) {
    for (std::size_t i = at; i <= at + 1; ++i) {
      message_.Write(rows[i].text);
      if (ItemTrace* trace = Traced(traced)) trace->statements.push_back({rows[i].sql, 0});
    }
  }

  // A composed statement that could not be made (its setting unreadable or malformed).
  int Unmade(const StepRow& row) {
    message_.Write(row.text);
    LogError(kDatabaseSource, std::string(row.text) + " ==> the statement cannot be made from its setting");
    return SCHEMORA_FAILED;
  }

  bool Conflict(const StepRow& row, int traced) {
    message_.Write(row.text);
    LogError(kDeleteSource, std::string(row.text));
    if (ItemTrace* trace = Traced(traced)) trace->conflict = true;
    return continueOnError_ ? true : Stop(SCHEMORA_FAILED);
  }

  bool Stop(int code) {
    CloseSets();
    connection_.Close();
    stopCode_ = code;
    return false;
  }

  classlib::OdbcConnection& connection_;
  MessageBuffer& message_;
  short continueOnError_;
  StepTrace* trace_;
  classlib::RecordSet outerSet_, innerSet_;
  int lastFailure_ = 0;
  int stopCode_ = 0;
  std::size_t retypedAt_ = 0;  // the row of a re-typing already done by a fold (0: none)
};

}  // namespace

ScopedUpdateFolding::ScopedUpdateFolding() : previous_(foldUpdates) { foldUpdates = true; }
ScopedUpdateFolding::~ScopedUpdateFolding() { foldUpdates = previous_; }

int RunStep(const StepTable& step, classlib::OdbcConnection& connection, MessageBuffer& message,
            short continueOnError, StepTrace* trace) {
  StepRun run(connection, message, continueOnError, trace);
  std::span<const StepRow> rows = step.Rows();
  std::size_t at = 0;
  for (int number = 1; at < rows.size(); ++number)
    if (!run.RunItem(rows, at, number)) return run.StopCode();
  return run.LastFailure();
}

}  // namespace schemora
