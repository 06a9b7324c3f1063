/*
 * Rewrites a batch of SQL statement by statement. The text is tokenized and split at top-level
 * semicolons; each statement first goes through every check, which notes facts in the shared
 * result, and then goes to the first form that matches it, whose output replaces the statement's
 * text. Form names are gathered without duplicates, and when none is gathered the original text is
 * returned exactly as given. A LOAD TABLE that shares its text with other statements makes the
 * whole batch pass unchanged.
 */
#include "statement_rewrite.h"

#include <algorithm>
#include <set>

#include "statement_rewrite_forms.h"

namespace sqlany {

namespace rewrite {

// Arguments are pasted in as given, unquoted: Call("x", {"1", "2"}) gives "CALL svcompat.x(1, 2)".
std::string Call(const std::string& procedure, const std::vector<std::string>& args) {
  std::string text = "CALL svcompat." + procedure + "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
  return text + ")";
}

namespace {

std::string JoinStatements(const std::vector<std::string>& statements) {
  std::string out;
  for (const auto& s : statements) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// The table of statement forms, tried in this order.
struct StatementForm {
  const char* name;
  bool (*matches)(const StatementTokens&);
  void (*rewrite)(const StatementTokens&, FormOutput&);
};

// Only the first form that matches rewrites a statement, so a statement that an earlier entry
// matches never reaches a later one.
const StatementForm kStatementForms[] = {
    {"tsql-procedure-call", MatchTsqlCall, RewriteTsqlCall},
    {"grant-authority", MatchGrantAuthority, RewriteGrantAuthority},
    {"grant-group", MatchGrantGroup, RewriteGrantGroup},
    {"grant-membership", MatchGrantMembership, RewriteGrantMembership},
    {"grant-table", MatchGrantTable, RewriteGrantTable},
    {"revoke-authority", MatchRevokeAuthority, RewriteRevokeAuthority},
    {"revoke-group", MatchRevokeGroup, RewriteRevokeGroup},
    {"revoke-membership", MatchRevokeMembership, RewriteRevokeMembership},
    {"alter-table", MatchAlterTable, RewriteAlterTable},
    {"create-datatype", MatchCreateDatatype, RewriteCreateDatatype},
    {"create-table", MatchCreateTable, RewriteCreateTable},
    {"insert-without-into", MatchInsertWithoutInto, RewriteInsertWithoutInto},
    {"delete-without-from", MatchDeleteWithoutFrom, RewriteDeleteWithoutFrom},
    {"alter-dbspace", MatchAlterDbspace, RewriteAlterDbspace},
    {"drop-trigger", MatchDropTrigger, RewriteDropTrigger},
    {"drop-index", MatchDropIndex, RewriteDropIndex},
    {"checkpoint", MatchCheckpoint, RewriteCheckpoint},
    {"create-wide-index", MatchCreateWideIndex, RewriteCreateWideIndex},
    {"create-trigger-order", MatchCreateTriggerOrder, RewriteCreateTriggerOrder},
    {"routine-header-types", MatchRoutineHeaderTypes, RewriteRoutineHeaderTypes},
    {"load-table", MatchLoadTable, RewriteLoadTable},
};

// ------------------------------------------------------------ the checks

// INSERT [INTO] t VALUES (...)[, (...)]: a positional insert, whose value
// count the driver compares with the table's columns before it runs.
void NotePositionalInsert(const StatementTokens& s, RewrittenStatement* result) {
  if (!s.Word(0, "INSERT")) return;
  // k is the index of the table name, after an optional INTO.
  std::size_t k = s.Word(1, "INTO") ? 2 : 1;
  if (!s.IsName(k)) return;
  std::size_t end;
  PositionalInsert insert{NameText(s.Name(k, &end)), {}};
  if (!s.Word(end, "VALUES")) return;  // a column list, a SELECT, DEFAULT VALUES
  // Reads one parenthesised row after another and stops at the first row not followed by a comma:
  // "INSERT t VALUES (1, 2), (3)" gives the counts {2, 1}, taking each count from what s.Split
  // returns between the row's parentheses.
  for (std::size_t j = end + 1; s.Punct(j, "(");) {
    std::size_t close = s.Closing(j);
    insert.valueCounts.push_back(s.Split(j + 1, close).size());
    j = close + 1;
    if (!s.Punct(j, ",")) break;
    ++j;
  }
  // An insert is noted only when at least one row was read.
  if (!insert.valueCounts.empty()) result->positionalInserts.push_back(std::move(insert));
}

// COMMIT, END, ROLLBACK [TO], ABORT, SAVEPOINT, RELEASE and PREPARE
// TRANSACTION end the transaction or move in it, BEGIN and START
// TRANSACTION open one; any statement that begins so is taken for one,
// whether it is one or not.
void NoteTransactionControl(const StatementTokens& s, RewrittenStatement* result) {
  static const char* const kWords[] = {"COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE", "BEGIN"};
  for (const char* word : kWords)
    if (s.Word(0, word)) result->transactionControl = true;
  // PREPARE and START count only when TRANSACTION follows as the second word.
  if ((s.Word(0, "PREPARE") || s.Word(0, "START")) && s.Word(1, "TRANSACTION")) result->transactionControl = true;
}

// The table of checks, applied to every statement.
struct StatementCheck {
  const char* name;
  void (*note)(const StatementTokens&, RewrittenStatement*);
};

const StatementCheck kStatementChecks[] = {
    {"positional-insert", NotePositionalInsert},
    {"transaction-control", NoteTransactionControl},
};

// The character types a statement names, made before it runs.
std::string CharTypesCall(const std::set<long long>& lengths) {
  // The set yields each length once, in ascending order: {10, 20} gives "CALL
  // svcompat.sa_char_types(ARRAY[10, 20])".
  std::string list;
  for (long long n : lengths) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return "CALL svcompat.sa_char_types(ARRAY[" + list + "])";
}

std::string RewriteOne(const std::vector<Token>& tokens, RewrittenStatement* result) {
  StatementTokens s(tokens);
  // The checks run before any form, on the statement's original tokens, and whether or not a form
  // matches.
  for (const auto& check : kStatementChecks) check.note(s, result);
  for (const auto& form : kStatementForms) {
    if (!form.matches(s)) continue;
    FormOutput out{{}, result};
    form.rewrite(s, out);
    // The character-types call is placed first, so it runs before the rewritten statements.
    if (!s.CharLengths().empty()) out.statements.insert(out.statements.begin(), CharTypesCall(s.CharLengths()));
    std::vector<std::string> forms = s.Forms();
    // The matched form's name is recorded ahead of the names s.Forms reports; names already in the
    // result are not added again.
    forms.insert(forms.begin(), form.name);
    for (const auto& f : forms)
      if (std::find(result->forms.begin(), result->forms.end(), f) == result->forms.end())
        result->forms.push_back(f);
    return s.Leading() + JoinStatements(out.statements) + s.Trailing();
  }
  // With no form matched, the statement keeps its text, but any names s.Forms reports are still
  // recorded.
  std::string text = s.Whole();
  for (const auto& f : s.Forms())
    if (std::find(result->forms.begin(), result->forms.end(), f) == result->forms.end())
      result->forms.push_back(f);
  return text;
}

}  // namespace

}  // namespace rewrite

RewrittenStatement RewriteStatement(std::string_view sql) {
  RewrittenStatement result;
  std::string text;
  bool first = true;
  std::size_t statements = 0;
  for (const auto& statement : SplitStatements(Tokenize(sql))) {
    // The semicolons removed by the split are put back between statements, with nothing added
    // around them.
    if (!first) text += ";";
    first = false;
    text += rewrite::RewriteOne(statement, &result);
    // Only statements with tokens counted by Count are included, so the empty piece after a final
    // ';' does not make a batch.
    statements += rewrite::StatementTokens(statement).Count() > 0;
  }
  // Checks alone add no form names, so a statement that is only noted keeps its exact original
  // text.
  result.text = result.forms.empty() ? std::string(sql) : text;
  // The driver runs a load on its own: in a batch, the engine refuses it.
  if (result.load && statements > 1) {
    // Only transactionControl is carried over; the positional inserts and every other noted field
    // are left at their defaults.
    RewrittenStatement unchanged;
    unchanged.text = std::string(sql);
    unchanged.transactionControl = result.transactionControl;
    return unchanged;
  }
  return result;
}

std::vector<std::string> StatementFormNames() {
  std::vector<std::string> names;
  for (const auto& form : rewrite::kStatementForms) names.push_back(form.name);
  return names;
}

std::string ColumnCountQuery(const PositionalInsert& insert) {
  std::string table = StringLiteral(insert.table);
  // The table is passed as a string literal; to_regclass gives null for an unknown table, so the
  // join then yields no row, while a known table with three live columns gives one row holding 3.
  return "SELECT count(a.attnum) FROM (SELECT pg_catalog.to_regclass(" + table + ") AS rel) t "
         "JOIN pg_catalog.pg_attribute a ON a.attrelid = t.rel AND a.attnum > 0 AND NOT a.attisdropped "
         "GROUP BY t.rel";
}

}  // namespace sqlany
