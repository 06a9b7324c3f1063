#include "fold_safety.h"

#include <algorithm>
#include <cstddef>

#include "sql_tokens.h"

namespace sqlany {

namespace {

// What may run while the engine updates the rows of table t (or alters a
// column of it), from the engine's documentation of UPDATE and ALTER TABLE,
// with the condition under which folding cannot change what it does or sees.
//   - A row of the table itself: a condition over t (the table: rel,
//     relnamespace, relkind, relispartition, relrowsecurity) and s (the
//     columns given: attnum, attname, atttypid, attnotnull, copied).
//   - A row of what depends on the table: `catalog` is where the engine
//     records such an object; the condition is over d (one object of that
//     catalog the engine records as depending on the table or a column of
//     it: objid; whole, it depends on the table as a whole; sets, how many
//     of the given columns it reads; copies, whether it reads one given a
//     column's value), t and s. A dependent of a catalog without a row, or
//     one its row does not clear, is never cleared.
// `updates` clears the fold of whole-table updates into one: it runs once
// what they run each, over the rows as they end, where one by one each sees
// the rows between them. `retype` clears the fold of emptying, renaming,
// re-typing and filling a column into one rename and one rewrite: it runs
// neither update. "true" marks what folding cannot change; "false" what is
// never cleared.
struct UpdateWork {
  const char* name;
  const char* catalog;  // nullptr for a row of the table itself
  const char* updates;
  const char* retype;
};

// A function (an alias f of pg_proc) that reads nothing and gives one value
// for the same arguments: an immutable built-in, C or internal one (an
// extension's citext, say).
#define SQLANY_PURE(f)                                                                                          \
  "(" f ".provolatile = 'i' AND (" f ".oid < 16384 OR " f ".prolang IN (SELECT l.oid "                         \
  "FROM pg_catalog.pg_language l WHERE l.lanname IN ('c', 'internal'))))"

// A stored expression (pg_node_tree) that may read the database or give
// another value at another time: a subquery, a function that is not an
// immutable built-in, C or internal one (the compatibility schema's length check, which
// only raises the engine's error, apart), an input or output conversion, a
// value of the session, a sequence's next value, or a domain whose own
// checks are not among the types that ty follows.
#define SQLANY_READS(tree)                                                                                      \
  "(coalesce(" tree "::pg_catalog.text, '') ~ '\\{(SUBLINK|SQLVALUEFUNCTION|ROWCOMPAREEXPR|MINMAXEXPR|"         \
  "NEXTVALUEEXPR|COERCEVIAIO|COERCETODOMAIN|XMLEXPR|AGGREF|WINDOWFUNC|PARAM) ' OR EXISTS (SELECT 1 FROM "      \
  "pg_catalog.regexp_matches(coalesce(" tree "::pg_catalog.text, ''), ':(?:func|opfunc)id ([0-9]+)', 'g') m "   \
  "JOIN pg_catalog.pg_proc f ON f.oid = m[1]::pg_catalog.oid WHERE NOT " SQLANY_PURE("f") " "                  \
  "AND f.oid IS DISTINCT FROM pg_catalog.to_regprocedure('svcompat.sa_string_too_long(integer)')))"

// The checks of the domains among the set columns' types (ty, see
// Dependents): none may read.
#define SQLANY_DOMAINS_READ_NOTHING                                                                             \
  "NOT EXISTS (SELECT 1 FROM ty JOIN pg_catalog.pg_constraint k ON k.contypid = ty.oid "                       \
  "WHERE " SQLANY_READS("k.conbin") ")"

// The input of a value of each base type among them: a literal goes
// through it, once a row.
#define SQLANY_INPUTS_PURE                                                                                      \
  "NOT EXISTS (SELECT 1 FROM ty JOIN pg_catalog.pg_type y ON y.oid = ty.oid JOIN pg_catalog.pg_proc f "        \
  "ON f.oid = y.typinput WHERE y.typtype = 'b' AND NOT " SQLANY_PURE("f") ")"

// The casts a user made that an assignment may go through, once a row:
// from a literal's type or a read column's (rty) to a set column's type or
// one it is made of. One without a function, or with a pure one, changes
// nothing; one through text may call anything.
#define SQLANY_ASSIGNMENT_CASTS_PURE                                                                            \
  "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast k WHERE k.oid >= 16384 AND k.castcontext IN ('a', 'i') "       \
  "AND k.casttarget IN (SELECT ty.oid FROM ty) AND (k.castsource IN (SELECT rty.oid FROM rty) "                \
  "OR k.castsource = ANY ('{int4,int8,numeric,text,varchar,bpchar,unknown,bytea,bit}'::pg_catalog.regtype[])) " \
  "AND NOT (k.castmethod = 'b' OR (k.castmethod = 'f' AND EXISTS (SELECT 1 FROM pg_catalog.pg_proc f "         \
  "WHERE f.oid = k.castfunc AND " SQLANY_PURE("f") "))))"

// Of an UPDATE OF trigger: its columns, against the given ones and every
// generated column (which an update counts as updated once the table has
// any BEFORE UPDATE row trigger, its own or an identity's).
#define SQLANY_TRIGGER_CLEARED                                                                                  \
  "EXISTS (SELECT 1 FROM pg_catalog.pg_trigger g WHERE g.oid = d.objid AND (g.tgenabled = 'D' "                \
  "OR (g.tgisinternal AND g.tgconstraint <> 0) OR (g.tgtype & 16) = 0 "                                       \
  "OR (pg_catalog.array_length(g.tgattr::pg_catalog.int2[], 1) > 0 AND NOT g.tgattr::pg_catalog.int2[] && "    \
  "ARRAY(SELECT s.attnum FROM s UNION ALL SELECT a.attnum FROM pg_catalog.pg_attribute a "                     \
  "WHERE a.attrelid = t.rel AND a.attgenerated <> ''))))"

// clang-format off
constexpr UpdateWork kUpdateWork[] = {
    // The table itself.
    {"relation", nullptr,
     "t.relkind = 'r' AND NOT t.relispartition", "t.relkind = 'r' AND NOT t.relispartition"},
    // The folded update checks the privileges of every column it sets, and
    // fails where one of them would; a failed fold runs as written.
    {"privileges", nullptr,
     "true", "(SELECT bool_and(pg_catalog.has_column_privilege(t.rel, s.attnum, 'UPDATE')) FROM s)"},
    {"row security", nullptr, "NOT t.relrowsecurity", "NOT t.relrowsecurity"},
    {"domain checks", nullptr, SQLANY_DOMAINS_READ_NOTHING, SQLANY_DOMAINS_READ_NOTHING},
    {"type inputs", nullptr, SQLANY_INPUTS_PURE, SQLANY_INPUTS_PURE},
    {"assignment casts", nullptr, SQLANY_ASSIGNMENT_CASTS_PURE, SQLANY_ASSIGNMENT_CASTS_PURE},
    // NULL in a NOT NULL column fails folded too; the re-typing makes each ''
    // a NULL, which such a column refuses.
    {"not null", nullptr, "true", "NOT (SELECT bool_or(s.attnotnull) FROM s)"},
    // An update fires none; an ALTER fires each that is enabled, once a
    // statement. The compatibility schema's own act on what an ALTER leaves,
    // not on how many ran.
    {"event triggers", nullptr,
     "true", "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_event_trigger e JOIN pg_catalog.pg_proc f ON f.oid = e.evtfoid "
             "JOIN pg_catalog.pg_namespace n ON n.oid = f.pronamespace WHERE e.evtenabled <> 'D' "
             "AND n.nspname <> 'svcompat')"},
    // A published table's changes are sent as they are made.
    {"publications", nullptr,
     "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_publication p WHERE p.puballtables) AND NOT EXISTS (SELECT 1 FROM "
     "pg_catalog.pg_publication_namespace p WHERE p.pnnspid = t.relnamespace)",
     "NOT EXISTS (SELECT 1 FROM pg_catalog.pg_publication p WHERE p.puballtables) AND NOT EXISTS (SELECT 1 FROM "
     "pg_catalog.pg_publication_namespace p WHERE p.pnnspid = t.relnamespace)"},
    // Literals and columns take no value of a sequence (DEFAULT is never
    // folded); identity columns are never re-typed.
    {"sequences", nullptr, "true", "true"},
    // The batch makes every deferred check at the end of its statement, as
    // when the statement commits alone.
    {"deferred constraints", nullptr, "true", "true"},

    // What depends on the table.
    {"row type", "pg_catalog.pg_type", "true", "true"},
    {"extended statistics", "pg_catalog.pg_statistic_ext", "true", "true"},
    {"storage", "pg_catalog.pg_class",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_class o WHERE o.oid = d.objid AND o.relkind IN ('t', 'S'))",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_class o WHERE o.oid = d.objid AND o.relkind IN ('t', 'S'))"},
    // An index over one given column sees each row as it was or as it ends;
    // a unique one over a column given another's value could clash between
    // rows updated in another order, an exclusion over any given one too.
    {"indexes", "pg_catalog.pg_class",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_class o JOIN pg_catalog.pg_index i ON i.indexrelid = o.oid "
     "WHERE o.oid = d.objid AND o.relkind = 'i' AND NOT d.whole AND d.sets <= 1 "
     "AND NOT (i.indisexclusion AND d.sets > 0) AND NOT (i.indisunique AND d.copies) "
     "AND NOT " SQLANY_READS("i.indexprs") " AND NOT " SQLANY_READS("i.indpred") ")",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_class o JOIN pg_catalog.pg_index i ON i.indexrelid = o.oid "
     "WHERE o.oid = d.objid AND o.relkind = 'i' AND NOT d.whole AND d.sets = 0 "
     "AND NOT " SQLANY_READS("i.indexprs") " AND NOT " SQLANY_READS("i.indpred") ")"},
    // A default is never evaluated by these updates; a stored generated
    // column is, at every update of the row.
    {"defaults and generated columns", "pg_catalog.pg_attrdef",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_attrdef f JOIN pg_catalog.pg_attribute a ON a.attrelid = f.adrelid "
     "AND a.attnum = f.adnum WHERE f.oid = d.objid AND (a.attgenerated = '' OR (NOT d.whole AND d.sets = 0 "
     "AND NOT " SQLANY_READS("f.adbin") ")))",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_attrdef f JOIN pg_catalog.pg_attribute a ON a.attrelid = f.adrelid "
     "AND a.attnum = f.adnum WHERE f.oid = d.objid AND (a.attgenerated = '' OR (NOT d.whole AND d.sets = 0 "
     "AND NOT " SQLANY_READS("f.adbin") ")))"},
    {"keys", "pg_catalog.pg_constraint",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.oid = d.objid AND NOT d.whole "
     "AND k.contype IN ('p', 'u') AND k.conrelid = t.rel AND d.sets <= 1 AND NOT d.copies)",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.oid = d.objid AND NOT d.whole "
     "AND k.contype IN ('p', 'u') AND k.conrelid = t.rel AND d.sets = 0)"},
    // The table's own foreign key is checked against another table, which
    // the updates leave alone; another table's reference acts on its columns.
    // The re-typing runs no update: an update checks a MATCH FULL key of a
    // row that mixes NULL and other values whatever it sets, which only a
    // validated key rules out.
    {"foreign keys", "pg_catalog.pg_constraint",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.oid = d.objid AND NOT d.whole AND k.contype = 'f' "
     "AND ((k.conrelid = t.rel AND k.confrelid <> t.rel AND d.sets <= 1) OR (k.conrelid <> t.rel AND d.sets = 0)))",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.oid = d.objid AND NOT d.whole AND k.contype = 'f' "
     "AND d.sets = 0 AND (k.conrelid <> t.rel OR k.confmatchtype <> 'f' OR k.convalidated))"},
    {"exclusion constraints", "pg_catalog.pg_constraint",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.oid = d.objid AND NOT d.whole AND k.contype = 'x' "
     "AND d.sets = 0)",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.oid = d.objid AND NOT d.whole AND k.contype = 'x' "
     "AND d.sets = 0)"},
    {"check constraints", "pg_catalog.pg_constraint", "false", "false"},
    // A constraint's trigger is as its constraint; a trigger of other events
    // or of other columns never fires.
    {"triggers", "pg_catalog.pg_trigger", SQLANY_TRIGGER_CLEARED, SQLANY_TRIGGER_CLEARED},
    // A view's rule reads the table only when the view is read.
    {"rules", "pg_catalog.pg_rewrite",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite r WHERE r.oid = d.objid AND r.ev_class <> t.rel)",
     "EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite r WHERE r.oid = d.objid AND r.ev_class <> t.rel)"},
    {"policies", "pg_catalog.pg_policy", "false", "false"},
    {"published tables", "pg_catalog.pg_publication_rel", "false", "false"},
    // A table that inherits from it, or a partition: the updates reach it too.
    {"inheriting tables", "pg_catalog.pg_class", "false", "false"},
};
// clang-format on

#undef SQLANY_TRIGGER_CLEARED
#undef SQLANY_ASSIGNMENT_CASTS_PURE
#undef SQLANY_INPUTS_PURE
#undef SQLANY_DOMAINS_READ_NOTHING
#undef SQLANY_READS
#undef SQLANY_PURE

std::string TextArray(const std::vector<std::string>& names) {
  std::string out = "ARRAY[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + StringLiteral(names[i]);
  return out + "]::pg_catalog.text[]";
}

// t, s and d (see UpdateWork) for the given columns of the table; ty, the
// set columns' types and every type they are made of (a domain's base, an
// array's element, a composite's fields, a range's subtype, a multirange's
// range); rty, the read columns' types and their domains' bases.
std::string Dependents(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<std::string>& copied, const std::vector<std::string>& reads) {
  return "WITH RECURSIVE t AS (SELECT c.oid AS rel, c.relnamespace, c.relkind, c.relispartition, c.relrowsecurity "
         "FROM pg_catalog.pg_class c WHERE c.oid = pg_catalog.to_regclass(" + StringLiteral(table) + ")), "
         "s AS (SELECT a.attnum, a.attname, a.atttypid, a.attnotnull, a.attname = ANY (" + TextArray(copied) +
         ") AS copied FROM pg_catalog.pg_attribute a, t WHERE a.attrelid = t.rel AND a.attnum > 0 "
         "AND NOT a.attisdropped AND a.attname = ANY (" + TextArray(columns) + ")), "
         "ty(oid) AS (SELECT s.atttypid FROM s UNION SELECT x.oid FROM ty JOIN pg_catalog.pg_type y ON y.oid = ty.oid "
         "CROSS JOIN LATERAL (SELECT y.typbasetype UNION ALL SELECT y.typelem UNION ALL SELECT f.atttypid "
         "FROM pg_catalog.pg_attribute f WHERE f.attrelid = y.typrelid AND f.attnum > 0 AND NOT f.attisdropped "
         "UNION ALL SELECT r.rngsubtype FROM pg_catalog.pg_range r WHERE r.rngtypid = y.oid "
         "UNION ALL SELECT r.rngtypid FROM pg_catalog.pg_range r WHERE r.rngmultitypid = y.oid) x(oid) "
         "WHERE x.oid <> 0), "
         "rty(oid) AS (SELECT a.atttypid FROM pg_catalog.pg_attribute a, t WHERE a.attrelid = t.rel AND a.attnum > 0 "
         "AND NOT a.attisdropped AND a.attname = ANY (" + TextArray(reads) + ") UNION SELECT y.typbasetype "
         "FROM rty JOIN pg_catalog.pg_type y ON y.oid = rty.oid WHERE y.typbasetype <> 0), "
         "d AS (SELECT p.classid, p.objid, pg_catalog.bool_or(p.refobjsubid = 0) AS whole, "
         "pg_catalog.count(DISTINCT s.attnum) AS sets, coalesce(pg_catalog.bool_or(s.copied), false) AS copies "
         "FROM pg_catalog.pg_depend p JOIN t ON p.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
         "AND p.refobjid = t.rel LEFT JOIN s ON s.attnum = p.refobjsubid GROUP BY p.classid, p.objid) ";
}

// Every row of the table clears the fold: the table's rows hold, and no
// object of d is left that no row of its catalog clears.
std::string Cleared(const char* UpdateWork::*fold) {
  std::string table = "true", dependent = "false";
  for (const UpdateWork& work : kUpdateWork) {
    if (!work.catalog) table += " AND (" + std::string(work.*fold) + ")";
    else
      dependent += " OR (d.classid = '" + std::string(work.catalog) + "'::pg_catalog.regclass AND (" + work.*fold +
                   "))";
  }
  return "(" + table + ") AND NOT EXISTS (SELECT 1 FROM d WHERE NOT (" + dependent + "))";
}

}  // namespace

std::string UpdatesFoldQuery(const std::string& table, const FoldedColumns& columns) {
  std::vector<std::string> reads = columns.reads;
  std::sort(reads.begin(), reads.end());
  reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
  return Dependents(table, columns.sets, columns.copied, reads) +
         "SELECT 1 FROM t WHERE (SELECT pg_catalog.count(*) FROM s) = " + std::to_string(columns.sets.size()) +
         " AND (SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = t.rel AND a.attnum > 0 "
         "AND NOT a.attisdropped AND a.attname = ANY (" + TextArray(reads) + ")) = " + std::to_string(reads.size()) +
         " AND " + Cleared(&UpdateWork::updates);
}

// Besides the table's rows: the column of a character type that converts to
// no integer on assignment (MODIFY then makes its '' NULL and drops a
// default), no identity or generated column, read by nothing but its own
// default, and no column of the new name yet.
std::string RetypeFoldQuery(const std::string& table, const std::string& column, const std::string& renamed) {
  return Dependents(table, {column}, {}, {}) +
         "SELECT pg_catalog.format_type(a.atttypid, a.atttypmod) FROM t JOIN pg_catalog.pg_attribute a "
         "ON a.attrelid = t.rel AND a.attnum > 0 AND NOT a.attisdropped AND a.attname = " + StringLiteral(column) +
         " JOIN pg_catalog.pg_type ty ON ty.oid = a.atttypid WHERE a.attgenerated = '' AND a.attidentity = '' "
         "AND ty.typcategory = 'S' "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute b WHERE b.attrelid = t.rel AND NOT b.attisdropped "
         "AND b.attname = " + StringLiteral(renamed) + ") "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_cast k WHERE k.castsource IN (ty.oid, ty.typbasetype) "
         "AND k.casttarget = 'pg_catalog.int4'::pg_catalog.regtype AND k.castcontext IN ('a', 'i')) "
         "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend p WHERE p.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
         "AND p.refobjid = t.rel AND p.refobjsubid = a.attnum AND p.classid <> 'pg_catalog.pg_attrdef'::pg_catalog.regclass) "
         "AND " + Cleared(&UpdateWork::retype);
}

std::vector<std::string> UpdateWorkNames() {
  std::vector<std::string> names;
  for (const UpdateWork& work : kUpdateWork) names.emplace_back(work.name);
  return names;
}

}  // namespace sqlany
