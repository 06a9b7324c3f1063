#include "integrity_check.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "win/fault.h"

namespace sqlany::tools {
namespace {

constexpr const char* kUserRelations =
    "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'";

// Lines kept of one table range's damage; the rest are counted.
constexpr std::size_t kDamageLines = 10;

std::string Text(const Row& row, size_t i) { return row.size() > i && row[i] ? *row[i] : ""; }
long long Number(const Row& row, size_t i) { return std::atoll(Text(row, i).c_str()); }

// One piece of the check, run on whichever connection is free: its
// findings go to its own slot, so that the report keeps the listing order.
struct CheckTask {
  enum Kind { Index, Heap, ForeignKey, Constraint } kind;
  std::string name;       // what the finding names
  std::string object;     // oid of the index or table, or the SQL of a count
  long long first = 0;    // heap: the range's first block
  long long last = -1;    //   and its last (-1: to the end)
  long long cost = 0;     // blocks it reads, to start the longest first
  bool verify = true;     // heap: its pages checked before its rows are read
  std::string values{};   // heap: an expression that reads every value of a row t
};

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

void CheckIndex(AdminSession& session, const CheckTask& u, std::vector<std::string>* findings) {
  std::vector<Row> ignored;
  std::string error;
  // With heapallindexed: every row of the table must have its entry.
  if (!session.Query("SELECT public.bt_index_check($1::oid, true)", {u.object}, &ignored, &error))
    findings->push_back("Index " + u.name + " is damaged: " + error);
}

std::string RangeText(const CheckTask& u) {
  if (u.first == 0 && u.last < 0) return "";
  return " (blocks " + std::to_string(u.first) + " to " +
         (u.last < 0 ? std::string("the end") : std::to_string(u.last)) + ")";
}

// The pages and tuples of a range (verify_heapam, which reads damaged data
// without trusting it, TOAST included), then, when they are sound, every
// value of every row of the range read whole: fetched from TOAST,
// decompressed and decoded.
void CheckHeap(AdminSession& session, const CheckTask& u, std::vector<std::string>* findings) {
  const std::string first = std::to_string(u.first);
  const std::vector<std::string> params = {u.object, first};
  const std::string last = u.last < 0 ? "NULL" : std::to_string(u.last);
  std::vector<Row> rows;
  std::string error;
  // The table may have shrunk or grown since it was listed.
  if (u.verify && !session.Query("SELECT v.blkno, v.offnum, v.attnum, v.msg FROM "
                     "(SELECT pg_relation_size($1::oid) / current_setting('block_size')::bigint AS n) s, "
                     "LATERAL public.verify_heapam($1::oid::regclass, on_error_stop => false, "
                     "check_toast => true, skip => 'none', startblock => $2::bigint, "
                     "endblock => LEAST(" + last + "::bigint, s.n - 1)) v WHERE $2::bigint < s.n",
                     params, &rows, &error)) {
    findings->push_back("Table " + u.name + " cannot be checked" + RangeText(u) + ": " + error);
    return;
  }
  for (std::size_t i = 0; i < rows.size() && i < kDamageLines; ++i) {
    const Row& r = rows[i];
    std::string where = "block " + Text(r, 0);
    if (r.size() > 1 && r[1]) where += ", item " + Text(r, 1);
    if (r.size() > 2 && r[2]) where += ", column " + Text(r, 2);
    findings->push_back("Table " + u.name + " is damaged at " + where + ": " + Text(r, 3));
  }
  if (rows.size() > kDamageLines)
    findings->push_back("Table " + u.name + ": " + std::to_string(rows.size() - kDamageLines) +
                        " more damaged item(s)" + RangeText(u));
  if (!rows.empty() || u.values.empty()) return;
  std::string range = " WHERE true";
  if (u.first > 0) range += " AND t.ctid >= '(" + first + ",0)'::tid";
  if (u.last >= 0) range += " AND t.ctid < '(" + std::to_string(u.last + 1) + ",0)'::tid";
  std::vector<Row> ignored;
  if (!session.Query("SELECT sum(" + u.values + ") FROM ONLY " + u.name + " t" + range, {}, &ignored, &error))
    findings->push_back("Table " + u.name + " cannot be read" + RangeText(u) + ": " + error);
}

void RunTask(AdminSession& session, const CheckTask& u, std::vector<std::string>* findings) {
  switch (u.kind) {
    case CheckTask::Index: return CheckIndex(session, u, findings);
    case CheckTask::Heap: return CheckHeap(session, u, findings);
    case CheckTask::ForeignKey:
    case CheckTask::Constraint: return Count(session, u.object, u.name, findings);
  }
}

// ------------------------------------------------------------ the lists

// Each lister adds its tasks, or a finding when its list cannot be made.
bool Listed(AdminSession& session, const std::string& sql, const char* what, const char* fault,
            std::vector<Row>* rows, std::vector<std::string>* findings) {
  std::string error;
  if (auto code = win::fault::Check(fault))
    error = "listing failed (fault " + std::to_string(*code) + ")";
  else if (session.Query(sql, {}, rows, &error))
    return true;
  findings->push_back(std::string(what) + " cannot be listed: " + error);
  return false;
}

// False when amcheck is missing: then neither indexes nor pages can be checked.
bool ListIndexes(AdminSession& session, std::vector<CheckTask>* tasks, std::vector<std::string>* findings) {
  std::string error;
  if (!session.Exec("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public", &error)) {
    findings->push_back("Indexes and pages cannot be checked: " + error);
    return false;
  }
  std::vector<Row> rows;
  if (!Listed(session,
              std::string("SELECT i.indexrelid::regclass::text, i.indexrelid::text, "
                          "pg_relation_size(i.indrelid) / current_setting('block_size')::bigint "
                          "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                          "JOIN pg_am a ON a.oid = c.relam JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE a.amname = 'btree' AND c.relpersistence <> 't' AND i.indisvalid AND ") +
                  kUserRelations + " ORDER BY 1",
              "Indexes", "IndexListing", &rows, findings))
    return true;
  for (const auto& r : rows) tasks->push_back({CheckTask::Index, Text(r, 0), Text(r, 1), 0, -1, Number(r, 2)});
  return true;
}

// Tables larger than a slice are read in ranges, so that several
// connections share them.
// The values to read of a row t: those of variable length (the others are
// whole in the tuple, which verify_heapam checked). Character data is
// counted in characters, which takes the whole value, decompressed; any
// other type goes through its output function.
constexpr const char* kReadValues =
    "(SELECT string_agg(format(CASE WHEN ty.typcategory = 'S' THEN 'coalesce(length(t.%I::text), 0)' "
    "ELSE 'coalesce(octet_length(t.%I::text), 0)' END, a.attname), ' + ' ORDER BY a.attnum) "
    "FROM pg_attribute a JOIN pg_type ty ON ty.oid = a.atttypid WHERE a.attrelid = c.oid "
    "AND a.attnum > 0 AND NOT a.attisdropped AND ty.typlen = -1)";

void ListTables(AdminSession& session, bool verify, long long slice, std::vector<CheckTask>* tasks,
                std::vector<std::string>* findings) {
  std::vector<Row> rows;
  if (!Listed(session,
              std::string("SELECT c.oid::regclass::text, c.oid::text, "
                          "pg_relation_size(c.oid) / current_setting('block_size')::bigint, ") +
                  kReadValues +
                  " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                  "WHERE c.relkind IN ('r', 'm') AND c.relpersistence <> 't' AND " +
                  kUserRelations + " ORDER BY 1",
              "Tables", "TableListing", &rows, findings))
    return;
  for (const auto& r : rows) {
    long long blocks = Number(r, 2);
    for (long long first = 0; first == 0 || first < blocks; first += slice) {
      long long last = first + slice < blocks ? first + slice - 1 : -1;
      tasks->push_back({CheckTask::Heap, Text(r, 0), Text(r, 1), first, last,
                        2 * (last < 0 ? std::max(blocks - first, 0LL) : slice), verify, Text(r, 3)});
      if (last < 0) break;
    }
  }
}

void ListForeignKeys(AdminSession& session, std::vector<CheckTask>* tasks, std::vector<std::string>* findings) {
  std::vector<Row> rows;
  // Per key: its name, the two tables, the columns as "t.a,t.b" / "p.a,p.b".
  const char* sql =
      "SELECT k.conname, k.conrelid::regclass::text, k.confrelid::regclass::text, "
      " (SELECT string_agg('t.' || quote_ident(a.attname), ',' ORDER BY x.i) FROM "
      "  unnest(k.conkey) WITH ORDINALITY x(n, i) JOIN pg_attribute a ON a.attrelid = k.conrelid "
      "  AND a.attnum = x.n), "
      " (SELECT string_agg('p.' || quote_ident(a.attname), ',' ORDER BY x.i) FROM "
      "  unnest(k.confkey) WITH ORDINALITY x(n, i) JOIN pg_attribute a ON a.attrelid = k.confrelid "
      "  AND a.attnum = x.n), "
      " pg_relation_size(k.conrelid) / current_setting('block_size')::bigint "
      "FROM pg_constraint k JOIN pg_namespace n ON n.oid = k.connamespace "
      "WHERE k.contype = 'f' ORDER BY 2, 1";
  if (!Listed(session, sql, "Foreign keys", "ForeignKeyListing", &rows, findings)) return;
  for (const auto& r : rows) {
    std::string child = Text(r, 3), parent = Text(r, 4);
    tasks->push_back({CheckTask::ForeignKey,
                      "Foreign key " + Text(r, 0) + " of table " + Text(r, 1) + " has no primary row in " +
                          Text(r, 2),
                      "SELECT count(*) FROM " + Text(r, 1) + " t WHERE ROW(" + child +
                          ") IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + Text(r, 2) + " p WHERE ROW(" +
                          parent + ") = ROW(" + child + "))",
                      0, -1, Number(r, 5)});
  }
}

void ListConstraints(AdminSession& session, std::vector<CheckTask>* tasks, std::vector<std::string>* findings) {
  std::vector<Row> rows;
  if (!Listed(session,
              std::string("SELECT k.conname, k.conrelid::regclass::text, pg_get_expr(k.conbin, k.conrelid), "
                          "pg_relation_size(k.conrelid) / current_setting('block_size')::bigint "
                          "FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE k.contype = 'c' AND ") +
                  kUserRelations + " ORDER BY 2, 1",
              "Check constraints", "ConstraintListing", &rows, findings))
    return;
  for (const auto& r : rows)
    tasks->push_back({CheckTask::Constraint,
                      "Check constraint " + Text(r, 0) + " of table " + Text(r, 1) + " does not hold",
                      "SELECT count(*) FROM " + Text(r, 1) + " WHERE NOT (" + Text(r, 2) + ")", 0, -1,
                      Number(r, 3)});
}

// ------------------------------------------------------------ the workers

// Connections take tasks off the list, longest first; a connection that
// cannot be had leaves its share to the others.
class Checker {
 public:
  Checker(const std::vector<CheckTask>& tasks, std::vector<std::vector<std::string>>* results)
      : tasks_(tasks), results_(results) {
    for (std::size_t i = 0; i < tasks.size(); ++i) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return tasks[a].cost > tasks[b].cost; });
  }

  void Work(AdminSession& session) {
    std::string error;
    // Nothing the check runs may change the data.
    if (!session.Exec("SET default_transaction_read_only = on", &error)) return;
    for (std::size_t next; (next = next_++) < order_.size();) {
      std::size_t i = order_[next];
      RunTask(session, tasks_[i], &(*results_)[i]);
      done_[i] = true;
    }
  }

  // After the workers: what no connection took is not checked, and says so.
  void ReportLeftOver() {
    for (std::size_t i = 0; i < tasks_.size(); ++i)
      if (!done_[i]) (*results_)[i].push_back(tasks_[i].name + ": not checked, no connection for it");
  }

 private:
  const std::vector<CheckTask>& tasks_;
  std::vector<std::vector<std::string>>* results_;
  std::vector<std::size_t> order_;
  std::vector<char> done_ = std::vector<char>(tasks_.size(), false);
  std::atomic<std::size_t> next_{0};
};

}  // namespace

bool CheckIntegrity(const SessionMaker& connect, const IntegrityOptions& options,
                    std::vector<std::string>* findings, std::string* error) {
  auto first = connect(error);
  if (!first) return false;
  std::vector<CheckTask> tasks;
  bool amcheck = ListIndexes(*first, &tasks, findings);
  ListTables(*first, amcheck, std::max(options.sliceBlocks, 1LL), &tasks, findings);
  ListForeignKeys(*first, &tasks, findings);
  ListConstraints(*first, &tasks, findings);

  std::vector<std::vector<std::string>> results(tasks.size());
  Checker checker(tasks, &results);
  std::vector<std::thread> others;
  const std::size_t wanted = std::clamp<std::size_t>(options.connections, 1, std::max<std::size_t>(tasks.size(), 1));
  for (std::size_t i = 1; i < wanted; ++i)
    others.emplace_back([&] {
      std::string ignored;
      if (auto session = connect(&ignored)) checker.Work(*session);
    });
  checker.Work(*first);
  for (auto& t : others) t.join();
  checker.ReportLeftOver();
  for (const auto& lines : results) findings->insert(findings->end(), lines.begin(), lines.end());
  return true;
}

}  // namespace sqlany::tools
