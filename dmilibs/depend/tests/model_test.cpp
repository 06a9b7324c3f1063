// The component and dependency model built from the inventory at a request.
#include "engine_fixture.h"
#include "invenkit/session.h"
#include "win/text.h"

namespace {

using requisortest::EngineTest;
using svtest::Mif;
using svtest::MifDependency;

// Adds nothing to EngineTest; each test places MIFs with its Offer helper and reads the relations
// only after DmiDepInitialiseRequest has answered 0.
class ModelTest : public EngineTest {};

// "<type> <product>: <candidate versions>" for each dependency.
std::vector<std::string> Relations(CSWComponent* c) {
  // Gives one string per dependency in list order, so each comparison also checks the order in
  // which the engine built the dependencies.
  std::vector<std::string> out;
  for (const CSWDependency* d : *c->DependencyList()) {
    // The dependency type is printed as its raw number, and the tests compare those numbers
    // without naming them.
    std::string line = std::to_string(d->DependType());
    line.append(" ").append(win::ToUtf8(d->Product())).append(":");
    // Each candidate adds a space and its version, with "(placeholder)" glued on without a space,
    // so a placeholder with no version shows as " (placeholder)". An empty candidate list leaves
    // the line ending in ":".
    for (const CSWComponent* candidate : *d->ComponentList())
      line.append(" ")
          .append(win::ToUtf8(candidate->VersionString()))
          .append(candidate->IsDummy() ? "(placeholder)" : "");
    out.push_back(line);
  }
  return out;
}

// App carries eight rows but is expected to end up with six dependencies: the two Lib rows stay
// apart, the set rows fold together, the set-0 row disappears and the unmet rows get placeholders.
TEST_F(ModelTest, RowsBecomeDependenciesWithReverseRelations) {
  Mif app("App", "1.0");
  app.installed = "False";
  // "Lib 1.0 thru 2.0" takes both offered Lib versions and "from 2.0" with an empty upper bound
  // takes only 2.0. Gateway 1.0 thru 1.5 matches nothing offered, so its placeholder carries the
  // upper bound 1.5.
  app.dependencies = {
      MifDependency("Lib", "1.0", "2.0"),
      MifDependency("Lib", "2.0", ""),
      MifDependency("Fax", "", "", "Excluded"),
      MifDependency("Set A", "", "", "One of a set required", 3),
      MifDependency("Set B", "", "", "One of a set required", 3),
      MifDependency("Set C", "", "", "One of a set required", 5),
      MifDependency("Ignored", "", "", "One of a set required", 0),
      MifDependency("Gateway", "1.0", "1.5"),
  };
  CSWComponent* owner = Offer(app);
  CSWComponent* lib1 = Offer(Mif("Lib", "1.0"));
  // Lib 2.0, Set A and Set B are offered but not kept, because only their appearance as candidates
  // is checked.
  Offer(Mif("Lib", "2.0"));
  CSWComponent* fax1 = Offer(Mif("Fax", "1.0"));
  CSWComponent* fax2 = Offer(Mif("Fax", "2.0"));
  Offer(Mif("Set A", "1.0"));
  Offer(Mif("Set B", "1.0"));
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  // The expected lines keep the rows' order. The "Ignored" row in set 0 yields no line at all, and
  // the folded set is named after its first row, Set A.
  EXPECT_EQ(Relations(owner),
            (std::vector<std::string>{
                "2 Lib: 1.0 2.0",
                "2 Lib: 2.0",
                "1 Fax: 1.0 2.0",
                "2 Set A: 1.0 1.0",        // set 3: Set A and Set B
                "2 Set C: (placeholder)",  // no bound: a placeholder without a version
                "2 Gateway: 1.5(placeholder)",
            }));
  // Only Lib 1.0 is checked for the back-reference to App, and that back-reference carries a type
  // number different from the forward rows.
  EXPECT_EQ(Relations(lib1), std::vector<std::string>{"12 App: 1.0"});
  // An exclusion keeps the same type number on both sides, and each Fax version gets its own entry
  // pointing back at App.
  EXPECT_EQ(Relations(fax1), std::vector<std::string>{"1 App: 1.0"});  // conflicts both ways
  EXPECT_EQ(Relations(fax2), std::vector<std::string>{"1 App: 1.0"});
}

TEST_F(ModelTest, PatchesAttachToPlainBasesAnInstalledOneOnlyToInstalledBases) {
  // Both patches name Base with an empty version, so the version does not limit which Base they
  // can attach to. Only whether the base is installed differs between the two Base versions.
  Mif base1("Base", "1.0"), base2("Base", "2.0");
  base2.installed = "False";
  CSWComponent* installedBase = Offer(base1);
  CSWComponent* offeredBase = Offer(base2);
  Mif installedPatch("SU1", "1.0"), offeredPatch("SU2", "1.0");
  installedPatch.patches = svtest::MifBase("Base", "");
  offeredPatch.patches = svtest::MifBase("Base", "");
  offeredPatch.installed = "False";
  CSWComponent* su1 = Offer(installedPatch);
  CSWComponent* su2 = Offer(offeredPatch);
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  // The installed patch SU1 attaches only to the installed Base 1.0, while the offered SU2
  // attaches to both Base versions.
  EXPECT_EQ(Relations(su1), std::vector<std::string>{"4 Base: 1.0"});
  EXPECT_EQ(Relations(su2), std::vector<std::string>{"4 Base: 1.0 2.0"});
  // Base 1.0 holds one reverse dependency named after SU1, with two candidates at 1.0, which are
  // SU1 and SU2. Base 2.0 holds only SU2.
  EXPECT_EQ(Relations(installedBase), std::vector<std::string>{"15 SU1: 1.0 1.0"});
  EXPECT_EQ(Relations(offeredBase), std::vector<std::string>{"15 SU2: 1.0"});
  // A patch is never an existing version of its base's product, nor has one.
  EXPECT_EQ(offeredBase->FindExistingVersion(), installedBase);
  EXPECT_EQ(su1->FindExistingVersion(), nullptr);
}

TEST_F(ModelTest, ASuiteHoldsEveryVersionOfItsMembersAndTellsThemItsId) {
  Mif suite("Suite", "1.0");
  // The member row names Server 1.0, yet the suite's dependency is expected to hold the offered
  // Server 2.0 as well.
  suite.members = {{"Server", "1.0"}};
  CSWComponent* whole = Offer(suite);
  CSWComponent* server1 = Offer(Mif("Server", "1.0"));
  Mif next("Server", "2.0");
  next.installed = "False";
  Offer(next);
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  EXPECT_EQ(Relations(whole), std::vector<std::string>{"14 Server: 1.0 2.0"});
  EXPECT_EQ(Relations(server1), std::vector<std::string>{"13 Suite: 1.0"});
  // The install-info group of Server 1.0 is read through the engine's session, and its suite ID
  // must equal the suite's component ID, cast to a signed 32-bit value for the comparison.
  CDmiSession* session = nullptr;
  DmiDepGetSessionObj(&session);
  EXPECT_EQ(session->InstallInfoGrp(server1->DmiSWComponent())->SuiteCompID(),
            static_cast<std::int32_t>(whole->ComponentID()));
}

TEST_F(ModelTest, DumpsAComponentsIdentityAndDependencies) {
  Mif app("App", "1.0b");
  app.dependencies = {MifDependency("Gateway", "1.0", "")};
  CSWComponent* owner = Offer(app);
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  // All three dumps write to one DumpContext in call order, so the expected text is their three
  // blocks in sequence. App, the only component offered, shows ID 1. The empty upper bound prints
  // nothing after "thru", and the candidate shows 1.0, the lower bound, unlike the 1.5 taken from
  // the bounded Gateway row in the first test.
  classlib::DumpContext dc;
  owner->DumpIdent(dc);
  owner->DumpDependencies(dc);
  owner->DumpAction(dc);
  EXPECT_EQ(dc.Text(),
            "Component ID:      1\n"
            "Mfgr/Prod/ver:     Orvane Networks/App/1.0b\n"
            "Parsed version:    1.0b\n"
            "Subtype:           2\n"
            "Is present:        Yes\n"
            "needs Orvane Networks/Gateway vers 1.0 thru \n"
            "  -> 0/Orvane Networks/Gateway/1.0\n"
            "Component Orvane Networks/App/1.0b - No action\n");
}

}  // namespace
