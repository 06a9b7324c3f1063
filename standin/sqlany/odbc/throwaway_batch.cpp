#include "throwaway_batch.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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
    std::optional<std::string> read;
    std::optional<std::size_t> end = column && s.Punct(k + 1, "=") ? PlainValue(s, k + 2, &read) : std::nullopt;
    if (!end || Among(update.sets, *column)) return std::nullopt;
    update.sets.push_back(*column);
    if (read) {
      update.copied.push_back(*column);
      update.reads.push_back(*read);
    }
    update.assigns.push_back(s.Written(k, *end));
    k = *end;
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

// ------------------------------------------------------------ what the catalog says

std::string TextArray(const std::vector<std::string>& names) {
  std::string out = "ARRAY[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + StringLiteral(names[i]);
  return out + "]::pg_catalog.text[]";
}

// t: the table, when it is a plain one without row security and no
//    partition; s: the given columns of it, with whether each is given a
//    column's value; d: every object the engine records as depending on the
//    table or a column of it, with how many of the given columns it reads,
//    whether it depends on the table as a whole (a whole-row reference, or
//    an expression over no single column) and whether it reads a column
//    given a column's value.
std::string Dependents(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<std::string>& copied) {
  return "WITH t AS (SELECT c.oid AS rel FROM pg_catalog.pg_class c WHERE c.oid = pg_catalog.to_regclass(" +
         StringLiteral(table) +
         ") AND c.relkind = 'r' AND NOT c.relrowsecurity AND NOT c.relforcerowsecurity AND NOT c.relispartition), "
         "s AS (SELECT a.attnum, a.attname = ANY (" + TextArray(copied) + ") AS copied "
         "FROM pg_catalog.pg_attribute a, t WHERE a.attrelid = t.rel AND a.attnum > 0 AND NOT a.attisdropped "
         "AND a.attname = ANY (" + TextArray(columns) + ")), "
         "d AS (SELECT p.classid, p.objid, pg_catalog.bool_or(p.refobjsubid = 0) AS whole, "
         "pg_catalog.count(DISTINCT s.attnum) AS sets, coalesce(pg_catalog.bool_or(s.copied), false) AS copies "
         "FROM pg_catalog.pg_depend p JOIN t ON p.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
         "AND p.refobjid = t.rel LEFT JOIN s ON s.attnum = p.refobjsubid GROUP BY p.classid, p.objid) ";
}

// Of an object of d, that it cannot see the states between the statements:
// what an update of the given columns evaluates for each row reads at most
// one of them (so it sees each row either as it was or as it ends), and
// nothing runs once a statement that the fold runs once. Every other kind
// of object is taken as one that could.
//   - the row type, extended statistics, the TOAST table, an owned sequence;
//   - an index over at most one given column and no whole row; if unique,
//     not over a column given a column's value (the order in which rows are
//     updated could then make a passing clash); if an exclusion, over none;
//   - a column's default (never read by an update of plain values), or a
//     generated column over none of them;
//   - a primary key or unique constraint as its index; a foreign key of the
//     table over at most one given column; another table's foreign key to
//     it, or an exclusion constraint, over none;
//   - a trigger of a constraint (as its constraint), a trigger that no
//     update fires, or one of an update of other columns only;
//   - a rule of another relation (a view that reads the table).
// Checks of the table, its own rules and policies are never harmless.
constexpr const char* kHarmless =
    "d.classid IN ('pg_catalog.pg_type'::pg_catalog.regclass, 'pg_catalog.pg_statistic_ext'::pg_catalog.regclass) "
    "OR (d.classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND EXISTS (SELECT 1 FROM pg_catalog.pg_class o "
    "LEFT JOIN pg_catalog.pg_index i ON i.indexrelid = o.oid WHERE o.oid = d.objid AND (o.relkind IN ('t', 'S') "
    "OR (o.relkind = 'i' AND NOT d.whole AND d.sets <= 1 AND NOT (i.indisexclusion AND d.sets > 0) "
    "AND NOT (i.indisunique AND d.copies))))) "
    "OR (d.classid = 'pg_catalog.pg_attrdef'::pg_catalog.regclass AND EXISTS (SELECT 1 FROM pg_catalog.pg_attrdef f "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = f.adrelid AND a.attnum = f.adnum WHERE f.oid = d.objid "
    "AND (a.attgenerated = '' OR (NOT d.whole AND d.sets = 0)))) "
    "OR (d.classid = 'pg_catalog.pg_constraint'::pg_catalog.regclass AND EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k, t "
    "WHERE k.oid = d.objid AND NOT d.whole AND ((k.contype IN ('p', 'u') AND k.conrelid = t.rel AND d.sets <= 1 "
    "AND NOT d.copies) OR (k.contype = 'f' AND k.conrelid = t.rel AND k.confrelid <> t.rel AND d.sets <= 1) "
    "OR (k.contype = 'f' AND k.conrelid <> t.rel AND d.sets = 0) OR (k.contype = 'x' AND d.sets = 0)))) "
    "OR (d.classid = 'pg_catalog.pg_trigger'::pg_catalog.regclass AND EXISTS (SELECT 1 FROM pg_catalog.pg_trigger g "
    "WHERE g.oid = d.objid AND ((g.tgisinternal AND g.tgconstraint <> 0) OR (g.tgtype & 16) = 0 "
    "OR (pg_catalog.array_length(g.tgattr::pg_catalog.int2[], 1) > 0 "
    "AND NOT g.tgattr::pg_catalog.int2[] && ARRAY(SELECT s.attnum FROM s))))) "
    "OR (d.classid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass AND EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite r, t "
    "WHERE r.oid = d.objid AND r.ev_class <> t.rel))";

// A row when the updates, folded, leave what they leave one by one: every
// column set and read is the table's, and no object of the table could see
// the states between them.
std::string FoldSafetyQuery(const PlainUpdate& folded) {
  std::vector<std::string> reads = folded.reads;
  std::sort(reads.begin(), reads.end());
  reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
  return Dependents(folded.tableName, folded.sets, folded.copied) +
         "SELECT 1 FROM t WHERE (SELECT pg_catalog.count(*) FROM s) = " + std::to_string(folded.sets.size()) +
         " AND (SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = t.rel AND a.attnum > 0 "
         "AND NOT a.attisdropped AND a.attname = ANY (" + TextArray(reads) + ")) = " + std::to_string(reads.size()) +
         " AND NOT EXISTS (SELECT 1 FROM d WHERE NOT (" + kHarmless + "))";
}

// The type of column c, when emptying it, renaming it d, making it an
// integer (MODIFY: its '' become NULL, a default of a character type goes,
// as none converts to an integer on assignment) and filling it leaves what
// one rename and one rewrite leave: c nullable, of a character type, read by
// nothing but its own default, no column d yet, and nothing else of the
// table could see the rows between the statements (kHarmless, c the column
// given). No row when not.
std::string RetypeSafetyQuery(const std::string& table, const std::string& column, const std::string& renamed) {
  return Dependents(table, {column}, {}) +
         "SELECT pg_catalog.format_type(a.atttypid, a.atttypmod) FROM t JOIN pg_catalog.pg_attribute a "
         "ON a.attrelid = t.rel AND a.attnum > 0 AND NOT a.attisdropped AND a.attname = " + StringLiteral(column) +
         " JOIN pg_catalog.pg_type ty ON ty.oid = a.atttypid WHERE NOT a.attnotnull AND a.attgenerated = '' "
         "AND a.attidentity = '' AND ty.typcategory = 'S' "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute b WHERE b.attrelid = t.rel AND NOT b.attisdropped "
         "AND b.attname = " + StringLiteral(renamed) + ") "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast k WHERE k.castsource IN (ty.oid, ty.typbasetype) "
         "AND k.casttarget = 'pg_catalog.int4'::pg_catalog.regtype AND k.castcontext IN ('a', 'i')) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend p WHERE p.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
         "AND p.refobjid = t.rel AND p.refobjsubid = a.attnum AND p.classid <> 'pg_catalog.pg_attrdef'::pg_catalog.regclass) "
         "AND NOT EXISTS (SELECT 1 FROM d WHERE NOT (" + std::string(kHarmless) + "))";
}

// ------------------------------------------------------------ the batch

class Batch {
 public:
  Batch(std::vector<StatementTokens> statements, const CatalogQuestion& ask)
      : statements_(std::move(statements)), ask_(ask) {}

  // Nullopt for a batch that holds a load, which the driver runs only alone.
  std::optional<std::string> Text() {
    std::string text = "SET CONSTRAINTS ALL IMMEDIATE";
    for (std::size_t i = 0; i < statements_.size();) {
      std::size_t next = i + 1;
      std::optional<std::string> piece = Retyped(i, &next);
      if (!piece) piece = Folded(i, &next);
      if (!piece) {
        RewrittenStatement statement = RewriteStatement(statements_[i].Written());
        if (statement.load) return std::nullopt;
        piece = statement.text;
      }
      text += "; " + *piece;
      i = next;
    }
    return text;
  }

 private:
  // The table a name stands for on this connection ("" when none).
  std::string Resolved(const std::string& tableName) {
    return ask_("SELECT pg_catalog.to_regclass(" + StringLiteral(tableName) + ")::pg_catalog.oid").value_or("");
  }

  // The updates from i on that fold into one, as one update of the engine.
  std::optional<std::string> Folded(std::size_t i, std::size_t* next) {
    std::optional<PlainUpdate> folded = ReadPlainUpdate(statements_[i]);
    if (!folded) return std::nullopt;
    const std::string table = Resolved(folded->tableName);
    std::size_t end = i + 1;
    for (; end < statements_.size(); ++end) {
      std::optional<PlainUpdate> update = ReadPlainUpdate(statements_[end]);
      if (!update || !Independent(*folded, *update) || table.empty() || Resolved(update->tableName) != table) break;
      Append(&folded->sets, update->sets);
      Append(&folded->copied, update->copied);
      Append(&folded->reads, update->reads);
      Append(&folded->assigns, update->assigns);
    }
    if (end == i + 1 || !ask_(FoldSafetyQuery(*folded))) return std::nullopt;
    std::string sql = "UPDATE " + folded->table + " SET ";
    for (std::size_t a = 0; a < folded->assigns.size(); ++a) sql += (a ? ", " : "") + folded->assigns[a];
    *next = end;
    return RewriteStatement(sql).text;
  }

  static void Append(std::vector<std::string>* to, const std::vector<std::string>& from) {
    to->insert(to->end(), from.begin(), from.end());
  }

  // A later update neither sets nor reads what an earlier one set.
  static bool Independent(const PlainUpdate& earlier, const PlainUpdate& later) {
    for (const std::string& c : later.sets)
      if (Among(earlier.sets, c)) return false;
    for (const std::string& r : later.reads)
      if (Among(earlier.sets, r)) return false;
    return true;
  }

  // Statements i..i+3 emptying, renaming, re-typing and filling a column,
  // as one rename and one rewrite.
  std::optional<std::string> Retyped(std::size_t i, std::size_t* next) {
    if (i + 4 > statements_.size()) return std::nullopt;
    std::optional<PlainUpdate> empty = ReadPlainUpdate(statements_[i]);
    std::optional<AlterColumn> rename = ReadAlterColumn(statements_[i + 1], "RENAME", "TO");
    std::optional<AlterColumn> modify = ReadAlterColumn(statements_[i + 2], "MODIFY", "");
    std::optional<PlainUpdate> fill = ReadPlainUpdate(statements_[i + 3]);
    if (!empty || empty->assigns.size() != 1 || !empty->reads.empty() || !rename || !modify || !fill ||
        fill->assigns.size() != 1 || !fill->reads.empty())
      return std::nullopt;
    const std::string column = empty->sets[0], renamed = rename->second;
    std::optional<std::string> value = IntegerValue(fill->assigns[0]);
    if (EmptiedValue(empty->assigns[0]) != "''" || rename->column != column || modify->column != renamed ||
        Lower(modify->second) != "integer" || fill->sets[0] != renamed || !value)
      return std::nullopt;
    const std::string table = Resolved(empty->tableName);
    if (table.empty() || Resolved(rename->tableName) != table || Resolved(modify->tableName) != table ||
        Resolved(fill->tableName) != table)
      return std::nullopt;
    std::optional<std::string> type = ask_(RetypeSafetyQuery(empty->tableName, column, renamed));
    // The emptied value passes the column's domain, as the update needs it to.
    if (!type || !ask_("SELECT 1 WHERE CAST('' AS " + *type + ") IS NOT NULL")) return std::nullopt;
    const std::string name = rewrite::NameText({renamed});
    *next = i + 4;
    return "ALTER TABLE " + empty->tableName + " RENAME " + rewrite::NameText({column}) + " TO " + name +
           "; ALTER TABLE " + empty->tableName + " ALTER COLUMN " + name + " DROP DEFAULT, ALTER COLUMN " + name +
           " TYPE integer USING " + *value;
  }

  static std::string EmptiedValue(const std::string& assign) {
    std::string value = assign.substr(assign.find('=') + 1);
    value.erase(0, value.find_first_not_of(" \t\r\n"));
    return value;
  }

  // An integer literal of at most nine digits, with its sign.
  static std::optional<std::string> IntegerValue(const std::string& assign) {
    std::string value = EmptiedValue(assign);
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == ' ' || c == '\t'; }),
                value.end());
    const std::size_t digits = value.starts_with('-') ? 1 : 0;
    if (value.size() <= digits || value.size() - digits > 9) return std::nullopt;
    for (std::size_t k = digits; k < value.size(); ++k)
      if (value[k] < '0' || value[k] > '9') return std::nullopt;
    return value;
  }

  std::vector<StatementTokens> statements_;
  const CatalogQuestion& ask_;
};

}  // namespace

namespace {

std::vector<StatementTokens> Statements(std::string_view sql) {
  std::vector<StatementTokens> statements;
  for (auto& tokens : SplitStatements(Tokenize(sql))) {
    StatementTokens statement(std::move(tokens));
    if (statement.Count() > 0) statements.push_back(std::move(statement));
  }
  return statements;
}

}  // namespace

bool IsBatch(std::string_view sql) { return Statements(sql).size() > 1; }

std::optional<std::string> ThrowAwayBatchText(std::string_view sql, const CatalogQuestion& ask) {
  std::vector<StatementTokens> statements = Statements(sql);
  if (statements.size() < 2) return std::nullopt;
  return Batch(std::move(statements), ask).Text();
}

}  // namespace sqlany
