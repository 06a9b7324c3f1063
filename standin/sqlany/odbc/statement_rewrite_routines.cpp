// Procedures and functions: the Transact-SQL call and the types of a
// routine's header.
#include "statement_rewrite_forms.h"

#include <algorithm>
#include <iterator>

namespace sqlany::rewrite {

// [EXEC[UTE]] sp_name arg, arg: the Transact-SQL call, whose double-quoted
// and bare words are strings.
bool MatchTsqlCall(const StatementTokens& s) {
  if (s.Word(0, "EXEC") || s.Word(0, "EXECUTE")) return s.IsName(1);
  return s.Count() > 0 && s.At(0).kind == TokenKind::Word && Upper(s.At(0).text).rfind("SP_", 0) == 0 &&
         !s.Punct(1, "(") && !s.Punct(1, ".");
}

namespace {

// An argument's value: a double-quoted or bare word is a string.
std::string CallValueText(const StatementTokens& s, std::size_t a, std::size_t b) {
  if (b == a + 1) {
    const Token& t = s.At(a);
    if (t.kind == TokenKind::QuotedName) return StringLiteral(Unquoted(t));
    if (t.kind == TokenKind::Word && !IsWord(t, "NULL") && !IsWord(t, "DEFAULT"))
      return StringLiteral(t.text);
  }
  return s.Text(a, b);
}

// One argument: a value, named by "@name =" (as often as written, each
// name read in turn).
std::string CallArgumentText(const StatementTokens& s, std::size_t a, std::size_t b) {
  std::string names;
  while (a + 1 < b && s.At(a).kind == TokenKind::Word && s.At(a).text[0] == '@' && s.Punct(a + 1, "=")) {
    names += s.At(a).text.substr(1) + " => ";
    a += 2;
  }
  return names + CallValueText(s, a, b);
}

}  // namespace

void RewriteTsqlCall(const StatementTokens& s, FormOutput& out) {
  std::size_t k = (s.Word(0, "EXEC") || s.Word(0, "EXECUTE")) ? 1 : 0;
  std::size_t end;
  std::vector<std::string> name = s.Name(k, &end);
  if (name.size() == 1 && name[0].rfind("sp_", 0) == 0) name.insert(name.begin(), "dbo");
  std::string args;
  for (auto [a, b] : s.Split(end, s.Count()))
    args += (args.empty() ? "" : ", ") + CallArgumentText(s, a, b);
  out.statements.push_back("CALL " + NameText(name) + "(" + args + ")");
}

namespace {

// CREATE [OR REPLACE] PROCEDURE | FUNCTION name (parameters) [RETURNS type]
// ...: the engine's types of the parameters and the result, as in a table's
// columns (HeaderTypeText); the body stays as written.
struct TypeSpan {
  std::size_t from, to;
  std::string text;
};

std::vector<TypeSpan> RoutineHeaderTypes(const StatementTokens& s) {
  std::vector<TypeSpan> spans;
  std::size_t k = 1;
  if (s.Word(k, "OR") && s.Word(k + 1, "REPLACE")) k += 2;
  if (!s.Word(0, "CREATE") || !(s.Word(k, "PROCEDURE") || s.Word(k, "FUNCTION")) || !s.IsName(k + 1)) return spans;
  std::size_t open;
  s.Name(k + 1, &open);
  if (!s.Punct(open, "(")) return spans;
  std::size_t close = s.Closing(open);
  auto add = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (auto text = HeaderTypeText(s, from, to)) spans.push_back({from, to, *text});
  };
  for (auto [a, b] : s.Split(open + 1, close)) {
    while (a < b && (s.Word(a, "IN") || s.Word(a, "OUT") || s.Word(a, "INOUT") || s.Word(a, "VARIADIC"))) ++a;
    std::size_t type = b - a > 1 ? a + 1 : a;  // "name type" or a type alone
    std::size_t end = type;
    while (end < b && !s.Word(end, "DEFAULT") && !s.Punct(end, "=")) ++end;
    add(type, end);
  }
  if (s.Word(close + 1, "RETURNS") && !s.Word(close + 2, "TABLE") && !s.Word(close + 2, "SETOF")) {
    static const char* kAfterResult[] = {"LANGUAGE", "AS",   "IMMUTABLE", "STABLE",   "VOLATILE", "STRICT",
                                         "CALLED",   "SECURITY", "SET",   "COST",     "ROWS",     "PARALLEL",
                                         "LEAKPROOF", "NOT",  "WINDOW",    "BEGIN",    "RETURN"};
    std::size_t end = close + 2;
    auto ends = [&](std::size_t j) {
      if (s.At(j).kind == TokenKind::DollarString || s.At(j).kind == TokenKind::String) return true;
      return std::any_of(std::begin(kAfterResult), std::end(kAfterResult), [&](const char* w) { return s.Word(j, w); });
    };
    while (end < s.Count() && !ends(end)) ++end;
    add(close + 2, end);
  }
  return spans;
}

}  // namespace

bool MatchRoutineHeaderTypes(const StatementTokens& s) { return !RoutineHeaderTypes(s).empty(); }

void RewriteRoutineHeaderTypes(const StatementTokens& s, FormOutput& out) {
  std::vector<TypeSpan> spans = RoutineHeaderTypes(s);
  out.statements.push_back(s.TextWith(0, s.Count(), [&](std::size_t k, std::size_t* next) -> std::optional<std::string> {
    for (const auto& span : spans)
      if (span.from == k) {
        *next = span.to;
        return span.text;
      }
    return std::nullopt;
  }));
}

}  // namespace sqlany::rewrite
