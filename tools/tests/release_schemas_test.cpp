// The product databases per release (machines/schemas): the ledger's map of
// releases against the upgrade's ladder, every baseline loaded through the
// driver in its chain's order, and each release's catalog fingerprint
// against the one before it: they differ exactly where the ledger says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "catalog_fingerprint.h"
#include "release_builder.h"
#include "release_database.h"
#include "release_ledger.h"
#include "schema_script.h"
#include "test_engine.h"
#include "test_machine.h"
#include "../../standin/sqlany/tests/odbc_session.h"

namespace {

namespace fs = std::filesystem;
using svcatalog::Difference;
using svtool::ReleaseLedger;

// The releases of the upgrade's 18 ladder groups, in order.
const std::vector<std::vector<std::string>> kLadderGroups = {
    {"02.01.27.05", "02.50.06.14", "03.02.01.00", "03.03.06.00", "03.03.06.01", "03.03.06.02"},
    {"03.10.12.00"},
    {"03.11.00.00", "03.11.02.00", "03.11.03.00"},
    {"03.12.04.00"},
    {"04.00.00.00", "04.00.01.00", "04.00.02.00", "04.01.00.00", "04.01.01.00"},
    {"04.01.02.00", "04.01.03.00", "04.01.04.00"},
    {"04.01.05.00"},
    {"04.01.06.00"},
    {"04.01.07.00", "04.01.08.00"},
    {"04.01.09.00", "04.01.10.00"},
    {"04.02.00.00"},
    {"04.02.01.00", "04.02.02.00", "04.02.03.00"},
    {"04.02.04.00", "04.02.05.00", "04.02.06.00"},
    {"04.03.00.00"},
    {"04.03.01.00"},
    {"04.03.02.00", "04.03.03.00", "04.03.04.00", "04.03.05.00", "04.03.06.00", "04.03.07.00"},
    {"04.03.08.00", "04.03.09.00", "04.03.10.00", "04.03.11.00", "04.03.12.00", "04.03.13.00"},
    {"04.04.00.00", "04.04.01.00", "04.04.02.00", "04.04.03.00", "04.04.04.00", "04.04.04.01"},
};

std::string Folder() { return svtest::SourceDir() + "/machines/schemas"; }

ReleaseLedger ReadLedger() {
  ReleaseLedger ledger;
  std::string error;
  EXPECT_TRUE(ReleaseLedger::Read(Folder(), &ledger, &error)) << error;
  return ledger;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ------------------------------------------------------------ the ledger's own sections

// "## <section>" of the ledger: its "### <name>" subsections with the
// backquoted first cells of their table rows and the second cells.
using Entries = std::vector<std::pair<std::string, std::string>>;

std::map<std::string, Entries> Subsections(const std::string& section) {
  std::map<std::string, Entries> out;
  std::stringstream in(ReadText(Folder() + "/README.md"));
  bool inSection = false;
  std::string current;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## " + section;
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("### ", 0) == 0) {
      current = line.substr(4);
      current.erase(std::remove(current.begin(), current.end(), '`'), current.end());
      out[current];
      continue;
    }
    if (current.empty() || line.rfind("| `", 0) != 0) continue;
    std::size_t close = line.find('`', 3);
    std::size_t bar = line.find('|', close);
    std::string rest = bar == std::string::npos ? "" : line.substr(bar + 1);
    rest = rest.substr(0, rest.find('|'));
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    out[current].push_back({line.substr(3, close - 3), rest});
  }
  return out;
}

// The body fact an entry marked "body" names: a procedure's own, or the
// function of a trigger (which has the trigger's name).
std::string BodyKey(const std::string& entryKey) {
  if (entryKey.rfind("procedure ", 0) == 0) return "body " + entryKey.substr(std::string("procedure ").size());
  if (entryKey.rfind("trigger ", 0) != 0) return "";
  std::string name = entryKey.substr(std::string("trigger ").size());
  std::size_t table = name.find('.'), trigger = name.rfind('.');
  if (table == std::string::npos || trigger == table) return "";
  return "body " + name.substr(0, table) + name.substr(trigger);
}

// An entry marked "body": a new body of a trigger or procedure, and nothing else of it.
bool IsBody(const std::pair<std::string, std::string>& entry) { return entry.second.rfind("body", 0) == 0; }

// A difference is the ledger's when it names the difference's key, its
// table (a new or dropped table), or, for the order of a table's columns and
// for its rows, one of its columns ("rows <table>" names changed rows); a
// body changes where an entry names its procedure or trigger.
bool Covers(const Entries& entries, const Difference& d) {
  const svcatalog::Fact& f = d.side == Difference::kOnlySecond ? d.second : d.first;
  for (const auto& [key, change] : entries) {
    if (key == f.key || key == "table " + f.table) return true;
    bool columnOfTable = key.rfind("column " + f.table + ".", 0) == 0;
    if ((f.kind == "columns" || f.kind == "row") && columnOfTable) return true;
    if (f.kind == "row" && key == "rows " + f.table) return true;
    if (f.kind == "body" && BodyKey(key) == f.key) return true;
  }
  return false;
}

// Every entry is among the differences.
bool Seen(const std::pair<std::string, std::string>& entry, const std::vector<Difference>& differences) {
  for (const auto& d : differences) {
    const svcatalog::Fact& f = d.side == Difference::kOnlySecond ? d.second : d.first;
    if (IsBody(entry) ? BodyKey(entry.first) == f.key : entry.first == f.key) return true;
    if (entry.first == "table " + f.table) return true;
    if (entry.first == "rows " + f.table && f.kind == "row") return true;
  }
  return false;
}

void ExpectLedgerChanges(const std::string& file, const Entries& entries, const std::vector<Difference>& differences,
                         const std::string& before) {
  for (const auto& d : differences)
    EXPECT_TRUE(Covers(entries, d)) << file << " changes what the ledger does not say:\n"
                                    << svcatalog::Describe({d}, before, file);
  for (const auto& e : entries)
    EXPECT_TRUE(Seen(e, differences)) << file << ": the ledger says " << e.first << " (" << e.second
                                      << ") changes, and it does not";
}

// ------------------------------------------------------------ the map

TEST(ReleaseLedger, MapsEveryReleaseOfTheLaddersGroupsToItsBaseline) {
  ReleaseLedger ledger = ReadLedger();
  const auto& releases = ledger.Releases();
  std::size_t at = 0;
  for (std::size_t g = 0; g < kLadderGroups.size(); ++g)
    for (const auto& release : kLadderGroups[g]) {
      ASSERT_LT(at, releases.size());
      EXPECT_EQ(releases[at].release, release);
      EXPECT_EQ(releases[at].group, static_cast<int>(g + 1)) << release;
      ++at;
    }
  EXPECT_EQ(at, 52u);
  ASSERT_EQ(releases.size(), 53u);
  EXPECT_EQ(ledger.Target().release, "04.04.04.02");

  // Every file of the folder is a baseline of the ledger, and the chain of
  // a release ends with the file that serves it.
  std::set<std::string> baselines;
  for (const auto* r : ledger.Baselines()) baselines.insert(r->baseline);
  for (const auto& entry : fs::directory_iterator(Folder()))
    if (entry.path().extension() == ".sql") {
      EXPECT_TRUE(baselines.count(entry.path().filename().string())) << entry.path() << " serves no release";
    }
  auto chain = ledger.Chain("03.03.06.01");
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(fs::path(chain.front()).filename(), "02.01.27.05.sql");
  EXPECT_EQ(fs::path(chain.back()).filename(), "03.03.06.00.sql");
  EXPECT_EQ(ledger.Chain("04.04.04.02").size(), 1u) << "the target is whole";
  EXPECT_TRUE(ledger.Chain("03.05.00.00").empty());
}

TEST(ReleaseLedger, RefusesATableThatBreaksItsRules) {
  struct Case {
    const char* name;
    const char* rows;
    const char* message;
  } cases[] = {
      {"a group begins with another's file", "| 1 | 02.01.27.05 | `02.01.27.05.sql` |\n"
                                             "| 2 | 03.10.12.00 | `02.01.27.05.sql` |\n",
       "begins a group"},
      {"releases out of order", "| 1 | 03.10.12.00 | `03.10.12.00.sql` |\n| 1 | 02.01.27.05 | `03.10.12.00.sql` |\n",
       "does not follow"},
      {"a group skipped", "| 1 | 02.01.27.05 | `02.01.27.05.sql` |\n| 3 | 03.10.12.00 | `03.10.12.00.sql` |\n",
       "group 3 after group 1"},
      {"a file that is missing", "| 1 | 02.01.27.05 | `02.01.27.05.sql` |\n| 1 | 02.50.06.14 | `02.50.06.14.sql` |\n",
       "02.50.06.14.sql is missing"},
      {"no target", "| 1 | 02.01.27.05 | `02.01.27.05.sql` |\n", "end with the target"},
      {"not a release", "| 1 | 2.1.27 | `02.01.27.05.sql` |\n", "is not a release"},
  };
  svtest::TestMachine machine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = machine.Root() + "/schemas";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* file : {"02.01.27.05.sql", "03.10.12.00.sql", "04.04.04.02.sql"})
      std::ofstream(folder + "/" + file) << "SELECT 1\ngo\n";
    std::string target = std::string(c.message) == "end with the target" ? "" : "| target | 04.04.04.02 | `04.04.04.02.sql` |\n";
    std::ofstream(folder + "/README.md") << "## Releases and their baselines\n\n| group | release | baseline |\n"
                                         << "|---|---|---|\n" << c.rows << target;
    ReleaseLedger ledger;
    std::string error;
    EXPECT_FALSE(ReleaseLedger::Read(folder, &ledger, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(ReleaseLedger, HasASectionForEveryTableOfTheTarget) {
  svtest::TestMachine machine("demo");
  svtest::ReleaseDatabase target(machine, "04.04.04.02");
  auto sections = Subsections("Tables");
  for (const auto& f : svtest::CatalogFingerprint(target.Name()).facts) {
    if (f.kind != "table") continue;
    std::string name = f.table.substr(f.table.find('.') + 1);
    bool found = false;
    for (const auto& [section, entries] : sections) {
      std::string lower;
      for (char c : section) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      found = found || lower == name;
    }
    EXPECT_TRUE(found) << "the ledger has no section for " << f.table;
  }
}

// ------------------------------------------------------------ the baselines

TEST(ReleaseBaselines, EachSplitsIntoStatementsWithItsSettingsFilled) {
  svtest::TestMachine machine;
  ReleaseLedger ledger = ReadLedger();
  for (const auto* r : ledger.Baselines()) {
    std::vector<svtool::ScriptStatement> statements;
    std::vector<std::string> secrets;
    std::string error;
    EXPECT_TRUE(svtool::ReadScript(Folder() + "/" + r->baseline, &statements, &secrets, &error)) << error;
    for (const auto& s : statements)
      EXPECT_EQ(s.text.find("{{"), std::string::npos) << r->baseline << ": line " << s.line;
  }
}

// One database, the baselines run on it file by file in the chain's order:
// each loads, and the fingerprint after it differs from the one before it
// exactly where the ledger's entries for that file say. The whole target
// then differs from the last release of the chain as the ledger says too.
TEST(ReleaseBaselines, LoadInChainOrderAndChangeWhatTheLedgerSays) {
  svtest::TestMachine machine("demo");
  svtest::TestDatabase chain(machine);
  ReleaseLedger ledger = ReadLedger();
  auto changes = Subsections("Changes by release");
  svtool::LoginPasswords passwords;
  std::string error;
  ASSERT_TRUE(passwords.Read(&error)) << error;
  std::string database = std::string("ENG=") + svtest::TestEngine::kEngineName + ";DBN=" + chain.Name();

  svcatalog::Fingerprint before = svtest::CatalogFingerprint(chain.Name());
  std::string beforeName = "the empty database";
  bool first = true;
  for (const auto* r : ledger.Baselines()) {
    if (r->group == 0) continue;
    SCOPED_TRACE(r->baseline);
    svtool::ReleaseBuild build{database, svtest::TestEngine::kDbaPassword, r->release,
                               {Folder() + "/" + r->baseline}};
    build.makeLogins = first;
    build.grantTables = false;
    svtool::BuildCount count;
    ASSERT_TRUE(svtool::BuildRelease(build, passwords, &count, &error)) << error;
    svcatalog::Fingerprint after = svtest::CatalogFingerprint(chain.Name());
    if (!first) {
      ASSERT_TRUE(changes.count(r->baseline)) << "the ledger says nothing of what " << r->baseline << " changes";
      ExpectLedgerChanges(r->baseline, changes[r->baseline], svcatalog::Compare(before, after), beforeName);
    }
    // A release built whole from its chain is the same as this one.
    if (r->release == "03.03.06.02") {
      EXPECT_TRUE(svtest::SameCatalog(svtest::ReleaseImage("03.03.06.02"), chain.Name()));
    }
    before = after;
    beforeName = r->baseline;
    first = false;
  }
  std::string target = svtest::ReleaseImage(ledger.Target().release);
  ExpectLedgerChanges(ledger.Target().baseline, changes[ledger.Target().baseline],
                      svcatalog::Compare(before, svtest::CatalogFingerprint(target)), beforeName);
}

TEST(ReleaseBaselines, TwoLoadsOfTheTargetAreEqualAndReleasesApartDiffer) {
  svtest::TestMachine machine("demo");
  svtest::ReleaseDatabase one(machine, "04.04.04.02");
  // A second load of its own (another image: a population of one mailbox
  // would change it, faults too, so the plain target built again).
  svtest::TestDatabase two(machine, "sysops");
  svtool::LoginPasswords passwords;
  std::string error;
  ASSERT_TRUE(passwords.Read(&error)) << error;
  svtool::ReleaseBuild build{std::string("ENG=") + svtest::TestEngine::kEngineName + ";DBN=" + two.Name(),
                             svtest::TestEngine::kDbaPassword, "04.04.04.02", ReadLedger().Chain("04.04.04.02")};
  svtool::BuildCount count;
  ASSERT_TRUE(svtool::BuildRelease(build, passwords, &count, &error)) << error;
  EXPECT_TRUE(svtest::SameCatalog(one.Name(), two.Name()));
  EXPECT_FALSE(svtest::SameCatalog(one.Name(), svtest::ReleaseImage("03.03.06.02")));
}

// Each test's database is a clone of the image: its own, with its logins.
TEST(ReleaseDatabases, AreClonesOfOneImageThatTestsChangeOnTheirOwn) {
  svtest::TestMachine machine("demo");
  svtest::ReleaseDatabase one(machine, "03.03.06.02"), two(machine, "03.03.06.02", {}, "sysops");
  EXPECT_NE(one.Name(), two.Name());
  EXPECT_TRUE(svtest::SameCatalog(svtest::ReleaseImage("03.03.06.02"), one.Name()));
  one.Exec("UPDATE vorn.QMCounter SET Counter = 99 WHERE CounterID = 3");
  EXPECT_EQ(one.Value("SELECT Counter FROM vorn.QMCounter WHERE CounterID = 3"), "99");
  EXPECT_EQ(two.Value("SELECT Counter FROM vorn.QMCounter WHERE CounterID = 3"), "12");
  EXPECT_EQ(svtest::TestEngine::Get().Value(svtest::ReleaseImage("03.03.06.02"),
                                            "SELECT Counter FROM vorn.QMCounter WHERE CounterID = 3"),
            "12");
  // The built-in logins reach the clone through its data source.
  for (const auto* db : {&one, &two}) {
    sqlany_test::OdbcSession vorn;
    ASSERT_TRUE(SQL_SUCCEEDED(vorn.Connect(db->ConnectString("vorn", "_tqx41")))) << vorn.Last().message;
    EXPECT_EQ(vorn.Value("SELECT count(*) FROM QMCOS"), "6");
  }
}

// An image is built on the image of the release before it (its own file
// run, or only its release recorded when it shares that one's baseline):
// the last two releases of the ladder, one with a file of its own and one
// sharing it, are what their chain makes whole, catalog, table grants and
// service record alike.
TEST(ReleaseImages, BuiltOnTheReleaseBeforeAreTheirChainBuiltWhole) {
  svtest::TestMachine machine("demo");
  ReleaseLedger ledger = ReadLedger();
  svtool::LoginPasswords passwords;
  std::string error;
  ASSERT_TRUE(passwords.Read(&error)) << error;
  const auto& releases = ledger.Releases();
  ASSERT_GE(releases.size(), 3u);
  const std::string own = releases[releases.size() - 3].release, shared = releases[releases.size() - 2].release;
  ASSERT_EQ(ledger.Chain(own), ledger.Chain(shared)) << shared << " shares the baseline of " << own;
  ASSERT_NE(ledger.Chain(own), ledger.Chain(releases[releases.size() - 4].release)) << own << " has a file of its own";
  const std::string grants =
      "SELECT string_agg(grantee || ' ' || table_schema || '.' || table_name || ' ' || privilege_type, ', ' "
      "ORDER BY grantee, table_schema, table_name, privilege_type) FROM information_schema.role_table_grants "
      "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')";
  const std::string service = "SELECT VersionID || ' ' || OldestClientVersion FROM vorn.VXServiceRecord WHERE ServiceID = 1";
  svtest::TestDatabase whole(machine, "sysops");
  const std::string database = std::string("ENG=") + svtest::TestEngine::kEngineName + ";DBN=" + whole.Name();
  for (const std::string& release : {own, shared}) {
    SCOPED_TRACE(release);
    svtest::ReleaseDatabase image(machine, release);
    // The chain whole, then (the same files) only the release recorded again.
    svtool::ReleaseBuild build{database, svtest::TestEngine::kDbaPassword, release,
                               release == own ? ledger.Chain(release) : std::vector<std::string>{}};
    build.makeLogins = build.grantTables = release == own;
    svtool::BuildCount count;
    ASSERT_TRUE(svtool::BuildRelease(build, passwords, &count, &error)) << error;
    EXPECT_TRUE(svtest::SameCatalog(image.Name(), whole.Name()));
    EXPECT_EQ(image.Value(grants), whole.Value(grants));
    EXPECT_EQ(image.Value(service), release + " " + release);
    EXPECT_EQ(whole.Value(service), release + " " + release);
  }
}

}  // namespace
