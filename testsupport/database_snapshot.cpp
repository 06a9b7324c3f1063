/*
 * Captures a database as text so it can be compared before and after a test. A snapshot holds the
 * svcatalog fingerprint, catalog facts the fingerprint leaves out, every row of the user tables
 * and each sequence's state. Reader runs these reads in order over one AdminSession and stops at
 * the first failed query, keeping that query's SQL in the error. Each list of lines is sorted, so
 * SnapshotDifference compares the lists as multisets and reports only the lines found on one side.
 * Failures go through ADD_FAILURE, so a snapshot that could not be read is still returned, filled
 * only in part.
 */
#include "database_snapshot.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "admin_session.h"
#include "test_engine.h"

namespace svtest {

namespace {

// The schemas a snapshot covers, as a relation of their oids and names.
constexpr const char* kUserSchemas =
    "WITH u AS (SELECT oid, nspname FROM pg_catalog.pg_namespace WHERE svcompat.sa_user_schema(nspname)) ";

// A relation's name as the snapshot writes it.
constexpr const char* kRelation = "u.nspname || '.' || c.relname";

// What the fingerprint leaves out, a query a kind; each answers one text a
// fact.
const char* const kExtras[] = {
    // Relations: kind, owner, row security, options, privileges.
    "SELECT 'relation ' || u.nspname || '.' || c.relname || ': kind ' || c.relkind::text || ', owner ' || "
    "pg_get_userbyid(c.relowner) || ', row security ' || c.relrowsecurity || ' forced ' || c.relforcerowsecurity || "
    "', persistence ' || c.relpersistence::text || ', options ' || coalesce(c.reloptions::text, '-') || ', acl ' || "
    "coalesce(c.relacl::text, '-') FROM pg_class c JOIN u ON u.oid = c.relnamespace",
    // Columns: type, collation, generation, identity, privileges.
    "SELECT 'column ' || u.nspname || '.' || c.relname || '.' || a.attname || ': ' || "
    "format_type(a.atttypid, a.atttypmod) || ', collation ' || coalesce(co.collname, '-') || ', generated ' || "
    "coalesce(nullif(a.attgenerated::text, ''), '-') || ', identity ' || coalesce(nullif(a.attidentity::text, ''), '-') || "
    "', acl ' || coalesce(a.attacl::text, '-') FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN u ON u.oid = c.relnamespace LEFT JOIN pg_collation co ON co.oid = a.attcollation "
    "WHERE a.attnum > 0 AND NOT a.attisdropped",
    // Constraints of every kind, with deferral and validation.
    "SELECT 'constraint ' || u.nspname || '.' || c.relname || '.' || k.conname || ': ' || k.contype::text || ' ' || "
    "pg_get_constraintdef(k.oid) || ', deferrable ' || k.condeferrable || ' deferred ' || k.condeferred || "
    "', validated ' || k.convalidated FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
    "JOIN u ON u.oid = c.relnamespace",
    // Indexes, whole, and whether they are usable.
    "SELECT 'index ' || u.nspname || '.' || c.relname || ': ' || pg_get_indexdef(x.indexrelid) || ', valid ' || "
    "x.indisvalid || ', ready ' || x.indisready || ', clustered ' || x.indisclustered FROM pg_index x "
    "JOIN pg_class c ON c.oid = x.indexrelid JOIN u ON u.oid = c.relnamespace",
    // Triggers, whole (function, columns, condition), and whether they fire.
    "SELECT 'trigger ' || u.nspname || '.' || c.relname || '.' || t.tgname || ': ' || pg_get_triggerdef(t.oid) || "
    "', enabled ' || t.tgenabled::text FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
    "JOIN u ON u.oid = c.relnamespace WHERE NOT t.tgisinternal",
    // Rules (a view's own is its definition, in the fingerprint).
    "SELECT 'rule ' || u.nspname || '.' || c.relname || '.' || r.rulename || ': ' || pg_get_ruledef(r.oid) || "
    "', enabled ' || r.ev_enabled::text FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class "
    "JOIN u ON u.oid = c.relnamespace WHERE r.rulename <> '_RETURN'",
    // Row security policies.
    "SELECT 'policy ' || u.nspname || '.' || c.relname || '.' || p.polname || ': ' || p.polcmd::text || ', permissive ' || "
    "p.polpermissive || ', roles ' || (SELECT string_agg(CASE WHEN r = 0 THEN 'public' ELSE pg_get_userbyid(r) END, "
    "',' ORDER BY 1) FROM unnest(p.polroles) r) || ', using ' || coalesce(pg_get_expr(p.polqual, p.polrelid), '-') || "
    "', check ' || coalesce(pg_get_expr(p.polwithcheck, p.polrelid), '-') FROM pg_policy p "
    "JOIN pg_class c ON c.oid = p.polrelid JOIN u ON u.oid = c.relnamespace",
    // Event triggers, which belong to the database rather than a schema.
    "SELECT 'event trigger ' || e.evtname || ': ' || e.evtevent || ', ' || e.evtfoid::regprocedure || ', enabled ' || "
    "e.evtenabled::text || ', tags ' || coalesce(e.evttags::text, '-') || ', owner ' || pg_get_userbyid(e.evtowner) "
    "FROM pg_event_trigger e",
    // Inheritance and partitions.
    "SELECT 'inherits ' || u.nspname || '.' || c.relname || ': ' || i.inhparent::regclass || ' #' || i.inhseqno || "
    "', bound ' || coalesce(pg_get_expr(c.relpartbound, c.oid), '-') FROM pg_inherits i "
    "JOIN pg_class c ON c.oid = i.inhrelid JOIN u ON u.oid = c.relnamespace",
    "SELECT 'partition key ' || u.nspname || '.' || c.relname || ': ' || pg_get_partkeydef(c.oid) "
    "FROM pg_class c JOIN u ON u.oid = c.relnamespace WHERE c.relkind = 'p'",
    // Types other than relations' rows and arrays: owner, privileges; domains' named constraints.
    "SELECT 'type ' || u.nspname || '.' || t.typname || ': kind ' || t.typtype::text || ', owner ' || "
    "pg_get_userbyid(t.typowner) || ', not null ' || t.typnotnull || ', default ' || coalesce(t.typdefault, '-') || "
    "', acl ' || coalesce(t.typacl::text, '-') FROM pg_type t JOIN u ON u.oid = t.typnamespace "
    "WHERE t.typrelid = 0 AND NOT EXISTS (SELECT 1 FROM pg_type e WHERE e.typarray = t.oid)",
    "SELECT 'domain constraint ' || u.nspname || '.' || t.typname || '.' || k.conname || ': ' || "
    "pg_get_constraintdef(k.oid) || ', validated ' || k.convalidated FROM pg_constraint k "
    "JOIN pg_type t ON t.oid = k.contypid JOIN u ON u.oid = t.typnamespace",
    // Schemas and routines: owners and privileges.
    "SELECT 'schema ' || u.nspname || ': owner ' || pg_get_userbyid(n.nspowner) || ', acl ' || "
    "coalesce(n.nspacl::text, '-') FROM pg_namespace n JOIN u ON u.oid = n.oid",
    "SELECT 'routine ' || p.oid::regprocedure || ': owner ' || pg_get_userbyid(p.proowner) || ', security definer ' || "
    "p.prosecdef || ', volatility ' || p.provolatile::text || ', acl ' || coalesce(p.proacl::text, '-') "
    "FROM pg_proc p JOIN u ON u.oid = p.pronamespace",
    "SELECT 'default privileges ' || pg_get_userbyid(d.defaclrole) || ' in ' || "
    "coalesce((SELECT nspname FROM pg_namespace WHERE oid = d.defaclnamespace), '-') || ' on ' || d.defaclobjtype::text || "
    "': ' || d.defaclacl::text FROM pg_default_acl d",
    // Sequences' definitions (their state is a part of its own).
    "SELECT 'sequence ' || u.nspname || '.' || c.relname || ': ' || s.seqtypid::regtype || ', start ' || s.seqstart || "
    "', increment ' || s.seqincrement || ', min ' || s.seqmin || ', max ' || s.seqmax || ', cache ' || s.seqcache || "
    "', cycle ' || s.seqcycle || ', owned by ' || coalesce((SELECT d.refobjid::regclass || '.' || a.attname "
    "FROM pg_depend d JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid "
    "WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.deptype IN ('a', 'i') LIMIT 1), '-') "
    "FROM pg_sequence s JOIN pg_class c ON c.oid = s.seqrelid JOIN u ON u.oid = c.relnamespace",
};

// Each read step appends to the snapshot's lists, so a second Read on the same snapshot would
// duplicate its lines.
class Reader {
 public:
  // The session and the snapshot are borrowed and must outlive the Reader.
  Reader(sqlany::AdminSession& session, DatabaseSnapshot* out) : session_(&session), out_(out) {}

  bool Read() {
    // The fingerprint is read before search_path is pinned to pg_catalog; after that, catalog
    // names resolve there and regclass or regprocedure output is schema-qualified for user
    // objects. The && chain stops at the first failed step.
    return Catalog() && Run("SET search_path = pg_catalog", nullptr) && Extras() && Rows() && Sequences();
  }
  const std::string& Error() const { return error_; }

 private:
  bool Run(const std::string& sql, std::vector<sqlany::Row>* rows) {
    std::vector<sqlany::Row> ignored;
    // A caller that wants no rows passes null; the rows then go to a local vector and are dropped.
    if (session_->Query(sql, {}, rows ? rows : &ignored, &error_)) return true;
    // The failed SQL is put in front of the engine's message, so the report shows which query
    // failed.
    error_ = sql + ": " + error_;
    return false;
  }

  // The fingerprint is read through the same session, wrapped for svcatalog.
  bool Catalog() { return svcatalog::ReadFingerprint(svcatalog::SessionQuery(*session_), &out_->catalog, &error_); }

  bool Extras() {
    for (const char* query : kExtras) {
      std::vector<sqlany::Row> rows;
      // Each query is prefixed with the WITH clause that defines u; the event-trigger and
      // default-privilege queries never refer to u.
      if (!Run(std::string(kUserSchemas) + query, &rows)) return false;
      // A NULL result, such as a concatenation with a null part, is kept as the text NULL and not
      // dropped.
      for (const auto& r : rows) out_->extras.push_back(r.at(0).value_or("NULL"));
    }
    // Sorting makes two snapshots comparable whatever order the engine returned the rows in.
    std::sort(out_->extras.begin(), out_->extras.end());
    return true;
  }

  // The relations of user schemas of the given kinds: quoted, and as written.
  bool Relations(const std::string& kinds, std::vector<sqlany::Row>* relations) {
    // format('%I.%I') gives a name quoted for use in later SQL; the second column is the plain
    // name written in the output lines.
    return Run(std::string(kUserSchemas) + "SELECT format('%I.%I', u.nspname, c.relname), " + kRelation +
                   " FROM pg_class c JOIN u ON u.oid = c.relnamespace WHERE c.relkind IN (" + kinds + ")",
               relations);
  }

  // A partitioned table holds no rows of its own; its partitions are tables.
  bool Rows() {
    std::vector<sqlany::Row> tables;
    // Only ordinary tables are read, and FROM ONLY keeps an inheritance parent from repeating its
    // children's rows, which are read as tables of their own.
    if (!Relations("'r'", &tables)) return false;
    for (const auto& t : tables) {
      std::vector<sqlany::Row> rows;
      // t::text renders the whole row as one composite literal.
      if (!Run("SELECT t::text FROM ONLY " + *t[0] + " t", &rows)) return false;
      // Each row is prefixed with its table's plain name, so equal rows of different tables stay
      // apart.
      for (const auto& r : rows) out_->rows.push_back(*t[1] + ": " + r.at(0).value_or("NULL"));
    }
    std::sort(out_->rows.begin(), out_->rows.end());
    return true;
  }

  // A sequence's last_value and is_called change as values are drawn, so they are kept apart from
  // its definition among the extras.
  bool Sequences() {
    std::vector<sqlany::Row> sequences;
    if (!Relations("'S'", &sequences)) return false;
    for (const auto& s : sequences) {
      std::vector<sqlany::Row> state;
      // The state is read from the sequence relation itself, quoted by the first column of
      // Relations.
      if (!Run("SELECT last_value::text || ', is_called ' || is_called FROM " + *s[0], &state)) return false;
      // state.at(0) throws std::out_of_range if the query returned no row.
      out_->sequences.push_back(*s[1] + ": last_value " + state.at(0).at(0).value_or("NULL"));
    }
    std::sort(out_->sequences.begin(), out_->sequences.end());
    return true;
  }

  sqlany::AdminSession* session_;
  DatabaseSnapshot* out_;
  std::string error_;
};

// Lines of a part only in one side, as "- " and "+ " lines under the part's
// name; "" when there is none. Both are sorted, so the sides are multisets.
std::string LineDifference(const char* part, const std::vector<std::string>& first,
                           const std::vector<std::string>& second) {
  std::vector<std::string> gone, added;
  // Multiset difference: a line present twice in first and once in second counts once in gone.
  std::set_difference(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(gone));
  std::set_difference(second.begin(), second.end(), first.begin(), first.end(), std::back_inserter(added));
  if (gone.empty() && added.empty()) return "";
  // The count adds both sides: 2 lines gone and 1 added give "3 lines differ".
  std::string out = std::string(part) + " (" + std::to_string(gone.size() + added.size()) + " lines differ):\n";
  for (const auto& line : gone) out += "  - " + line + "\n";
  for (const auto& line : added) out += "  + " + line + "\n";
  return out;
}

}  // namespace

DatabaseSnapshot SnapshotOf(const std::string& database) {
  std::string error;
  // Opens its own admin session on the test engine's socket directory for the named database.
  auto session = sqlany::AdminSession::Connect(TestEngine::Get().SocketDir(), database, &error);
  if (!session) {
    ADD_FAILURE() << "no snapshot of " << database << ": " << error;
    // A failed connection is recorded as a test failure, and an empty snapshot is returned so the
    // caller carries on.
    return {};
  }
  return SnapshotOf(*session);
}

DatabaseSnapshot SnapshotOf(sqlany::AdminSession& session) {
  DatabaseSnapshot snapshot;
  Reader reader(session, &snapshot);
  // A failed read keeps whatever parts were read before the failing query.
  if (!reader.Read()) ADD_FAILURE() << "no snapshot: " << reader.Error();
  return snapshot;
}

std::string SnapshotDifference(const DatabaseSnapshot& first, const DatabaseSnapshot& second) {
  std::string out;
  // The rows part holds every row the fingerprint holds.
  auto catalog = svcatalog::Compare(first.catalog, second.catalog);
  // A difference found only in second has no first entry, so its kind is read from second; any
  // other difference is judged by its first entry.
  catalog.erase(std::remove_if(catalog.begin(), catalog.end(),
                               [](const svcatalog::Difference& d) {
                                 return (d.side == svcatalog::Difference::kOnlySecond ? d.second : d.first).kind ==
                                        "row";
                               }),
                catalog.end());
  // Describe names the two sides first and second.
  if (!catalog.empty()) out += "catalog: " + svcatalog::Describe(catalog, "first", "second") + "\n";
  out += LineDifference("catalog beyond the fingerprint", first.extras, second.extras);
  out += LineDifference("rows", first.rows, second.rows);
  out += LineDifference("sequences", first.sequences, second.sequences);
  return out;
}

::testing::AssertionResult Unchanged(const DatabaseSnapshot& before, const std::string& database) {
  // A new snapshot of database is taken now and compared with before; an empty difference means
  // nothing changed.
  std::string difference = SnapshotDifference(before, SnapshotOf(database));
  if (difference.empty()) return ::testing::AssertionSuccess();
  // Lines marked - were only in before, and lines marked + appear only in the present state.
  return ::testing::AssertionFailure() << "changed (- before, + after):\n" << difference;
}

}  // namespace svtest
