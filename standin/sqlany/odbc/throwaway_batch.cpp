#include "throwaway_batch.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "fold_safety.h"
#include "statement_rewrite_forms.h"

namespace sqlany {

namespace {

using rewrite::StatementTokens;

// ------------------------------------------------------------ the statements it reads

// `UPDATE t SET c = v, ...` of every row, each v a literal or a column.
struct PlainUpdate {
  std::string table;                 // as written
  std::string tableName;             // as PostgreSQL text
  std::vector<std::string> sets;     // the columns set, lower case
  std::vector<std::string> copied;   // those whose value is a column
  std::vector<std::string> reads;    // the columns read
  std::vector<std::string> assigns;  // "c = v" as written
};

bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A single name at k (no owner), lower case.
std::optional<std::string> PlainName(const StatementTokens& s, std::size_t k) {
  if (!s.IsName(k) || s.Punct(k + 1, ".")) return std::nullopt;
  return Lower(Unquoted(s.At(k)));
}

// The table named at k: as written, as PostgreSQL text, and the position after it.
struct TableName {
  std::string written, text;
  std::size_t end;
};
std::optional<TableName> ReadTable(const StatementTokens& s, std::size_t k) {
  std::size_t end;
  std::vector<std::string> parts = s.Name(k, &end);
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  return TableName{s.Written(k, end), rewrite::NameText(parts), end};
}

// A value at k that is a literal (number, string, binary, NULL, a negative
// number) or a column: the position after it, and the column it reads.
std::optional<std::size_t> PlainValue(const StatementTokens& s, std::size_t k, std::optional<std::string>* column) {
  if (k >= s.Count()) return std::nullopt;
  const Token& t = s.At(k);
  if (t.kind == TokenKind::Number || t.kind == TokenKind::String || t.kind == TokenKind::Hex) return k + 1;
  if (s.Punct(k, "-") && k + 1 < s.Count() && s.At(k + 1).kind == TokenKind::Number) return k + 2;
  if (s.Word(k, "NULL")) return k + 1;
  if (s.Word(k, "DEFAULT")) return std::nullopt;
  if (auto name = PlainName(s, k)) {
    *column = *name;
    return k + 1;
  }
  return std::nullopt;
}

std::optional<PlainUpdate> ReadPlainUpdate(const StatementTokens& s) {
  if (!s.Word(0, "UPDATE")) return std::nullopt;
  std::optional<TableName> table = ReadTable(s, 1);
  if (!table || !s.Word(table->end, "SET")) return std::nullopt;
  PlainUpdate update{table->written, table->text, {}, {}, {}, {}};
  for (std::size_t k = table->end + 1;; ++k) {
    std::optional<std::string> column = PlainName(s, k);
    if (!column || !s.Punct(k + 1, "=")) return std::nullopt;
    std::optional<std::string> read;
    const std::optional<std::size_t> value = PlainValue(s, k + 2, &read);
    if (!value || Among(update.sets, *column)) return std::nullopt;
    const std::size_t end = *value;
    update.sets.push_back(*column);
    if (read) {
      update.copied.push_back(*column);
      update.reads.push_back(*read);
    }
    update.assigns.push_back(s.Written(k, end));
    k = end;
    if (k == s.Count()) return update;
    if (!s.Punct(k, ",")) return std::nullopt;
  }
}

// `ALTER TABLE t <verb> c <word> d` with nothing after it: (t, c, d).
struct AlterColumn {
  std::string tableName, column, second;
};
std::optional<AlterColumn> ReadAlterColumn(const StatementTokens& s, std::string_view verb, std::string_view word) {
  if (!s.Word(0, "ALTER") || !s.Word(1, "TABLE")) return std::nullopt;
  std::optional<TableName> table = ReadTable(s, 2);
  if (!table || !s.Word(table->end, verb)) return std::nullopt;
  std::size_t k = table->end + 1;
  std::optional<std::string> column = PlainName(s, k);
  if (!column) return std::nullopt;
  if (!word.empty() && !s.Word(++k, word)) return std::nullopt;
  std::optional<std::string> second = PlainName(s, k + 1);
  if (!second || k + 2 != s.Count()) return std::nullopt;
  return AlterColumn{table->text, *column, *second};
}

// ------------------------------------------------------------ the folds

void Append(std::vector<std::string>* to, const std::vector<std::string>& from) {
  to->insert(to->end(), from.begin(), from.end());
}

// A later update neither sets nor reads what an earlier one set.
bool Independent(const PlainUpdate& earlier, const PlainUpdate& later) {
  for (const std::string& c : later.sets)
    if (Among(earlier.sets, c)) return false;
  for (const std::string& r : later.reads)
    if (Among(earlier.sets, r)) return false;
  return true;
}

std::string AssignedValue(const std::string& assign) {
  std::string value = assign.substr(assign.find('=') + 1);
  value.erase(0, value.find_first_not_of(" \t\r\n"));
  return value;
}

// An integer literal of at most nine digits, with its sign.
std::optional<std::string> IntegerValue(const std::string& assign) {
  std::string value = AssignedValue(assign);
  value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == ' ' || c == '\t'; }), value.end());
  const std::size_t digits = value.starts_with('-') ? 1 : 0;
  if (value.size() <= digits || value.size() - digits > 9) return std::nullopt;
  for (std::size_t k = digits; k < value.size(); ++k)
    if (value[k] < '0' || value[k] > '9') return std::nullopt;
  return value;
}

StatementTokens Tokens(const std::string& statement) {
  std::vector<std::vector<Token>> split = SplitStatements(Tokenize(statement));
  return StatementTokens(split.empty() ? std::vector<Token>{} : std::move(split.front()));
}

// Statements i..i+3 emptying, renaming, re-typing and filling one column.
struct Retype {
  std::string table, column, renamed, value;
  std::vector<std::string> others;  // the table as the later three name it
};
std::optional<Retype> ReadRetype(const std::vector<std::string>& statements, std::size_t i) {
  if (i + 4 > statements.size()) return std::nullopt;
  std::optional<PlainUpdate> empty = ReadPlainUpdate(Tokens(statements[i]));
  std::optional<AlterColumn> rename = ReadAlterColumn(Tokens(statements[i + 1]), "RENAME", "TO");
  std::optional<AlterColumn> modify = ReadAlterColumn(Tokens(statements[i + 2]), "MODIFY", "");
  std::optional<PlainUpdate> fill = ReadPlainUpdate(Tokens(statements[i + 3]));
  if (!empty || empty->assigns.size() != 1 || !empty->reads.empty() || !rename || !modify || !fill ||
      fill->assigns.size() != 1 || !fill->reads.empty())
    return std::nullopt;
  const std::string column = empty->sets[0], renamed = rename->second;
  std::optional<std::string> value = IntegerValue(fill->assigns[0]);
  if (AssignedValue(empty->assigns[0]) != "''" || rename->column != column || modify->column != renamed ||
      Lower(modify->second) != "integer" || fill->sets[0] != renamed || !value)
    return std::nullopt;
  return Retype{empty->tableName, column, renamed, *value, {rename->tableName, modify->tableName, fill->tableName}};
}

// The table a name stands for on the connection now ("" when none).
std::string Resolved(const std::string& tableName, const CatalogQuestion& ask) {
  return ask("SELECT pg_catalog.to_regclass(" + StringLiteral(tableName) + ")::pg_catalog.oid").value_or("");
}

// One rename and one rewrite, where the catalog clears them now.
std::optional<Fold> RetypeFold(const Retype& r, const CatalogQuestion& ask, const CatalogQuestion& askGuarded) {
  const std::string table = Resolved(r.table, ask);
  if (table.empty()) return std::nullopt;
  for (const std::string& other : r.others)
    if (other != r.table && Resolved(other, ask) != table) return std::nullopt;
  std::optional<std::string> type = ask(RetypeFoldQuery(r.table, r.column, r.renamed));
  // The emptied value passes the column's domain, as the update needs it to.
  if (!type || !askGuarded("SELECT 1 WHERE CAST('' AS " + *type + ") IS NOT NULL")) return std::nullopt;
  // Quoted, as a column may bear a reserved word's name.
  const std::string name = StatementTokens::QuotedLower(r.renamed);
  return Fold{"ALTER TABLE " + r.table + " RENAME " + StatementTokens::QuotedLower(r.column) + " TO " + name +
                  "; ALTER TABLE " + r.table + " ALTER COLUMN " + name + " DROP DEFAULT, ALTER COLUMN " + name +
                  " TYPE integer USING " + r.value,
              4};
}

// The whole-table updates from i on that fold into one: the update and
// how many statements it stands for (one when none folds). `same` tells
// whether a later update's table is the first one's.
template <typename Same>
std::pair<PlainUpdate, std::size_t> UpdateRun(const std::vector<std::string>& statements, std::size_t i, Same same) {
  PlainUpdate folded = *ReadPlainUpdate(Tokens(statements[i]));
  std::size_t end = i + 1;
  for (; end < statements.size(); ++end) {
    std::optional<PlainUpdate> update = ReadPlainUpdate(Tokens(statements[end]));
    if (!update || !Independent(folded, *update) || !same(update->tableName)) break;
    Append(&folded.sets, update->sets);
    Append(&folded.copied, update->copied);
    Append(&folded.reads, update->reads);
    Append(&folded.assigns, update->assigns);
  }
  return {folded, end - i};
}

std::optional<Fold> UpdatesFold(const std::vector<std::string>& statements, std::size_t i, const CatalogQuestion& ask) {
  const std::string first = ReadPlainUpdate(Tokens(statements[i]))->tableName;
  const std::string table = Resolved(first, ask);
  if (table.empty()) return std::nullopt;
  auto [folded, count] = UpdateRun(statements, i, [&](const std::string& name) {
    return name == first || Resolved(name, ask) == table;
  });
  if (count < 2 || !ask(UpdatesFoldQuery(folded.tableName, {folded.sets, folded.copied, folded.reads})))
    return std::nullopt;
  std::string sql = "UPDATE " + folded.table + " SET ";
  for (std::size_t a = 0; a < folded.assigns.size(); ++a) sql += (a ? ", " : "") + folded.assigns[a];
  return Fold{RewriteStatement(sql).text, count};
}

}  // namespace

std::vector<std::string> BatchStatements(std::string_view sql) {
  std::vector<std::string> statements;
  for (auto& tokens : SplitStatements(Tokenize(sql))) {
    StatementTokens statement(std::move(tokens));
    if (statement.Count() > 0) statements.push_back(statement.Written());
  }
  return statements;
}

bool IsBatch(std::string_view sql) { return BatchStatements(sql).size() > 1; }

bool MayFoldAt(const std::vector<std::string>& statements, std::size_t i) {
  if (i >= statements.size()) return false;
  if (ReadRetype(statements, i)) return true;
  return ReadPlainUpdate(Tokens(statements[i])) && i + 1 < statements.size() && UpdateRun(statements, i, [](const std::string&) { return true; }).second > 1;
}

std::optional<Fold> FoldAt(const std::vector<std::string>& statements, std::size_t i, const CatalogQuestion& ask,
                           const CatalogQuestion& askGuarded) {
  if (std::optional<Retype> retype = ReadRetype(statements, i))
    if (std::optional<Fold> fold = RetypeFold(*retype, ask, askGuarded)) return fold;
  if (!ReadPlainUpdate(Tokens(statements[i]))) return std::nullopt;
  return UpdatesFold(statements, i, ask);
}

}  // namespace sqlany
