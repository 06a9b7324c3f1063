#include "integrity_check.h"

namespace sqlany::tools {
namespace {

constexpr const char* kUserRelations =
    "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'";

std::string Text(const Row& row, size_t i) { return row.size() > i && row[i] ? *row[i] : ""; }

// One finding per query that answers a non-zero count (or fails).
void Count(AdminSession& session, const std::string& sql, const std::string& what,
           std::vector<std::string>* findings) {
  std::vector<Row> rows;
  std::string error;
  if (!session.Query(sql, {}, &rows, &error))
    findings->push_back(what + ": " + error);
  else if (!rows.empty() && Text(rows[0], 0) != "0")
    findings->push_back(what + ": " + Text(rows[0], 0) + " row(s) in error");
}

void CheckTables(AdminSession& session, std::vector<std::string>* findings) {
  std::vector<Row> rows;
  std::string error;
  if (!session.Query(std::string("SELECT c.oid::regclass::text FROM pg_class c JOIN pg_namespace n ON "
                                 "n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') AND ") +
                         kUserRelations + " ORDER BY 1",
                     {}, &rows, &error)) {
    findings->push_back("Tables cannot be listed: " + error);
    return;
  }
  for (const auto& row : rows) {
    std::vector<Row> ignored;
    if (!session.Query("SELECT count(*) FROM " + Text(row, 0), {}, &ignored, &error))
      findings->push_back("Table " + Text(row, 0) + " cannot be read: " + error);
  }
}

void CheckIndexes(AdminSession& session, std::vector<std::string>* findings) {
  std::string error;
  if (!session.Exec("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public", &error)) {
    findings->push_back("Indexes cannot be checked: " + error);
    return;
  }
  std::vector<Row> rows;
  session.Query(std::string("SELECT i.indexrelid::regclass::text, i.indexrelid::text FROM pg_index i "
                            "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_am a ON a.oid = c.relam "
                            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE a.amname = 'btree' "
                            "AND c.relpersistence <> 't' AND i.indisvalid AND ") +
                    kUserRelations + " ORDER BY 1",
                {}, &rows, &error);
  for (const auto& row : rows) {
    std::vector<Row> ignored;
    if (!session.Query("SELECT public.bt_index_check($1::oid, true)", {Text(row, 1)}, &ignored, &error))
      findings->push_back("Index " + Text(row, 0) + " is damaged: " + error);
  }
}

void CheckForeignKeys(AdminSession& session, std::vector<std::string>* findings) {
  std::vector<Row> rows;
  std::string error;
  // Per key: its name, the two tables, and the columns as "t.a,t.b" / "p.a,p.b".
  const char* sql =
      "SELECT k.conname, k.conrelid::regclass::text, k.confrelid::regclass::text, "
      " (SELECT string_agg('t.' || quote_ident(a.attname), ',' ORDER BY x.i) FROM "
      "  unnest(k.conkey) WITH ORDINALITY x(n, i) JOIN pg_attribute a ON a.attrelid = k.conrelid "
      "  AND a.attnum = x.n), "
      " (SELECT string_agg('p.' || quote_ident(a.attname), ',' ORDER BY x.i) FROM "
      "  unnest(k.confkey) WITH ORDINALITY x(n, i) JOIN pg_attribute a ON a.attrelid = k.confrelid "
      "  AND a.attnum = x.n) "
      "FROM pg_constraint k JOIN pg_namespace n ON n.oid = k.connamespace "
      "WHERE k.contype = 'f' ORDER BY 2, 1";
  if (!session.Query(sql, {}, &rows, &error)) {
    findings->push_back("Foreign keys cannot be listed: " + error);
    return;
  }
  for (const auto& r : rows) {
    std::string child = Text(r, 3), parent = Text(r, 4);
    Count(session,
          "SELECT count(*) FROM " + Text(r, 1) + " t WHERE ROW(" + child + ") IS NOT NULL AND NOT EXISTS "
          "(SELECT 1 FROM " + Text(r, 2) + " p WHERE ROW(" + parent + ") = ROW(" + child + "))",
          "Foreign key " + Text(r, 0) + " of table " + Text(r, 1) + " has no primary row in " + Text(r, 2),
          findings);
  }
}

void CheckConstraints(AdminSession& session, std::vector<std::string>* findings) {
  std::vector<Row> rows;
  std::string error;
  if (!session.Query(std::string("SELECT k.conname, k.conrelid::regclass::text, "
                                 "pg_get_expr(k.conbin, k.conrelid) FROM pg_constraint k JOIN pg_class c "
                                 "ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE k.contype = 'c' AND ") +
                         kUserRelations + " ORDER BY 2, 1",
                     {}, &rows, &error)) {
    findings->push_back("Check constraints cannot be listed: " + error);
    return;
  }
  for (const auto& r : rows)
    Count(session, "SELECT count(*) FROM " + Text(r, 1) + " WHERE NOT (" + Text(r, 2) + ")",
          "Check constraint " + Text(r, 0) + " of table " + Text(r, 1) + " does not hold", findings);
}

}  // namespace

bool CheckIntegrity(AdminSession& session, std::vector<std::string>* findings, std::string* error) {
  CheckIndexes(session, findings);
  // From here on read only: nothing the check runs may change the data.
  if (!session.Exec("SET default_transaction_read_only = on", error)) return false;
  CheckTables(session, findings);
  CheckForeignKeys(session, findings);
  CheckConstraints(session, findings);
  return true;
}

}  // namespace sqlany::tools
