// Indexes and triggers: DROP by qualified name, an index wider than the
// engine's, and a trigger's firing order.
#include "statement_rewrite_forms.h"

namespace sqlany::rewrite {

namespace {

// DROP TRIGGER [owner.][table.]name, DROP INDEX [owner.][table.]name: the
// engine finds the object by its name and the qualifiers given.
bool MatchDropQualified(const StatementTokens& s, const char* what) {
  return s.Word(0, "DROP") && s.Word(1, what) && s.IsName(2) && !s.Word(2, "IF");
}

}  // namespace

bool MatchDropTrigger(const StatementTokens& s) { return MatchDropQualified(s, "TRIGGER"); }
bool MatchDropIndex(const StatementTokens& s) { return MatchDropQualified(s, "INDEX"); }

namespace {

void RewriteDropQualified(const StatementTokens& s, FormOutput& out, const char* procedure) {
  std::size_t end;
  std::string parts;
  for (const auto& p : s.Name(2, &end)) parts += (parts.empty() ? "" : ", ") + StringLiteral(p);
  if (end < s.Count()) {  // not a form of ours ("DROP TRIGGER t ON tbl")
    out.statements.push_back(s.Text(0, s.Count()));
    return;
  }
  out.statements.push_back(Call(procedure, {"ARRAY[" + parts + "]"}));
}

}  // namespace

void RewriteDropTrigger(const StatementTokens& s, FormOutput& out) {
  RewriteDropQualified(s, out, "sa_drop_trigger");
}
void RewriteDropIndex(const StatementTokens& s, FormOutput& out) {
  RewriteDropQualified(s, out, "sa_drop_index");
}

namespace {

// CREATE [UNIQUE] INDEX name ON table (columns) over more columns than an
// index of the engine takes (32): the compatibility schema makes one index
// over a row of the columns.
constexpr std::size_t kEngineIndexColumns = 32;

struct IndexStatement {
  bool unique = false;
  std::size_t name = 0, table = 0, open = 0, close = 0;
};

bool ParseCreateIndex(const StatementTokens& s, IndexStatement* index) {
  if (!s.Word(0, "CREATE")) return false;
  index->unique = s.Word(1, "UNIQUE");
  std::size_t k = index->unique ? 2 : 1;
  if (!s.Word(k, "INDEX") || !s.IsName(k + 1)) return false;
  index->name = k + 1;
  std::size_t end;
  s.Name(index->name, &end);
  if (!s.Word(end, "ON") || !s.IsName(end + 1)) return false;
  index->table = end + 1;
  s.Name(index->table, &end);
  if (!s.Punct(end, "(")) return false;
  index->open = end;
  index->close = s.Closing(end);
  return index->close + 1 == s.Count();
}

}  // namespace

bool MatchCreateWideIndex(const StatementTokens& s) {
  IndexStatement index;
  return ParseCreateIndex(s, &index) && s.Split(index.open + 1, index.close).size() > kEngineIndexColumns;
}

void RewriteCreateWideIndex(const StatementTokens& s, FormOutput& out) {
  IndexStatement index;
  ParseCreateIndex(s, &index);
  std::size_t end;
  std::vector<std::string> name = s.Name(index.name, &end);
  std::string table = NameText(s.Name(index.table, &end));
  std::string columns;
  for (auto [a, b] : s.Split(index.open + 1, index.close)) {
    bool descending = b > a + 1 && s.Word(b - 1, "DESC");
    if (b > a + 1 && (s.Word(b - 1, "ASC") || descending)) --b;
    columns += (columns.empty() ? "" : ", ") + StringLiteral(Lower(Unquoted(s.At(a))) + (descending ? " desc" : ""));
  }
  out.statements.push_back(Call("sa_create_wide_index", {StringLiteral(name.back()), StringLiteral(table),
                                                         index.unique ? "true" : "false",
                                                         "ARRAY[" + columns + "]"}));
}

namespace {

// CREATE TRIGGER name time events ORDER n ON table ...: the triggers of one
// table, time and event fire in their order (the compatibility schema names
// the trigger so that PostgreSQL's name order is that order). The statement
// goes to it without its ORDER clause, its name a placeholder.
struct OrderedTrigger {
  std::size_t nameEnd = 0, order = 0, on = 0;
};

bool ParseOrderedTrigger(const StatementTokens& s, OrderedTrigger* trigger) {
  if (!s.Word(0, "CREATE") || !s.Word(1, "TRIGGER") || !s.IsName(2)) return false;
  s.Name(2, &trigger->nameEnd);
  std::size_t k = trigger->nameEnd;
  while (k < s.Count() && !s.Word(k, "ON")) {
    if (s.Word(k, "ORDER") && k + 1 < s.Count() && s.At(k + 1).kind == TokenKind::Number) trigger->order = k;
    ++k;
  }
  trigger->on = k;
  return trigger->order != 0 && s.IsName(k + 1);
}

}  // namespace

bool MatchCreateTriggerOrder(const StatementTokens& s) {
  OrderedTrigger trigger;
  return ParseOrderedTrigger(s, &trigger);
}

void RewriteCreateTriggerOrder(const StatementTokens& s, FormOutput& out) {
  OrderedTrigger t;
  ParseOrderedTrigger(s, &t);
  std::size_t end;
  std::string name = s.Name(2, &end).back();
  std::string table = NameText(s.Name(t.on + 1, &end));
  auto formatText = [](const std::string& text) {  // as format() takes it: % doubled
    std::string out;
    for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
  };
  std::string statement = std::string("CREATE TRIGGER %I ") + formatText(s.Text(t.nameEnd, t.order)) + " " +
                          formatText(s.Text(t.order + 2, s.Count()));
  out.statements.push_back(Call("sa_create_ordered_trigger", {StringLiteral(table), StringLiteral(name),
                                                              s.At(t.order + 1).text, StringLiteral(statement)}));
}

}  // namespace sqlany::rewrite
