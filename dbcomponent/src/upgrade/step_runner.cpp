#include "step_runner.h"

#include <algorithm>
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

std::optional<PlainUpdate> ReadPlainUpdate(const StepRow& row) {
  if (row.kind != RowKind::Statement || row.compose || !row.sql) return std::nullopt;
  Scanner scan(row.sql);
  PlainUpdate update;
  if (!scan.Keyword("update")) return std::nullopt;
  scan.Blanks();
  std::size_t tableStart = scan.At();
  std::optional<std::string> name = scan.Identifier();
  if (!name) return std::nullopt;
  if (scan.Char(u'.')) {
    if (*name != "vorn") return std::nullopt;
    name = scan.Identifier();
    if (!name) return std::nullopt;
  }
  update.table = std::u16string(scan.From(tableStart));
  update.name = *name;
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
            if (std::optional<FoldRun> fold = FoldableRun(rows, at)) {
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
