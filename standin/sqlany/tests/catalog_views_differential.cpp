// The catalog views against their definitions before their names became
// svcompat.sa_name (catalog_views_before.sql, installed beside them in the
// same database): the same rows, row for row, for every form of lookup the
// schema steps, the scripts' guards and the checks send, and for the other
// uses of a name (comparisons, patterns, lists, joins, order, grouping,
// parameters), on product databases and on a catalog of random names in
// mixed case, beyond ASCII too, under two owners. SV_CATALOG_SEED draws
// other names (the seed of a failure is in its message).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "admin_session.h"
#include "release_database.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany::AdminSession;
using Rows = std::vector<sqlany::Row>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A query of the views as the definitions before answer it: the same query
// with the views of those schemas, named outright (an unqualified view is
// the one of sys, else of dbo, as on the search path).
std::string Before(const std::string& sql) {
  static const std::regex sys(R"(\b[sS][yY][sS]\.)"), dbo(R"(\b[dD][bB][oO]\.)");
  static const std::regex unqualified(R"(\b([fF][rR][oO][mM]|[jJ][oO][iI][nN])(\s+)(sys[a-z]+)\b)");
  std::string out = std::regex_replace(std::regex_replace(sql, sys, "sv_before_sys."), dbo, "sv_before_dbo.");
  std::string named;
  std::sregex_iterator end;
  std::size_t last = 0;
  for (std::sregex_iterator m(out.begin(), out.end(), unqualified); m != end; ++m) {
    const std::string view = (*m)[3];
    const bool ofDbo = view == "sysobjects" || view == "systypes";
    named += out.substr(last, m->position() - last) + (*m)[1].str() + (*m)[2].str() +
             (ofDbo ? "sv_before_dbo." : "sv_before_sys.") + view;
    last = m->position() + m->length();
  }
  return named + out.substr(last);
}

// A query whose order is compared: it orders by a name and shows names
// only through lower(), with what it shows as the last key, so that names
// equal without regard to case show in one order on both sides.
bool Ordered(const std::string& sql) {
  return sql.find("ORDER BY") != std::string::npos &&
         (sql.rfind("SELECT lower(", 0) == 0 || sql.rfind("SELECT DISTINCT lower(", 0) == 0 ||
          sql.rfind("SELECT min(lower(", 0) == 0);
}

// The rows as lines; sorted unless their order is compared.
std::string Answer(AdminSession& session, const std::string& sql, const std::vector<std::string>& params) {
  Rows rows;
  std::string error;
  if (!session.Query(sql, params, &rows, &error)) return "error: " + error;
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line;
    for (const auto& value : row) line += (value ? "'" + *value + "'" : std::string("NULL")) + "|";
    lines.push_back(line);
  }
  if (!Ordered(sql)) std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Two sessions on one database: one reads the views, the other the views
// as they were.
class SideBySide {
 public:
  explicit SideBySide(const std::string& database) {
    std::string error;
    const std::string socket = svtest::TestEngine::Get().SocketDir();
    now_ = AdminSession::Connect(socket, database, &error);
    before_ = AdminSession::Connect(socket, database, &error);
    if (!now_ || !before_) {
      ADD_FAILURE() << error;
      return;
    }
    const std::string definitions = ReadFile(SV_CATALOG_VIEWS_BEFORE);
    if (definitions.empty()) ADD_FAILURE() << "cannot read " << SV_CATALOG_VIEWS_BEFORE;
    if (!before_->Exec("SET search_path = pg_catalog, public; " + definitions + "; RESET search_path", &error))
      ADD_FAILURE() << error;
  }
  bool Ready() const { return now_ && before_; }
  AdminSession& Now() { return *now_; }

  // The query gets the same answer from both, which is not an error.
  void ExpectSame(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::string now = Answer(*now_, sql, params);
    std::string before = Answer(*before_, Before(sql), params);
    EXPECT_EQ(now.rfind("error: ", 0), std::string::npos) << sql << "\n" << now;
    EXPECT_EQ(now, before) << sql << (params.empty() ? "" : "\n  with $1 = " + params[0]);
    ++compared_;
  }
  int Compared() const { return compared_; }

 private:
  std::unique_ptr<AdminSession> now_, before_;
  int compared_ = 0;
};

// What a lookup is asked about: names of the catalog's users' objects.
struct Names {
  std::vector<std::pair<std::string, std::string>> columns;  // table, column
  std::vector<std::string> objects;                          // tables, views, indexes, procedures, triggers
  std::vector<std::string> owners;
};

std::vector<std::string> Column(AdminSession& session, const std::string& sql, int k = 0) {
  Rows rows;
  std::string error;
  EXPECT_TRUE(session.Query(sql, {}, &rows, &error)) << error;
  std::vector<std::string> values;
  for (const auto& row : rows) values.push_back(row[k].value_or(""));
  return values;
}

constexpr const char* kUserSchemas = "n.nspname IN ('vorn', 'vxss')";

Names CatalogNames(AdminSession& session) {
  Names names;
  auto tables = Column(session,
                       std::string("SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                   "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE a.attnum > 0 AND ") +
                           kUserSchemas + " AND c.relkind IN ('r', 'v') ORDER BY 1, 2");
  auto columns = Column(session,
                        std::string("SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE a.attnum > 0 AND ") +
                            kUserSchemas + " AND c.relkind IN ('r', 'v') ORDER BY 1, 2",
                        1);
  for (std::size_t i = 0; i < tables.size(); ++i) names.columns.emplace_back(tables[i], columns[i]);
  names.objects = Column(session, std::string("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                              "c.relnamespace WHERE ") + kUserSchemas +
                                      " UNION ALL SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                      "p.pronamespace WHERE " + kUserSchemas +
                                      " UNION ALL SELECT t.tgname FROM pg_trigger t WHERE NOT t.tgisinternal ORDER BY 1");
  names.owners = {"vorn", "VXSS", "Vorn", "dbo", "nobody"};
  return names;
}

// The name as the steps might write it: each letter in either case, at
// times one letter more or less (a name that is absent).
std::string Asked(const std::string& name, std::mt19937& random) {
  std::string out;
  for (unsigned char c : name) {
    bool flip = random() % 2 == 0;
    out += flip && c < 128 && std::isalpha(c) ? static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c))
                                                 : static_cast<char>(c);
  }
  switch (random() % 8) {
    case 0: return out + "x";
    case 1: return out.size() > 1 && static_cast<unsigned char>(out.back()) < 128 ? out.substr(0, out.size() - 1) : out;
    default: return out;
  }
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The first n characters of a name (UTF-8).
std::string Leading(const std::string& name, int n) {
  std::size_t end = 0;
  for (int k = 0; k < n && end < name.size(); ++k)
    for (++end; end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80;) ++end;
  return name.substr(0, end);
}

std::string Fill(std::string form, const std::string& table, const std::string& column, const std::string& name,
                 const std::string& owner) {
  for (const auto& [hole, value] : {std::pair<std::string, std::string>{"{t}", Quoted(table)},
                                    {"{c}", Quoted(column)}, {"{n}", Quoted(name)}, {"{o}", Quoted(owner)},
                                    {"{p}", Quoted(Leading(table, 2) + "%")}}) {
    for (std::size_t at = form.find(hole); at != std::string::npos; at = form.find(hole, at + value.size()))
      form.replace(at, hole.size(), value);
  }
  return form;
}

// The lookups the schema steps send (schema_step.cpp), the scripts' guards
// (execute_if_absent.cpp), the fixups and the checks, then other uses of
// the names. {t} and {c} are a table and one of its columns, {n} any
// object, {o} an owner, {p} a pattern of the table's first letters.
constexpr const char* kLookups[] = {
    "select 1 FROM dbo.syscolumns where id in (select id from dbo.sysobjects where name={t}) and name={c}",
    "select 1 FROM dbo.syscolumns where id in (select id from sysobjects where name={t}) and name={c}",
    "select 1 from sys.syscolumns where tname={t} and cname={c}",
    "SELECT name FROM dbo.sysobjects WHERE name={t}",
    "SELECT 1 FROM SYS.SYSTABLE WHERE table_name = {t}",
    "SELECT 1 FROM sys.systable WHERE table_name = {t} AND primary_root <> 0",
    "SELECT trigger_name FROM sys.systrigger where trigger_name={n}",
    "SELECT proc_name FROM sysprocedure WHERE proc_name={n}",
    "select 1 from sysindex where index_name={n}",
    "select 1 from sys.sysindex i join sys.systable t on i.table_id = t.table_id where i.index_name={n} and "
    "t.table_name={t}",
    "SELECT 1 FROM dbo.sysobjects WHERE name={n}",
    "SELECT 1 FROM sys.sysindex WHERE index_name={n}",
    "SELECT 1 FROM sys.sysprocedure WHERE proc_name={n}",
    "SELECT cname, coltype, nulls, default_value FROM sys.syscolumns WHERE creator = 'vorn' AND tname = {t} "
    "ORDER BY colno",
    "SELECT table_name FROM sys.systable t JOIN sys.sysuserperm u ON u.user_id = t.creator WHERE "
    "t.table_name = {t}",
    "SELECT * FROM dbo.syscolumns WHERE name = {c} AND id IN (SELECT table_id FROM sys.systable WHERE table_name "
    "= {t})",
    "SELECT * FROM sys.syscolumns WHERE {c} = cname AND {t} = tname AND creator = {o}",
    "SELECT name, type FROM dbo.sysobjects WHERE name IN ({t}, {n}, 'nothing')",
    "SELECT name FROM dbo.sysobjects WHERE name <> {t} AND name NOT IN ({n})",
    "SELECT table_name FROM sys.systable WHERE table_name < {t} OR table_name >= {n}",
    "SELECT table_name FROM sys.systable WHERE table_name <= {t} AND table_name > {n}",
    "SELECT name FROM dbo.sysobjects WHERE name LIKE {p} OR name ILIKE {n}",
    "SELECT tname, cname FROM sys.syscolumns WHERE tname NOT LIKE {p} AND cname ~ 'a'",
    "SELECT name FROM dbo.sysobjects WHERE name = {t}::varchar OR name = lower({n}) OR name = CAST({n} AS text)",
    "SELECT name FROM dbo.sysobjects WHERE name = {t}::public.citext OR {n}::public.citext = name",
    "SELECT name = {t}, name <> {n}, name = NULL, NULL <> name FROM dbo.sysobjects",
    "SELECT c.tname, c.cname FROM sys.syscolumns c JOIN sys.systable t ON t.table_name = c.tname "
    "WHERE c.cname = {c}",
    "SELECT c.cname FROM sys.syscolumns c JOIN dbo.sysobjects o ON o.name = c.cname OR o.name = c.tname "
    "WHERE o.name = {t}",
    "SELECT k.role FROM sys.sysforeignkeys k JOIN sys.systable t ON t.table_name = k.primary_tname "
    "WHERE t.table_name = {t}",
    // Names equal without regard to case tie in order and share a group,
    // and lower() folds only ASCII here: the text shown breaks the tie, and
    // a group shows the least of its names.
    "SELECT min(lower(table_name)), count(*) FROM sys.systable GROUP BY table_name ORDER BY table_name",
    "SELECT DISTINCT lower(tname) FROM sys.syscolumns WHERE creator = {o} ORDER BY 1",
    "SELECT lower(name) FROM dbo.sysobjects ORDER BY name, type, 1",
    "SELECT count(DISTINCT cname), min(colno) FROM sys.syscolumns WHERE tname = {t}",
    "SELECT upper(name), length(name), name || '.' FROM dbo.sysobjects WHERE name = {n}",
};

// Whole views, every column.
constexpr const char* kWholeViews[] = {
    "SELECT * FROM sys.systable",    "SELECT * FROM sys.syscolumn",   "SELECT * FROM sys.syscolumns",
    "SELECT * FROM dbo.sysobjects",  "SELECT * FROM dbo.syscolumns",  "SELECT * FROM sys.sysindex",
    "SELECT * FROM sys.sysprocedure", "SELECT * FROM sys.systrigger", "SELECT * FROM sys.sysviews",
    "SELECT * FROM dbo.systypes",    "SELECT * FROM sys.sysforeignkeys",
};

unsigned Seed() {
  const char* seed = std::getenv("SV_CATALOG_SEED");
  return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 58u;
}

// Every lookup for `draws` names of the catalog, each asked in random case,
// and the whole views.
void CompareViews(SideBySide& views, int draws) {
  ASSERT_TRUE(views.Ready());
  Names names = CatalogNames(views.Now());
  ASSERT_FALSE(names.columns.empty());
  ASSERT_FALSE(names.objects.empty());
  const unsigned seed = Seed();
  SCOPED_TRACE("SV_CATALOG_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (const char* sql : kWholeViews) views.ExpectSame(sql);
  for (int i = 0; i < draws; ++i) {
    const auto& [table, column] = names.columns[random() % names.columns.size()];
    const std::string& object = names.objects[random() % names.objects.size()];
    const std::string& owner = names.owners[random() % names.owners.size()];
    const std::string t = Asked(table, random), c = Asked(column, random), n = Asked(object, random);
    for (const char* form : kLookups) views.ExpectSame(Fill(form, t, c, n, owner));
    // A name given as a parameter, untyped and as text.
    views.ExpectSame("SELECT name FROM dbo.sysobjects WHERE name = $1", {t});
    views.ExpectSame("SELECT cname FROM sys.syscolumns WHERE tname = $1::text", {t});
    views.ExpectSame("SELECT table_name FROM sys.systable WHERE $1::varchar = table_name", {n});
  }
}

// Random names in mixed case, beyond ASCII too (letters that fold to ASCII
// ones among them), some equal without regard to case, of two owners.
std::string RandomName(std::mt19937& random) {
  static const std::vector<std::string> letters = {"a", "B", "c", "D", "i", "I", "k", "K", "q", "Q", "m", "x", "_",
                                                   "1", "\xC3\x84", "\xC3\xA4", "\xC4\xB0", "\xC4\xB1",
                                                   "\xE2\x84\xAA" /* the Kelvin sign */, "\xC3\x9F"};
  std::string name;
  const int length = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < length; ++i) name += letters[random() % letters.size()];
  return name;
}

std::string Ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Tables with columns, views, indexes, functions, procedures and triggers
// (one with an order), spread over the two owners' schemas.
std::vector<std::string> MixedCatalog(std::mt19937& random, int tables) {
  std::vector<std::string> sql = {
      "CREATE FUNCTION vorn.sa_test_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$"};
  for (int i = 0; i < tables; ++i) {
    const std::string schema = i % 2 ? "vxss" : "vorn";
    const std::string table = schema + "." + Ident(RandomName(random) + std::to_string(i));
    std::string columns = "id integer PRIMARY KEY";
    for (int k = 0; k < 3; ++k) columns += ", " + Ident(RandomName(random) + std::to_string(k)) + " integer";
    sql.push_back("CREATE TABLE " + table + " (" + columns + ")");
    sql.push_back("CREATE INDEX " + Ident(RandomName(random) + "_" + std::to_string(i)) + " ON " + table + " (id)");
    sql.push_back("CREATE VIEW " + schema + "." + Ident(RandomName(random) + "v" + std::to_string(i)) +
                  " AS SELECT id FROM " + table);
    sql.push_back("CREATE FUNCTION " + schema + "." + Ident(RandomName(random) + "f" + std::to_string(i)) +
                  "() RETURNS integer LANGUAGE sql AS 'SELECT 1'");
    sql.push_back("CREATE TRIGGER " + Ident((i % 3 ? "" : "~00002_") + RandomName(random) + "t" + std::to_string(i)) +
                  " AFTER UPDATE ON " + table + " FOR EACH ROW EXECUTE FUNCTION vorn.sa_test_row()");
  }
  // Names equal but for their case, in one schema and in both.
  for (const char* twin : {"vorn.\"Twin\"", "vorn.\"tWIN\"", "vxss.\"twin\"", "vxss.\"\xC3\x84rger\"",
                           "vorn.\"\xC3\xA4RGER\"", "vorn.\"\xE2\x84\xAA" "elvin\"", "vxss.\"kelvin\""})
    sql.push_back(std::string("CREATE TABLE ") + twin + " (\"Id\" integer, \"iD\" integer)");
  return sql;
}

TEST(CatalogViews, AnswerAsBeforeOnAProductDatabase) {
  for (const char* release : {"03.03.06.02", "04.04.04.02"}) {
    SCOPED_TRACE(release);
    svtest::TestMachine machine;
    svtest::ReleaseDatabase db(machine, release);
    SideBySide views(db.Name());
    CompareViews(views, 25);
    EXPECT_GT(views.Compared(), 500);
  }
}

TEST(CatalogViews, AnswerAsBeforeOnMixedCaseNamesOfTwoOwners) {
  svtest::TestMachine machine;
  svtest::TestDatabase db(machine);
  std::mt19937 random(Seed());
  std::string error;
  auto admin = AdminSession::Connect(svtest::TestEngine::Get().SocketDir(), db.Name(), &error);
  ASSERT_TRUE(admin) << error;
  for (const auto& sql : MixedCatalog(random, 24)) ASSERT_TRUE(admin->Exec(sql, &error)) << sql << "\n" << error;
  SideBySide views(db.Name());
  CompareViews(views, 60);
  // The twins are found whatever the case asked, each owner's.
  EXPECT_EQ(Answer(views.Now(), "SELECT count(*) FROM sys.systable WHERE table_name = 'TWIN'", {}), "'3'|\n");
  EXPECT_EQ(Answer(views.Now(), "SELECT count(*) FROM dbo.sysobjects WHERE name = 'KELVIN'", {}), "'2'|\n");
  EXPECT_EQ(Answer(views.Now(), "SELECT count(*) FROM sys.syscolumns WHERE tname = '\xC3\xA4rger' AND cname = 'ID'", {}),
            "'4'|\n");
}

}  // namespace
