// The catalog fingerprint: two databases alike in all but one fact differ
// in exactly that fact, and the differences read as the facts they are.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog_fingerprint.h"
#include "release_database.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using svcatalog::Difference;

// The differences as "- key", "+ key" and "~ key", in their order.
std::vector<std::string> Keys(const std::vector<Difference>& differences) {
  std::vector<std::string> keys;
  for (const auto& d : differences)
    keys.push_back(std::string(d.side == Difference::kOnlyFirst ? "- " : d.side == Difference::kOnlySecond ? "+ " : "~ ") +
                   d.Key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

const char* kBase =
    "CREATE DOMAIN vorn.tflag AS smallint CHECK (VALUE IN (0, 1));"
    "CREATE TABLE vorn.t (a integer PRIMARY KEY, b varchar(10) NOT NULL DEFAULT 'x', c vorn.tflag DEFAULT 0);"
    "CREATE TABLE vorn.u (id integer PRIMARY KEY, a integer, "
    "  CONSTRAINT t FOREIGN KEY (a) REFERENCES vorn.t (a) ON DELETE CASCADE ON UPDATE RESTRICT);"
    "CREATE INDEX tb ON vorn.t (b);"
    "CREATE FUNCTION vorn.f() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;"
    "CREATE TRIGGER a1 BEFORE INSERT ON vorn.t FOR EACH ROW EXECUTE FUNCTION vorn.f();"
    "CREATE TRIGGER b1 BEFORE INSERT OR UPDATE OF c ON vorn.t FOR EACH ROW EXECUTE FUNCTION vorn.f();"
    "CREATE FUNCTION vorn.g(x integer) RETURNS integer LANGUAGE sql AS $$ SELECT x $$;"
    "INSERT INTO vorn.t VALUES (1, 'one', 0), (2, 'two', 1);"
    "CREATE TABLE vorn.qmmboxuser (mailboxid integer PRIMARY KEY, name varchar(20));"
    "INSERT INTO vorn.qmmboxuser VALUES (11, 'admin'), (101, 'user');"
    "CREATE TABLE vorn.vxstation (mailboxid integer, phonenumber varchar(30));"
    "INSERT INTO vorn.vxstation VALUES (101, '4000');";

struct Case {
  const char* name;
  const char* change;  // run on the second database only
  std::vector<std::string> expected;
};

const Case kCases[] = {
    {"nothing", "", {}},
    {"a wider column", "ALTER TABLE vorn.t ALTER COLUMN b TYPE varchar(20)", {"~ column vorn.t.b"}},
    {"a nullable column", "ALTER TABLE vorn.t ALTER COLUMN b DROP NOT NULL", {"~ column vorn.t.b"}},
    {"another default", "ALTER TABLE vorn.t ALTER COLUMN c SET DEFAULT 1", {"~ column vorn.t.c"}},
    {"a new column: its table's order and rows change with it", "ALTER TABLE vorn.t ADD d integer DEFAULT 5",
     {"+ column vorn.t.d", "~ columns vorn.t", "~ row vorn.t(1)", "~ row vorn.t(2)"}},
    {"a key's action",
     "ALTER TABLE vorn.u DROP CONSTRAINT t; ALTER TABLE vorn.u ADD CONSTRAINT t FOREIGN KEY (a) "
     "REFERENCES vorn.t (a) ON DELETE RESTRICT ON UPDATE RESTRICT",
     {"~ key vorn.u.t"}},
    {"an index made unique", "DROP INDEX vorn.tb; CREATE UNIQUE INDEX tb ON vorn.t (b)", {"~ index vorn.t.tb"}},
    {"a trigger's events", "DROP TRIGGER b1 ON vorn.t; CREATE TRIGGER b1 BEFORE UPDATE ON vorn.t "
                           "FOR EACH ROW EXECUTE FUNCTION vorn.f()",
     {"~ trigger vorn.t.b1"}},
    {"a trigger that fires first moves the others on",
     "CREATE TRIGGER a0 BEFORE INSERT ON vorn.t FOR EACH ROW EXECUTE FUNCTION vorn.f()",
     {"+ trigger vorn.t.a0", "~ trigger vorn.t.a1", "~ trigger vorn.t.b1"}},
    {"a trigger's ORDER, though it fires where it did",
     "DROP TRIGGER b1 ON vorn.t; CALL svcompat.sa_create_ordered_trigger('vorn.t', 'b1', 2, 'CREATE TRIGGER %I "
     "BEFORE INSERT OR UPDATE OF c ON vorn.t FOR EACH ROW EXECUTE FUNCTION vorn.f()')",
     {"~ trigger vorn.t.b1"}},
    {"a trigger of another time keeps the order",
     "CREATE TRIGGER a0 AFTER INSERT ON vorn.t FOR EACH ROW EXECUTE FUNCTION vorn.f()", {"+ trigger vorn.t.a0"}},
    {"a function's arguments",
     "DROP FUNCTION vorn.g(integer); CREATE FUNCTION vorn.g(y bigint) RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$",
     {"~ body vorn.g", "~ procedure vorn.g"}},
    {"a body only", "CREATE OR REPLACE FUNCTION vorn.g(x integer) RETURNS integer LANGUAGE sql AS $$ SELECT x + 1 $$",
     {"~ body vorn.g"}},
    {"a body in other case and white space is the same body",
     "CREATE OR REPLACE FUNCTION vorn.g(x integer) RETURNS integer LANGUAGE sql AS $$\n  select\tX  $$", {}},
    {"a trigger function's body",
     "CREATE OR REPLACE FUNCTION vorn.f() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$",
     {"~ body vorn.f"}},
    {"a trigger function's options", "ALTER FUNCTION vorn.f() SECURITY DEFINER", {"~ body vorn.f"}},
    {"a domain's check", "ALTER DOMAIN vorn.tflag ADD CONSTRAINT more CHECK (VALUE >= 0)", {"~ domain vorn.tflag"}},
    {"a reference row's value", "UPDATE vorn.t SET b = 'uno' WHERE a = 1", {"~ row vorn.t(1)"}},
    {"a built-in mailbox", "UPDATE vorn.qmmboxuser SET name = 'root' WHERE mailboxid = 11",
     {"~ row vorn.qmmboxuser(11)"}},
    {"a populated mailbox and its station are not reference rows",
     "UPDATE vorn.qmmboxuser SET name = 'other' WHERE mailboxid = 101; INSERT INTO vorn.vxstation VALUES (102, '1')",
     {}},
    {"a new table is one difference", "CREATE TABLE vorn.n (x integer PRIMARY KEY, y text); INSERT INTO vorn.n VALUES (1, 'a')",
     {"+ table vorn.n"}},
    {"a dropped table too", "DROP TABLE vorn.u", {"- table vorn.u"}},
};

class CatalogFingerprint : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
};

TEST_F(CatalogFingerprint, TwoDatabasesDifferInExactlyTheFactsChanged) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    svtest::TestDatabase first(machine, "one"), second(machine, "two");
    first.Exec(kBase);
    second.Exec(kBase);
    if (*c.change) second.Exec(c.change);
    auto differences = svcatalog::Compare(svtest::CatalogFingerprint(first.Name()),
                                          svtest::CatalogFingerprint(second.Name()));
    EXPECT_EQ(Keys(differences), c.expected) << svcatalog::Describe(differences, "first", "second");
  }
}

TEST_F(CatalogFingerprint, DescribesEachDifferenceReadably) {
  svtest::TestDatabase first(machine, "one"), second(machine, "two");
  first.Exec(kBase);
  second.Exec(kBase);
  second.Exec("ALTER TABLE vorn.t ALTER COLUMN b TYPE varchar(20); CREATE TABLE vorn.n (x integer PRIMARY KEY);"
              "INSERT INTO vorn.n VALUES (1), (2); DROP FUNCTION vorn.g(integer)");
  std::string text = svcatalog::Describe(
      svcatalog::Compare(svtest::CatalogFingerprint(first.Name()), svtest::CatalogFingerprint(second.Name())),
      "03.03.06.02", "03.10.12.00");
  EXPECT_NE(text.find("4 differences between 03.03.06.02 (-) and 03.10.12.00 (+):\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  ~ column vorn.t.b\n      - character varying(10) not null default 'x'::character varying\n"
                      "      + character varying(20) not null default 'x'::character varying\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  + table vorn.n: (1 column, 2 rows)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  - procedure vorn.g: function (x integer) returns integer\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  - body vorn.g: create or replace function vorn.g(x integer) returns integer language sql as "
                      "$function$ select x $function$\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(svcatalog::Describe({}, "a", "b"), "no difference between a and b\n");
}

TEST_F(CatalogFingerprint, ReadsBackFromItsText) {
  svtest::TestDatabase db(machine);
  db.Exec(kBase);
  svcatalog::Fingerprint read = svtest::CatalogFingerprint(db.Name()), parsed;
  std::string error;
  ASSERT_TRUE(svcatalog::Fingerprint::Parse(read.Text(), &parsed, &error)) << error;
  EXPECT_TRUE(svcatalog::Compare(read, parsed).empty());
  for (const auto& f : parsed.facts) {
    if (f.key == "column vorn.t.b") {
      EXPECT_EQ(f.table, "vorn.t");
    }
  }
  EXPECT_FALSE(svcatalog::Fingerprint::Parse("table vorn.t\nnot a fact: x\n", &parsed, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
