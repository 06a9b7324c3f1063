/*
 * Builds one random catalog for the folds' differential test: the table vorn.box with a few random
 * rows, then a fixed block of helper tables, trigger functions and a procedure, then a random
 * number of objects on or around the table, each drawn by weight from one list of makers.
 * MakeCatalog wraps the caller's Dice in a fresh CatalogBuilder and calls Make once. Table must
 * run first, because it fills the column list and partitioned_ that later makers read and extend.
 * Each maker appends one CatalogObject (its kind, its SQL, whether it runs as the administrator,
 * and an empty refusal that DatabasePair::Prepare fills). k_ numbers the objects so that the names
 * one object makes differ from another's.
 */
#include "catalog_generator.h"

#include <algorithm>

namespace sqlany_folds {

namespace {

// The tables that objects write to, the functions of their triggers, another
// table, one with an identity and a procedure that makes a trigger (which
// only its text names): the same in every case.
constexpr const char* kTallies =
    "CREATE TABLE vorn.tally (n integer); INSERT INTO vorn.tally VALUES (0);"
    "CREATE TABLE vorn.log (what text);"
    "CREATE TABLE vorn.other (x integer, y integer); INSERT INTO vorn.other VALUES (1, 1), (2, 2);"
    "CREATE TABLE vorn.ident (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, v integer);"
    "INSERT INTO vorn.ident (v) VALUES (1);"
    "CREATE FUNCTION vorn.logged() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
    "INSERT INTO vorn.log VALUES (TG_NAME || ' ' || TG_WHEN || ' ' || TG_OP || ' ' || TG_LEVEL || ' ' || "
    "coalesce(OLD::text, '-') || ' -> ' || coalesce(NEW::text, '-')); "
    "IF TG_WHEN = 'BEFORE' AND TG_LEVEL = 'ROW' THEN RETURN coalesce(NEW, OLD); END IF; RETURN NULL; END$$;"
    "CREATE FUNCTION vorn.counted() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
    "UPDATE vorn.tally SET n = n + 1; RETURN NULL; END$$;"
    "CREATE PROCEDURE vorn.arm() LANGUAGE plpgsql AS $$BEGIN EXECUTE 'CREATE TRIGGER armed AFTER UPDATE ON "
    "vorn.box FOR EACH ROW EXECUTE FUNCTION vorn.logged()'; END$$;";

// The columns Plain and TwoPlain draw from. Makers that take a column from here never touch id, m,
// n or columns added later.
constexpr const char* kPlainColumns[] = {"a", "b", "c", "d"};

class CatalogBuilder {
 public:
  explicit CatalogBuilder(Dice& dice) : dice_(dice) {}

  // The table goes first: DatabasePair::Prepare fails the whole case when both databases refuse
  // the catalog's front object, and it runs every object in order. So the helpers in kTallies
  // exist before any trigger or rule that calls them.
  RandomCatalog Make() {
    Table();
    out_.objects.push_back({"tallies, another table, an identity table, trigger functions, a procedure", kTallies, false, ""});
    // Object counts from 0 to 8. 0, 1 and 2 are listed three, three and two times, so Pick over
    // the entries lands on them more often than on the rest.
    static const int kCounts[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8};
    const int count = dice_.Pick(kCounts);
    for (int i = 0; i < count; ++i) Object();
    return out_;
  }

 private:
  using Maker = void (CatalogBuilder::*)();
  struct Kind {
    unsigned weight;
    Maker make;
  };

  // ------------------------------------------------------------ the table

  void Table() {
    // partitioned_ is only set once the whole statement has been built, so nothing reads it during
    // Table.
    const bool partitioned = dice_.Chance(5);
    const bool nNullable = dice_.Chance(50);
    std::string sql = "CREATE TABLE vorn.box (id integer PRIMARY KEY, a integer, b integer, c integer, d integer, "
                      "m svcompat.sa_varchar_10" + std::string(dice_.Chance(30) ? " DEFAULT 'x'" : "") +
                      ", n svcompat.sa_varchar_10" + (nNullable ? "" : " NOT NULL DEFAULT ''") + ")";
    // The bound at 3 splits the ids. With three rows, ids 1 and 2 go to box_low (MINVALUE up to 3,
    // exclusive) and id 3 goes to box_high.
    if (partitioned)
      sql += " PARTITION BY RANGE (id); CREATE TABLE vorn.box_low PARTITION OF vorn.box FOR VALUES FROM (MINVALUE) "
             "TO (3); CREATE TABLE vorn.box_high PARTITION OF vorn.box FOR VALUES FROM (3) TO (MAXVALUE)";
    out_.box.rows = dice_.Between(3, 6);
    sql += "; INSERT INTO vorn.box VALUES ";
    // Each row is its id, four SmallValues for a to d, an m text, and 'n' plus the id. For
    // example, id 2 might give "(2, 0, NULL, 3, 1, 'm2', 'n2')". Only the first row has no leading
    // comma.
    for (int id = 1; id <= out_.box.rows; ++id) {
      sql += (id > 1 ? ", (" : "(") + std::to_string(id);
      for (int k = 0; k < 4; ++k) sql += ", " + SmallValue();
      static const char* const kTexts[] = {"NULL", "''", "'m'", "'Mm'"};
      sql += std::string(", ") + (dice_.Chance(40) ? "'m" + std::to_string(id) + "'" : dice_.Pick(kTexts));
      sql += ", 'n" + std::to_string(id) + "')";
    }
    partitioned_ = partitioned;
    out_.objects.push_back({partitioned ? "the table, partitioned, and its rows" : "the table and its rows", sql, false, ""});
    // The third field is nullable: false for id (the primary key), true for a to d and m. For n it
    // follows nNullable, which also decided whether NOT NULL was written into the statement.
    for (const char* name : {"id", "a", "b", "c", "d"}) out_.box.columns.push_back({name, true, std::string(name) != "id"});
    out_.box.columns.push_back({"m", false, true});
    out_.box.columns.push_back({"n", false, nNullable});
  }

  // NULL, or an integer from the range Between gives for 0 and 3. So the starting rows hold small
  // values that the checks, keys and domains below accept.
  std::string SmallValue() { return dice_.Chance(10) ? "NULL" : std::to_string(dice_.Between(0, 3)); }

  // ------------------------------------------------------------ the objects

  void Object() {
    // Weights add up to 121 over 35 makers. A pick falls through the list, losing each weight it
    // passes. For example, a pick of 12 passes Index (12 is not below 10, leaving 2) and stops at
    // UniqueWithKey (2 is below 5).
    static const Kind kKinds[] = {
        {10, &CatalogBuilder::Index},          {5, &CatalogBuilder::UniqueWithKey},
        {5, &CatalogBuilder::UniqueIndex},     {4, &CatalogBuilder::ExpressionIndex},
        {2, &CatalogBuilder::PartialUnique},   {8, &CatalogBuilder::View},
        {5, &CatalogBuilder::InsertTrigger},   {5, &CatalogBuilder::TriggerOfId},
        {5, &CatalogBuilder::RowTrigger},      {3, &CatalogBuilder::StatementTrigger},
        {3, &CatalogBuilder::Rule},            {4, &CatalogBuilder::CheckOfOne},
        {4, &CatalogBuilder::CheckOfTwo},      {3, &CatalogBuilder::NotNull},
        {5, &CatalogBuilder::ForeignKeyOut},   {4, &CatalogBuilder::ForeignKeyIn},
        {4, &CatalogBuilder::Generated},       {3, &CatalogBuilder::Identity},
        {3, &CatalogBuilder::Sequence},        {3, &CatalogBuilder::Domain},
        {3, &CatalogBuilder::DomainReadingTheTable}, {3, &CatalogBuilder::EventTriggerAtEnd},
        {2, &CatalogBuilder::EventTriggerAtStart},   {3, &CatalogBuilder::RowSecurity},
        {1, &CatalogBuilder::PolicyAlone},     {2, &CatalogBuilder::UpdateRevoked},
        {2, &CatalogBuilder::ColumnUpdateRevoked},   {2, &CatalogBuilder::InheritingTable},
        {2, &CatalogBuilder::Statistics},     {3, &CatalogBuilder::CompositeWithFieldDomain},
        {3, &CatalogBuilder::AssignmentCast},  {3, &CatalogBuilder::ForeignKeyOfTwo},
        {2, &CatalogBuilder::PartialUniqueOfAnother},
        {1, &CatalogBuilder::SequenceUsedOnly}, {1, &CatalogBuilder::IdentityOfAnotherOwner},
    };
    unsigned total = 0;
    for (const auto& kind : kKinds) total += kind.weight;
    // If Below ever gave a value of at least the total, no kind would match, and the loop would
    // end with nothing added and k_ unchanged.
    auto pick = static_cast<unsigned>(dice_.Below(total));
    for (const auto& kind : kKinds) {
      if (pick < kind.weight) {
        // The counter goes up before the maker runs, so the first object's names end in 1, and
        // every name within one object shares the same number.
        ++k_;
        (this->*kind.make)();
        return;
      }
      pick -= kind.weight;
    }
  }

  // The last field is the object's refusal text. It starts empty; Prepare records there what the
  // issued database said.
  void Add(const std::string& kind, const std::string& sql, bool superuser = false) {
    out_.objects.push_back({kind, sql, superuser, ""});
  }
  std::string K() const { return std::to_string(k_); }
  std::string Plain() { return dice_.Pick(kPlainColumns); }
  // Two different plain columns.
  std::pair<std::string, std::string> TwoPlain() {
    // Redraws the second column until it differs from the first. This gives the two-column makers
    // distinct names, as the SQL needs for things like "x <> y".
    std::string first = Plain(), second = Plain();
    while (second == first) second = Plain();
    return {first, second};
  }
  // Returns null when no column has that name. NotNull only asks for names that Table has already
  // added.
  BoxColumn* Column(const std::string& name) {
    for (auto& c : out_.box.columns)
      if (c.name == name) return &c;
    return nullptr;
  }

  void Index() {
    Add("index", "CREATE INDEX box_i" + K() + " ON vorn.box (" + Plain() + (dice_.Chance(50) ? ", id)" : ")"));
  }
  void UniqueWithKey() {
    Add("unique index with the key", "CREATE UNIQUE INDEX box_uk" + K() + " ON vorn.box (" + Plain() + ", id)");
  }
  void UniqueIndex() {
    auto [x, y] = TwoPlain();
    Add("unique index over one or two columns",
        "CREATE UNIQUE INDEX box_u" + K() + " ON vorn.box (" + x + (dice_.Chance(60) ? ", " + y : "") + ")");
  }
  void ExpressionIndex() {
    auto [x, y] = TwoPlain();
    // The second expression divides by x - y + 4. With the starting values 0 to 3, that divisor
    // ranges from 1 to 7. It only reaches zero once a row holds x - y = -4, for example x = 0 and
    // y = 4.
    if (dice_.Chance(50))
      Add("expression index over one column", "CREATE INDEX box_e" + K() + " ON vorn.box ((" + x + " * 2), id)");
    else
      Add("expression index dividing by a difference",
          "CREATE INDEX box_e" + K() + " ON vorn.box ((12 / (" + x + " - " + y + " + 4)))");
  }
  // The index is on the constant 1. So at most one row may satisfy "x <> y AND x = 1"; a second
  // such row breaks uniqueness.
  void PartialUnique() {
    auto [x, y] = TwoPlain();
    Add("partial unique index", "CREATE UNIQUE INDEX box_p" + K() + " ON vorn.box ((1)) WHERE " + x + " <> " + y +
                                    " AND " + x + " = 1");
  }
  void View() {
    auto [x, y] = TwoPlain();
    Add("view", "CREATE VIEW vorn.v" + K() + " AS SELECT id, " + x + ", m FROM vorn.box" +
                    (dice_.Chance(40) ? " WHERE " + y + " > 0" : ""));
  }
  void InsertTrigger() {
    Add("insert trigger", "CREATE TRIGGER box_ins" + K() + " AFTER INSERT ON vorn.box FOR EACH ROW EXECUTE FUNCTION "
                                                           "vorn.logged()");
  }
  void TriggerOfId() {
    Add("trigger of id", "CREATE TRIGGER box_id" + K() + " BEFORE UPDATE OF id ON vorn.box FOR EACH ROW "
                                                        "EXECUTE FUNCTION vorn.logged()");
  }
  // With the OF list, the trigger only fires on updates that name those columns. Without it, every
  // update of box fires it.
  void RowTrigger() {
    std::string of;
    if (dice_.Chance(60)) {
      auto [x, y] = TwoPlain();
      of = " OF " + x + (dice_.Chance(40) ? ", " + y : "");
    }
    Add("row trigger", "CREATE TRIGGER box_row" + K() + (dice_.Chance(50) ? " BEFORE" : " AFTER") + " UPDATE" + of +
                           " ON vorn.box FOR EACH ROW EXECUTE FUNCTION vorn.logged()");
  }
  // vorn.counted bumps vorn.tally once per statement. vorn.logged writes one line to vorn.log, and
  // its NULL result is ignored for statement-level triggers.
  void StatementTrigger() {
    Add("statement trigger", "CREATE TRIGGER box_st" + K() + (dice_.Chance(50) ? " BEFORE" : " AFTER") +
                                 " UPDATE ON vorn.box FOR EACH STATEMENT EXECUTE FUNCTION " +
                                 (dice_.Chance(50) ? "vorn.counted()" : "vorn.logged()"));
  }
  void Rule() {
    const std::string x = Plain();
    Add("rule", "CREATE RULE box_rule" + K() + " AS ON UPDATE TO vorn.box DO ALSO " +
                    (dice_.Chance(50) ? std::string("UPDATE vorn.tally SET n = n + 1")
                                      : "INSERT INTO vorn.log VALUES ('rule ' || coalesce(OLD." + x +
                                            "::text, '-') || ' -> ' || coalesce(NEW." + x + "::text, '-'))"));
  }
  // ADD CONSTRAINT checks the existing rows. " IS NOT NULL" is refused wherever SmallValue put a
  // NULL in that column. The other three hold for every starting value from 0 to 3.
  void CheckOfOne() {
    static const char* const kChecks[] = {" >= 0", " < 5", " <> 4", " IS NOT NULL"};
    Add("check over one column",
        "ALTER TABLE vorn.box ADD CONSTRAINT box_ck" + K() + " CHECK (" + Plain() + dice_.Pick(kChecks) + ")");
  }
  // The second check keeps the divisor of the expression index and generated column (x - y + 4)
  // away from zero.
  void CheckOfTwo() {
    auto [x, y] = TwoPlain();
    const std::string checks[] = {"(" + x + " = 1) = (" + y + " = 1)", x + " - " + y + " + 4 <> 0",
                                  x + " <= " + y + " + 3", x + " IS NULL OR " + y + " IS NOT NULL"};
    Add("check over two columns", "ALTER TABLE vorn.box ADD CONSTRAINT box_ck" + K() + " CHECK (" +
                                      dice_.Pick(checks) + ")");
  }
  void NotNull() {
    static const char* const kColumns[] = {"a", "b", "c", "d", "m", "n"};
    const std::string column = dice_.Pick(kColumns);
    if (auto* c = Column(column)) c->nullable = false;
    Add("not null", "ALTER TABLE vorn.box ALTER COLUMN " + column + " SET NOT NULL");
  }
  // The parent holds -1 to 5, so every starting value of 0 to 3 has a parent row, while NULLs are
  // not checked. When deferred, a missing parent only fails at commit.
  void ForeignKeyOut() {
    Add("foreign key of the table", "CREATE TABLE vorn.parent" + K() + " (x integer PRIMARY KEY); INSERT INTO "
                                    "vorn.parent" + K() + " SELECT generate_series(-1, 5); ALTER TABLE vorn.box ADD "
                                    "CONSTRAINT box_fk" + K() + " FOREIGN KEY (" + Plain() + ") REFERENCES "
                                    "vorn.parent" + K() + (dice_.Chance(30) ? " DEFERRABLE INITIALLY DEFERRED" : ""));
  }
  // A key other than id needs a unique index before it can be referenced. That index is refused
  // when box already holds duplicate values in the column. The child copies every non-NULL key, so
  // updates of the key reach it through the chosen ON UPDATE action.
  void ForeignKeyIn() {
    static const char* const kActions[] = {"CASCADE", "SET NULL", "RESTRICT", "NO ACTION"};
    const std::string key = dice_.Chance(50) ? "id" : Plain();
    std::string sql = key == "id" ? "" : "CREATE UNIQUE INDEX box_fu" + K() + " ON vorn.box (" + key + "); ";
    sql += "CREATE TABLE vorn.child" + K() + " (ref integer REFERENCES vorn.box (" + key + ") ON UPDATE " +
           dice_.Pick(kActions) + " ON DELETE CASCADE" + (dice_.Chance(30) ? " DEFERRABLE INITIALLY DEFERRED" : "") +
           "); INSERT INTO vorn.child" + K() + " SELECT " + key + " FROM vorn.box WHERE " + key + " IS NOT NULL";
    Add("foreign key to the table", sql);
  }
  void Generated() {
    auto [x, y] = TwoPlain();
    const std::string expressions[] = {"id * 2", x + " + " + y, "12 / (" + x + " - " + y + " + 4)"};
    const std::string name = "g" + K();
    // The fourth field marks the column as generated. Identity sets the fifth instead.
    BoxColumn column{name, true, true, true, false};
    out_.box.columns.push_back(column);
    Add("stored generated column", "ALTER TABLE vorn.box ADD COLUMN " + name + " integer GENERATED ALWAYS AS (" +
                                       dice_.Pick(expressions) + ") STORED");
  }
  void Identity() {
    const std::string name = "k" + K();
    out_.box.columns.push_back({name, true, false, false, true});
    Add("identity column", "ALTER TABLE vorn.box ADD COLUMN " + name + " integer GENERATED BY DEFAULT AS IDENTITY");
  }
  void Sequence() {
    const std::string sequence = "vorn.seq" + K();
    // With a column, each inserted row takes nextval by default. Without one, the SELECT only
    // moves the sequence on by one value.
    std::string sql = "CREATE SEQUENCE " + sequence + " START " + std::to_string(dice_.Between(1, 50));
    if (dice_.Chance(60)) {
      const std::string name = "s" + K();
      out_.box.columns.push_back({name, true, true});
      sql += "; ALTER TABLE vorn.box ADD COLUMN " + name + " integer DEFAULT nextval('" + sequence + "')";
    } else {
      sql += "; SELECT nextval('" + sequence + "')";
    }
    Add("sequence", sql);
  }
  // Changing the column's type checks every row against VALUE < 50, which the starting values
  // pass.
  void Domain() {
    Add("domain with a check", "CREATE DOMAIN vorn.small" + K() + " AS integer CHECK (VALUE < 50); ALTER TABLE "
                               "vorn.box ALTER COLUMN " + Plain() + " TYPE vorn.small" + K());
  }
  // Before the domain is made, rows with a = 1 become a = 2, so no_ones holds while b, c or d
  // converts. Afterwards, any row with a = 1 makes the domain refuse every non-NULL, non-negative
  // value written to that column.
  void DomainReadingTheTable() {
    static const char* const kColumns[] = {"b", "c", "d"};
    Add("domain whose check reads the table",
        "UPDATE vorn.box SET a = 2 WHERE a = 1; CREATE FUNCTION vorn.no_ones" + K() + "() RETURNS boolean LANGUAGE sql AS $$SELECT NOT EXISTS "
        "(SELECT 1 FROM vorn.box WHERE a = 1)$$; CREATE DOMAIN vorn.watched" + K() + " AS integer CHECK (VALUE IS "
        "NULL OR VALUE < 0 OR vorn.no_ones" + K() + "()); ALTER TABLE vorn.box ALTER COLUMN " + dice_.Pick(kColumns) +
        " TYPE vorn.watched" + K());
  }
  // Runs as the administrator, because only a superuser may create an event trigger.
  // DatabasePair::Empty drops every event trigger before the next case.
  void EventTriggerAtEnd() {
    Add("event trigger on ddl_command_end",
        "CREATE FUNCTION vorn.ddl_end" + K() + "() RETURNS event_trigger LANGUAGE plpgsql AS $$BEGIN INSERT INTO "
        "vorn.log SELECT 'end ' || tg_tag || ' ' || command_tag || ' ' || coalesce(object_identity, '-') FROM "
        "pg_event_trigger_ddl_commands(); END$$; CREATE EVENT TRIGGER box_end" + K() + " ON ddl_command_end "
        "EXECUTE FUNCTION vorn.ddl_end" + K() + "()",
        true);
  }
  void EventTriggerAtStart() {
    Add("event trigger on ddl_command_start",
        "CREATE FUNCTION vorn.ddl_start" + K() + "() RETURNS event_trigger LANGUAGE plpgsql AS $$BEGIN INSERT INTO "
        "vorn.log VALUES ('start ' || tg_tag); END$$; CREATE EVENT TRIGGER box_start" + K() + " ON "
        "ddl_command_start EXECUTE FUNCTION vorn.ddl_start" + K() + "()",
        true);
  }
  // FORCE makes the policy apply to the table's owner too. Without it, the owner, dba, is exempt
  // from row security.
  void RowSecurity() {
    auto [x, y] = TwoPlain();
    Add("row security", std::string("ALTER TABLE vorn.box ENABLE ROW LEVEL SECURITY; ") +
                            (dice_.Chance(60) ? "ALTER TABLE vorn.box FORCE ROW LEVEL SECURITY; " : "") +
                            "CREATE POLICY box_po" + K() + " ON vorn.box USING (true) WITH CHECK (" + x + " <> 1 OR " +
                            y + " = 1)");
  }
  // The policy is stored, but row security is not enabled on the table here, so it has no effect
  // unless RowSecurity enables it in the same catalog.
  void PolicyAlone() {
    auto [x, y] = TwoPlain();
    Add("policy without row security",
        "CREATE POLICY box_po" + K() + " ON vorn.box USING (true) WITH CHECK (" + x + " <> 1 OR " + y + " = 1)");
  }
  // This takes UPDATE away from dba, the role that Prepare sets for every object not run as the
  // administrator.
  void UpdateRevoked() { Add("update taken from the owner", "REVOKE UPDATE ON vorn.box FROM dba"); }
  void ColumnUpdateRevoked() {
    const std::string taken = Plain();
    std::string kept;
    // The comparison is against a std::string, so it compares text. For example, taking b keeps
    // "id, a, c, d, m, n". Columns added by other makers are not in that list.
    for (const char* c : {"id", "a", "b", "c", "d", "m", "n"})
      if (c != taken) kept += (kept.empty() ? "" : ", ") + std::string(c);
    Add("update of a column taken from the owner",
        "REVOKE UPDATE ON vorn.box FROM dba; GRANT UPDATE (" + kept + ") ON vorn.box TO dba");
  }
  void InheritingTable() {
    // Under PostgreSQL a table cannot inherit from a partitioned table, so a partitioned box gets
    // a plain index instead. The child's id is 90 + k_, outside box's ids 1 to 6.
    if (partitioned_) return Index();
    Add("inheriting table", "CREATE TABLE vorn.kid" + K() + " () INHERITS (vorn.box); INSERT INTO vorn.kid" + K() +
                                " (id, a, b, c, d, m, n) VALUES (" + std::to_string(90 + k_) + ", 1, 2, 0, 3, 'k', 'k')");
  }
  void Statistics() {
    auto [x, y] = TwoPlain();
    Add("extended statistics", "CREATE STATISTICS vorn.st" + K() + " ON " + x + ", " + y + " FROM vorn.box");
  }

  // A composite column whose field x is of a domain: one whose check reads
  // the table (it refuses once a row has a = 1), or one that reads nothing.
  void CompositeWithFieldDomain() {
    // Both branches make the domain vorn.field with the same number. Only the reading one first
    // rewrites a = 1 rows, so its check holds when the column is added.
    const bool reads = dice_.Chance(60);
    std::string sql = reads ? "UPDATE vorn.box SET a = 2 WHERE a = 1; CREATE FUNCTION vorn.no_ones" + K() +
                                  "() RETURNS boolean LANGUAGE plpgsql STABLE AS $$BEGIN RETURN NOT EXISTS "
                                  "(SELECT 1 FROM vorn.box WHERE a = 1); END$$; CREATE DOMAIN vorn.field" + K() +
                                  " AS integer CHECK (VALUE IS NULL OR VALUE < 0 OR vorn.no_ones" + K() + "()); "
                            : "CREATE DOMAIN vorn.field" + K() + " AS integer CHECK (VALUE < 50); ";
    const std::string name = "p" + K();
    sql += "CREATE TYPE vorn.pair" + K() + " AS (x vorn.field" + K() + ", y integer); ALTER TABLE vorn.box ADD " +
           name + " vorn.pair" + K();
    // Unlike the earlier entries, this column also carries a list of composite literals, with NULL
    // fields written as an empty position.
    out_.box.columns.push_back({name, false, true, false, false, {"'(5,5)'", "'(-1,2)'", "'(,3)'", "'(7,)'"}, false});
    Add(reads ? "composite column, a field's domain reading the table" : "composite column, a field's domain",
        sql);
  }
  // A column of a user's type that an integer becomes on assignment through
  // a function counting the rows with a = 1.
  void AssignmentCast() {
    const std::string name = "t" + K();
    // The column's values come through the cast, which counts the rows with a = 1 at the moment of
    // assignment. So the same integer can store different tags.
    out_.box.columns.push_back({name, true, true, false, false, {}, false});
    Add("column of a user's type with an assignment cast",
        "CREATE TYPE vorn.tag" + K() + " AS (v integer, ones bigint); CREATE FUNCTION vorn.to_tag" + K() +
            "(v integer) RETURNS vorn.tag" + K() + " LANGUAGE sql STABLE AS $$SELECT ROW(v, (SELECT count(*) FROM "
            "vorn.box WHERE a = 1))::vorn.tag" + K() + "$$; CREATE CAST (integer AS vorn.tag" + K() +
            ") WITH FUNCTION vorn.to_tag" + K() + "(integer) AS ASSIGNMENT; ALTER TABLE vorn.box ADD " + name +
            " vorn.tag" + K());
  }
  // A key of the table over two columns (id and another, or two others):
  // MATCH FULL or not, checked on the rows or not (which may then mix NULL
  // and other values, or name no row), deferred or not.
  void ForeignKeyOfTwo() {
    auto [x, y] = TwoPlain();
    // One time in about two-fifths the pair becomes (id, y), where x stays one of the plain
    // columns otherwise.
    if (dice_.Chance(40)) x = "id";
    const bool full = dice_.Chance(60);
    // The parent pairs x from -1 to 6, or only up to 2, with y from -1 to 6. In the narrow case, a
    // row with x = 3 names no parent. NOT VALID skips checking the existing rows; MATCH FULL
    // refuses a pair that mixes NULL with a value.
    Add(std::string("foreign key over two columns") + (full ? ", MATCH FULL" : ""),
        "CREATE TABLE vorn.pair_parent" + K() + " (x integer, y integer, UNIQUE (x, y)); INSERT INTO vorn.pair_parent" +
            K() + " SELECT i, j FROM generate_series(-1, " + (dice_.Chance(50) ? "6" : "2") + ") i, generate_series(-1, " +
            "6) j; ALTER TABLE vorn.box ADD CONSTRAINT box_fk" + K() + " FOREIGN KEY (" + x + ", " + y +
            ") REFERENCES vorn.pair_parent" + K() + " (x, y)" + (full ? " MATCH FULL" : "") +
            (dice_.Chance(25) ? " DEFERRABLE INITIALLY DEFERRED" : "") + (dice_.Chance(70) ? " NOT VALID" : ""));
  }
  // A unique index over a column of zeros, its predicate over two others:
  // every row enters it once both hold.
  void PartialUniqueOfAnother() {
    auto [x, y] = TwoPlain();
    const std::string name = "z" + K();
    // The new column defaults to 0 in every row. So the index refuses a second row where x = 1 and
    // y <> 1 both hold.
    out_.box.columns.push_back({name, true, true});
    Add("partial unique index, its predicate over two columns",
        "ALTER TABLE vorn.box ADD " + name + " integer DEFAULT 0; CREATE UNIQUE INDEX box_pz" + K() +
            " ON vorn.box (" + name + ") WHERE " + x + " = 1 AND " + y + " <> 1");
  }
  // The administrator's sequence, which the owner may only take values of,
  // behind a column's default.
  void SequenceUsedOnly() {
    const std::string name = "u" + K();
    out_.box.columns.push_back({name, true, true});
    // Made as the administrator, so the sequence is not dba's. dba gets only USAGE, which nextval
    // needs.
    Add("another owner's sequence, used only",
        "CREATE SEQUENCE vorn.used" + K() + "; GRANT USAGE ON SEQUENCE vorn.used" + K() + " TO dba; ALTER TABLE "
        "vorn.box ADD " + name + " integer DEFAULT nextval('vorn.used" + K() + "')",
        true);
  }
  // vorn.ident made the administrator's, the owner left to write it.
  void IdentityOfAnotherOwner() {
    // CURRENT_USER here is the role the administrator's session runs as, since this object skips
    // Prepare's SET ROLE dba.
    Add("the identity table made another owner's",
        "ALTER TABLE vorn.ident OWNER TO CURRENT_USER; GRANT SELECT, INSERT, UPDATE ON vorn.ident TO dba", true);
  }

  // Borrowed from the caller, which must keep it alive while Make runs.
  Dice& dice_;
  RandomCatalog out_;
  bool partitioned_ = false;
  // Counts the objects made so far. Each object's names carry the count, through K().
  int k_ = 0;
};

}  // namespace

// A new builder for each catalog, so k_ restarts at 0 and names repeat between catalogs. Prepare
// empties schema vorn and drops every event trigger before each case, so the repeats do not
// collide.
RandomCatalog MakeCatalog(Dice& dice) { return CatalogBuilder(dice).Make(); }

}  // namespace sqlany_folds
