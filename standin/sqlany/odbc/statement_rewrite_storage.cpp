// The database file and its data: CHECKPOINT, ALTER DBSPACE and LOAD TABLE,
// each with what the driver does after the statement ran.
#include "statement_rewrite_forms.h"

#include <charconv>
#include <utility>

namespace sqlany::rewrite {

// ALTER DBSPACE name ADD n [PAGES | KB | MB | GB | TB]
bool MatchAlterDbspace(const StatementTokens& s) {
  return s.Word(0, "ALTER") && s.Word(1, "DBSPACE") && s.IsName(2) && s.Word(3, "ADD") &&
         4 < s.Count() && s.At(4).kind == TokenKind::Number;
}

// The amount goes to the engine as written, which refuses one beyond its
// range (-158, as for any value out of range); the file grows by it only
// when it is a whole number that fits, in bytes too.
void RewriteAlterDbspace(const StatementTokens& s, FormOutput& out) {
  std::string dbspace = Upper(Unquoted(s.At(2)));
  const std::string& written = s.At(4).text;
  std::string unit = s.Count() > 5 && s.At(5).kind == TokenKind::Word ? Upper(s.At(5).text) : "PAGES";
  if (unit == "PAGE") unit = "PAGES";
  long long amount = 0;
  auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), amount);
  bool whole = error == std::errc() && end == written.data() + written.size();
  out.statements.push_back(Call("sa_alter_dbspace", {StringLiteral(dbspace), whole ? written : "CAST(" + written + " AS bigint)",
                                                     StringLiteral(unit)}));
  if (!whole) return;
  if (dbspace == "SYSTEM") {
    static const std::pair<const char*, long long> kUnits[] = {
        {"KB", 1024LL}, {"MB", 1024LL * 1024}, {"GB", 1024LL * 1024 * 1024},
        {"TB", 1024LL * 1024 * 1024 * 1024}};
    if (unit == "PAGES") out.result->dbspacePages = amount;
    long long bytes = 0;
    for (auto [name, unitBytes] : kUnits)
      if (unit == name && !__builtin_mul_overflow(amount, unitBytes, &bytes)) out.result->dbspaceBytes = bytes;
  }
  if (dbspace == "TRANSLOG" && unit == "PAGES") out.result->translogPages = amount;
}

bool MatchCheckpoint(const StatementTokens& s) { return s.Count() == 1 && s.Word(0, "CHECKPOINT"); }
void RewriteCheckpoint(const StatementTokens&, FormOutput& out) {
  out.statements.push_back("CHECKPOINT");
  out.result->checkpoint = true;
}

namespace {

// LOAD TABLE t [(columns)] FROM 'file' [FORMAT 'ascii'] [DELIMITED BY 'c']
// [QUOTES | ESCAPES | STRIP ON|OFF] [ESCAPE CHARACTER 'c'] [WITH CHECKPOINT
// ON|OFF] [ORDER ON|OFF] [PCTFREE n]: the driver runs it (load_table.h).
// A statement with an option it does not know stays as it is, for the
// engine to refuse.
bool ParseLoadTable(const StatementTokens& s, TableLoad* load) {
  if (!(s.Word(0, "LOAD") && s.Word(1, "TABLE") && s.IsName(2))) return false;
  std::size_t k;
  load->table = NameText(s.Name(2, &k));
  if (s.Punct(k, "(")) {
    std::size_t close = s.Closing(k);
    if (close >= s.Count()) return false;
    for (auto [a, b] : s.Split(k + 1, close)) {
      if (b != a + 1 || !s.IsName(a)) return false;
      load->columns.push_back(Lower(Unquoted(s.At(a))));
    }
    k = close + 1;
  }
  auto text = [&](std::size_t at, std::string* value) {
    if (at >= s.Count() || s.At(at).kind != TokenKind::String) return false;
    *value = EngineStringValue(s.At(at).text);
    return true;
  };
  auto onOff = [&](std::size_t at, bool* value) {
    if (!s.Word(at, "ON") && !s.Word(at, "OFF")) return false;
    *value = s.Word(at, "ON");
    return true;
  };
  if (!s.Word(k, "FROM") || !text(k + 1, &load->file)) return false;
  std::string value;
  bool order = false;  // the rows keep the file's order either way
  for (k += 2; k < s.Count();) {
    if (s.Word(k, "FORMAT") && text(k + 1, &value) && Lower(value) == "ascii") {
      k += 2;
    } else if (s.Word(k, "DELIMITED") && s.Word(k + 1, "BY") && text(k + 2, &load->delimiter)) {
      k += 3;
    } else if ((s.Word(k, "QUOTES") && onOff(k + 1, &load->quotes)) ||
               (s.Word(k, "ESCAPES") && onOff(k + 1, &load->escapes)) ||
               (s.Word(k, "STRIP") && onOff(k + 1, &load->strip)) ||
               (s.Word(k, "ORDER") && onOff(k + 1, &order))) {
      k += 2;
    } else if (s.Word(k, "ESCAPE") && s.Word(k + 1, "CHARACTER") && text(k + 2, &value) &&
               value.size() == 1) {
      load->escapeCharacter = value[0];
      k += 3;
    } else if (s.Word(k, "WITH") && s.Word(k + 1, "CHECKPOINT") && onOff(k + 2, &load->checkpoint)) {
      k += 3;
    } else if (s.Word(k, "PCTFREE") && k + 1 < s.Count() && s.At(k + 1).kind == TokenKind::Number) {
      k += 2;  // no pages of ours to leave room in
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool MatchLoadTable(const StatementTokens& s) {
  TableLoad load;
  return ParseLoadTable(s, &load);
}

void RewriteLoadTable(const StatementTokens& s, FormOutput& out) {
  TableLoad load;
  ParseLoadTable(s, &load);
  std::string columns;
  for (const auto& name : load.columns) columns += (columns.empty() ? "" : ", ") + NameText({name});
  out.statements.push_back("COPY " + load.table + (columns.empty() ? "" : " (" + columns + ")") +
                           " FROM STDIN");
  out.result->checkpoint = load.checkpoint;
  out.result->load = std::move(load);
}

}  // namespace sqlany::rewrite
