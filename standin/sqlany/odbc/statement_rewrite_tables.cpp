// Tables: CREATE TABLE, ALTER TABLE with its clauses, and INSERT and DELETE
// without their optional INTO and FROM.
#include "statement_rewrite_forms.h"

namespace sqlany::rewrite {

// ALTER TABLE t clause, clause: ADD, MODIFY, DELETE / DROP (a column, a
// foreign key by role, the primary key), RENAME.
bool MatchAlterTable(const StatementTokens& s) {
  return s.Word(0, "ALTER") && s.Word(1, "TABLE") && s.IsName(2);
}

// Consecutive clauses that PostgreSQL can take together are gathered into one ALTER TABLE
// statement. A type change, dropping the primary key and renames each become a statement of their
// own. The statements keep the clauses' source order.
void RewriteAlterTable(const StatementTokens& s, FormOutput& out) {
  std::size_t k;
  std::string table = NameText(s.Name(2, &k));
  std::vector<std::string> pending;
  // Joins the gathered clauses with ", " after "ALTER TABLE t". A single empty entry yields plain
  // "ALTER TABLE t".
  auto flush = [&] {
    if (pending.empty()) return;
    std::string clauses;
    for (const auto& c : pending) clauses += (clauses.empty() ? "" : ", ") + c;
    out.statements.push_back("ALTER TABLE " + table + (clauses.empty() ? "" : " " + clauses));
    pending.clear();
  };
  // Flushes first, so "ADD x int, RENAME y TO z" gives the ADD statement before the rename.
  auto alone = [&](const std::string& statement) {
    flush();
    out.statements.push_back(statement);
  };
  // A first clause with no verb counts as ADD.
  std::string lastVerb = "ADD";
  auto clauses = s.Split(k, s.Count());
  for (auto [a, b] : clauses) {
    std::string verb = s.At(a).kind == TokenKind::Word ? Upper(s.At(a).text) : "";
    if (verb == "ADD" || verb == "MODIFY" || verb == "DELETE" || verb == "DROP" ||
        verb == "RENAME" || verb == "ALTER" || verb == "REPLICATE") {
      lastVerb = verb;
      ++a;
    } else {
      verb = lastVerb;  // "ADD a int, b int": the list goes on
    }
    // Reaching here means the clause held only its verb, and s.Text(a - 1, b) is that verb alone.
    // REPLICATE is dropped either way.
    if (a >= b && verb != "REPLICATE") {
      pending.push_back(s.Text(a - 1, b));  // a verb without what it acts on: let the engine say so
      continue;
    }
    if (verb == "ADD") {
      if (s.Word(a, "COLUMN")) ++a;
      pending.push_back("ADD " + (IsTableConstraint(s, a) ? TableConstraintText(s, a, b)
                                                         : ColumnDefinitionText(s, a, b)));
    } else if (verb == "MODIFY") {
      s.Note("alter-table-modify");
      // Example: "MODIFY c varchar(10) NOT NULL" gives a separate sa_modify_column call for table
      // t, column c and the type text, then "ALTER COLUMN c SET NOT NULL" in the gathered
      // statement.
      std::string column = NameText({Lower(Unquoted(s.At(a)))});
      // The type stops at the first constraint word outside parentheses; typeTo == a + 1 means no
      // type was written.
      std::size_t typeTo = TypeEnd(s, a + 1, b);
      if (a + 1 < typeTo)
        alone(Call("sa_modify_column", {StringLiteral(table), StringLiteral(Lower(Unquoted(s.At(a)))),
                                        StringLiteral(TypeText(s, a + 1, typeTo))}));
      for (std::size_t j = typeTo; j < b;) {
        if (s.Word(j, "NOT") && s.Word(j + 1, "NULL")) {
          pending.push_back("ALTER COLUMN " + column + " SET NOT NULL");
          j += 2;
        } else if (s.Word(j, "NULL")) {
          pending.push_back("ALTER COLUMN " + column + " DROP NOT NULL");
          j += 1;
        } else if (s.Word(j, "DEFAULT")) {
          // The default runs until NOT, CHECK or NULL at depth 0. A NULL directly after DEFAULT is
          // the value itself, which is why e > j + 1 is checked.
          std::size_t e = j + 1;
          int depth = 0;
          while (e < b && !(depth == 0 && (s.Word(e, "NOT") || s.Word(e, "CHECK") ||
                                           (s.Word(e, "NULL") && e > j + 1)))) {
            if (s.Punct(e, "(")) ++depth;
            if (s.Punct(e, ")")) --depth;
            ++e;
          }
          // Exactly "DEFAULT NULL" (e == j + 2) drops the default instead of setting NULL.
          if (e == j + 2 && s.Word(j + 1, "NULL"))
            pending.push_back("ALTER COLUMN " + column + " DROP DEFAULT");
          else
            pending.push_back("ALTER COLUMN " + column + " SET DEFAULT " + ColumnRestText(s, j + 1, e));
          j = e;
        } else if (s.Word(j, "CHECK")) {
          // A CHECK takes the rest of the clause and becomes an added table constraint.
          pending.push_back("ADD " + s.Text(j, b));
          j = b;
        } else {
          pending.push_back(s.Text(j, b));  // let the engine say what it is
          j = b;
        }
      }
    } else if (verb == "DELETE" || verb == "DROP") {
      if (verb == "DELETE") s.Note("alter-table-delete");
      // The primary key is dropped by a function call in its own statement, since the call takes
      // only the table.
      if (s.Word(a, "PRIMARY") && s.Word(a + 1, "KEY")) {
        s.Note("alter-table-drop-primary-key");
        alone(Call("sa_drop_primary_key", {StringLiteral(table)}));
      } else if (s.Word(a, "FOREIGN") && s.Word(a + 1, "KEY")) {
        std::size_t e;
        // The foreign key's role name is its constraint name; tokens after the name are not
        // carried over.
        pending.push_back("DROP CONSTRAINT " + NameText(s.Name(a + 2, &e)));
      } else if (s.Word(a, "CONSTRAINT") || s.Word(a, "COLUMN")) {
        pending.push_back("DROP " + s.Text(a, b));
      } else {
        // A bare name after DROP or DELETE is taken as a column.
        pending.push_back("DROP COLUMN " + s.Text(a, b));
      }
    } else if (verb == "RENAME") {
      s.Note("alter-table-rename");
      // Three shapes: COLUMN, CONSTRAINT or TO pass through; "a TO b" renames column a; a lone new
      // name renames the table.
      if (s.Word(a, "COLUMN") || s.Word(a, "CONSTRAINT") || s.Word(a, "TO"))
        alone("ALTER TABLE " + table + " RENAME " + s.Text(a, b));
      else if (s.Word(a + 1, "TO"))
        alone("ALTER TABLE " + table + " RENAME COLUMN " + s.Text(a, b));
      else
        alone("ALTER TABLE " + table + " RENAME TO " + s.Text(a, b));
    } else if (verb == "REPLICATE") {
      // Replication does not exist here.
    } else {
      // The ALTER verb's clause is passed through with its text.
      pending.push_back("ALTER " + s.Text(a, b));
    }
  }
  // "ALTER TABLE t" and nothing more: as written, for the engine to refuse.
  if (clauses.empty()) pending.push_back("");
  flush();
}

// CREATE TABLE t (columns and constraints) [IN dbspace]
bool MatchCreateTable(const StatementTokens& s) {
  // Optional GLOBAL or LOCAL, then optional TEMPORARY, may stand between CREATE and TABLE.
  std::size_t k = 1;
  if (s.Word(k, "GLOBAL") || s.Word(k, "LOCAL")) ++k;
  if (s.Word(k, "TEMPORARY")) ++k;
  return s.Word(0, "CREATE") && s.Word(k, "TABLE");
}

void RewriteCreateTable(const StatementTokens& s, FormOutput& out) {
  // The scan relies on MatchCreateTable having found TABLE.
  std::size_t k = 1;
  while (!s.Word(k, "TABLE")) ++k;
  std::size_t end;
  std::vector<std::string> name = s.Name(k + 1, &end);
  // Any other shape is passed through as written.
  if (name.empty() || !s.Punct(end, "(")) {
    out.statements.push_back(s.Text(0, s.Count()));
    return;
  }
  std::size_t close = s.Closing(end);
  std::string elements;
  for (auto [a, b] : s.Split(end + 1, close)) {
    std::string element = IsTableConstraint(s, a) ? TableConstraintText(s, a, b)
                                                   : ColumnDefinitionText(s, a, b);
    elements += (elements.empty() ? "" : ", ") + element;
  }
  // Keeps the CREATE … TABLE words exactly as written, temporary words included.
  std::string text = s.Text(0, k + 1) + " " + NameText(name) + " (" + elements + ")";
  std::size_t rest = close + 1;
  // "IN dbspace" is dropped; anything after it is still appended.
  if (s.Word(rest, "IN") && s.IsName(rest + 1)) {
    s.Note("create-table-dbspace");
    rest += 2;
  }
  if (rest < s.Count()) text.append(" ").append(s.Text(rest, s.Count()));
  out.statements.push_back(text);
}

// insert T values(...): INTO is optional in SQL Anywhere.
bool MatchInsertWithoutInto(const StatementTokens& s) {
  // "insert T values (1)" becomes "insert INTO T values (1)", with the first word's case kept.
  return s.Word(0, "INSERT") && s.IsName(1) && !s.Word(1, "INTO");
}
void RewriteInsertWithoutInto(const StatementTokens& s, FormOutput& out) {
  out.statements.push_back(s.Text(0, 1) + " INTO " + s.Text(1, s.Count()));
}

// DELETE T WHERE ...: FROM is optional too.
bool MatchDeleteWithoutFrom(const StatementTokens& s) {
  // "DELETE T WHERE x = 1" becomes "DELETE FROM T WHERE x = 1".
  return s.Word(0, "DELETE") && s.IsName(1) && !s.Word(1, "FROM");
}
void RewriteDeleteWithoutFrom(const StatementTokens& s, FormOutput& out) {
  out.statements.push_back(s.Text(0, 1) + " FROM " + s.Text(1, s.Count()));
}

}  // namespace sqlany::rewrite
