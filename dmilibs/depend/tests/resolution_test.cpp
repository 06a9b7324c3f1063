// Resolution and ordering, as a table: small MIFs offered to the engine and
// the actions requested, against the result code, the ordered actions and
// the error with its component and reason.
#include <gtest/gtest.h>

#include <memory>

#include "mif_fixture.h"
#include "requisor.h"
#include "test_machine.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

using svtest::Mif;
using svtest::MifDependency;
using svtest::MifMember;

// One MIF to place, with the capability bits and priority passed to DmiDepInstallMIF; priority
// defaults to 0.
struct Offered {
  Mif mif;
  int capabilities;
  int priority = 0;
};

// Finds an offered component by product and version, and gives the action set on it before the
// request is resolved.
struct Requested {
  std::string product;
  std::string version;
  SWCompAction_t action;
};

// code is compared with the answer of DmiDepRequestActions and with the ErrorStatus of every
// flagged component; order is compared only when code is 0.
struct Expected {
  std::uint32_t code;
  std::vector<std::string> order;    // "<product> <version> <action>"
  std::vector<std::string> flagged;  // the error list
  std::string errorComponent;        // the first flagged one's error component
  std::u16string reason;
};

struct Case {
  const char* what;
  std::vector<Offered> offered;
  std::vector<Requested> request;
  Expected expected;
};

constexpr int kIn = SW_ACTION_INSTALL, kTo = SW_ACTION_UPGRADE_TO, kUn = SW_ACTION_UNINSTALL,
              kFrom = SW_ACTION_UPGRADE_FROM;

// Returns the MIF unchanged, because a MIF counts as installed unless installed is set to "False";
// it only gives that case a name in the table.
Mif Installed(Mif mif) { return mif; }
Mif NotInstalled(Mif mif) {
  mif.installed = "False";
  return mif;
}
Mif Needing(Mif mif, std::vector<MifDependency> dependencies) {
  mif.dependencies = std::move(dependencies);
  return mif;
}
Mif Holding(Mif mif, std::vector<MifMember> members) {
  mif.members = std::move(members);
  return mif;
}
// The base version is empty, so the patch names only the base product.
Mif Patching(Mif mif, const std::string& product) {
  mif.patches = svtest::MifBase(product, "");
  return mif;
}

// A null component prints as "none", which is what the cases expect for an error component that is
// absent.
std::string Label(const CSWComponent* c) {
  return c ? win::ToUtf8(c->Product() + u" " + c->VersionString()) : "none";
}

// Any value other than the four actions, including no action, prints as "No action".
std::string ActionName(SWCompAction_t action) {
  switch (action) {
    case SW_ACTION_INSTALL:
      return "Install";
    case SW_ACTION_UPGRADE_TO:
      return "Upgrade to";
    case SW_ACTION_UNINSTALL:
      return "Uninstall";
    case SW_ACTION_UPGRADE_FROM:
      return "Upgrade from";
    default:
      return "No action";
  }
}

// Each case gets a fresh TestMachine and its own session, so no components carry over between
// cases. The sleep hook is replaced with a no-op so the engine's waits take no time.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  svtest::TestMachine machine;
  win::SetSleepForTest([](win::DWORD) {});
  ASSERT_EQ(DmiDepInitialiseSession(), 0u);
  int file = 0;
  for (const Offered& o : c.offered) {
    // Files are named m1.mif, m2.mif and so on in offer order; the counter only keeps the names
    // distinct.
    std::string path =
        svtest::PlaceMif(machine, o.mif.Text(), std::string("m") + std::to_string(++file) + ".mif");
    CSWComponent* component = nullptr;
    std::uint32_t id = 0;
    ASSERT_EQ(DmiDepInstallMIF(win::W(path).c_str(), &component, &id, o.capabilities, o.priority),
              0u)
        << o.mif.product;
  }
  // The request begins only after every MIF is installed, so the lookups below can find every
  // offered component.
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  CSWComponentList request;
  for (const Requested& r : c.request) {
    // A lookup that finds nothing ends the case and names the product and version it missed.
    CSWComponent* component =
        DmiDepLookupComponent(u"Orvane", win::W(r.product).c_str(), win::W(r.version).c_str());
    ASSERT_NE(component, nullptr) << r.product << " " << r.version;
    // The action is set on the component itself, and the component then joins the request list.
    component->Action(r.action);
    request.push_back(component);
  }
  CSWComponentList* actions = nullptr;
  CSWComponentList* errors = nullptr;
  // The test takes ownership of both returned lists through unique_ptrs, so they are freed
  // whichever checks fail.
  EXPECT_EQ(DmiDepRequestActions(&request, &actions, &errors), c.expected.code);
  std::unique_ptr<CSWComponentList> ownedActions(actions), ownedErrors(errors);
  std::vector<std::string> order;
  // The action list is walked even when the code is not 0, so the call must hand back a list in
  // that case too; only on success is its order compared.
  for (const CSWComponent* a : *actions) order.push_back(Label(a) + " " + ActionName(a->Action()));
  if (c.expected.code == 0) {
    EXPECT_EQ(order, c.expected.order);
  }
  std::vector<std::string> flagged;
  // Every flagged component must carry the case's code and reason, not just the first one.
  for (const CSWComponent* e : *errors) {
    flagged.push_back(Label(e));
    EXPECT_EQ(e->ErrorStatus(), c.expected.code) << Label(e);
    EXPECT_EQ(e->ErrorReason(), c.expected.reason) << Label(e);
  }
  EXPECT_EQ(flagged, c.expected.flagged);
  // Only the first flagged component's error component is checked, and only when something was
  // flagged.
  if (!errors->empty()) {
    EXPECT_EQ(Label(errors->front()->ErrorComponent()), c.expected.errorComponent);
  }
  EXPECT_EQ(DmiDepTerminateSession(), 0u);
}

// Used as templates by several cases; the helpers take their MIF by value, so each case changes
// its own copy.
const Mif kServer1("Server", "1.0"), kServer2("Server", "2.0");

TEST(Resolution, TableOfRequests) {
  // In the priority row the removals come first, highest priority first: D (9) then C (1). The
  // installs follow, lowest first: B (3) then A (5). In the first cycle row, B (3) installs before
  // A (5); in the mixed row, Suite goes first although it ranks after Server.
  const Case cases[] = {
      {"an upgrade: the old version goes right before the new one",
       {{Installed(kServer1), kUn}, {NotInstalled(kServer2), kIn | kTo}},
       {{"Server", "2.0", SW_ACTION_UPGRADE_TO}},
       {0, {"Server 1.0 Upgrade from", "Server 2.0 Upgrade to"}, {}, "", u""}},
      {"an install the requested version cannot take",
       {{Installed(kServer1), kUn}, {NotInstalled(kServer2), kIn}},
       {{"Server", "2.0", SW_ACTION_INSTALL}},
       {0x4207, {}, {"Server 2.0"}, "none", u"setup program request"}},
      {"an install refused as the same version as one that must stay",
       {{Installed(kServer1), 0},
        {[] {
           // Server 1.0 is offered with no capability, so nothing may remove it. Requesting the
           // upgrade of 2.0 then flags 1.0, with 2.0 as its error component.
           Mif m = NotInstalled(kServer2);
           m.upgradeToFailed = "True";  // so the old one gets no "upgrade from"
           return m;
         }(),
         kIn | kTo}},
       {{"Server", "2.0", SW_ACTION_UPGRADE_TO}},
       {0x4207, {}, {"Server 1.0"}, "Server 2.0", u"same version as"}},
      {"an ambiguity: two versions could satisfy the need",
       {{NotInstalled(Needing(Mif("App", "1.0"), {MifDependency("Lib", "1.0", "2.0")})), kIn},
        {NotInstalled(Mif("Lib", "1.0")), kIn},
        {NotInstalled(Mif("Lib", "2.0")), kIn}},
       {{"App", "1.0", SW_ACTION_INSTALL}},
       {0x4208, {}, {"App 1.0"}, "Lib 1.0", u"ambiguous dependency"}},
      {"the same need with one version requested",
       {{NotInstalled(Needing(Mif("App", "1.0"), {MifDependency("Lib", "1.0", "2.0")})), kIn},
        {NotInstalled(Mif("Lib", "1.0")), kIn},
        {NotInstalled(Mif("Lib", "2.0")), kIn}},
       {{"App", "1.0", SW_ACTION_INSTALL}, {"Lib", "2.0", SW_ACTION_INSTALL}},
       {0, {"Lib 2.0 Install", "App 1.0 Install"}, {}, "", u""}},
      {"a need no version can meet: a placeholder that cannot be present",
       {{NotInstalled(Needing(Mif("App", "1.0"), {MifDependency("Gateway", "1.0", "1.5")})), kIn}},
       {{"App", "1.0", SW_ACTION_INSTALL}},
       {0x4201, {}, {"App 1.0"}, "Gateway 1.5", u"no dependees available"}},
      {"one of a set: a present member satisfies it; a set-0 row is ignored",
       {{NotInstalled(Needing(Mif("App", "1.0"),
                              {MifDependency("Lib A", "", "", "One of a set required", 1),
                               MifDependency("Lib B", "", "", "One of a set required", 1),
                               MifDependency("Gateway", "", "", "One of a set required", 0)})),
         kIn},
        {Installed(Mif("Lib A", "1.0")), 0},
        {NotInstalled(Mif("Lib B", "1.0")), kIn}},
       {{"App", "1.0", SW_ACTION_INSTALL}},
       {0, {"App 1.0 Install"}, {}, "", u""}},
      {"a patch on an installed base",
       {{Installed(Mif("Base", "1.0")), 0},
        {NotInstalled(Patching(Mif("SU1", "1.0"), "Base")), kIn}},
       {{"SU1", "1.0", SW_ACTION_INSTALL}},
       {0, {"SU1 1.0 Install"}, {}, "", u""}},
      {"a patch on a base not installed: the base comes first",
       {{NotInstalled(Patching(Mif("SU1", "1.0"), "Base")), kIn},
        {NotInstalled(Mif("Base", "1.0")), kIn}},
       {{"SU1", "1.0", SW_ACTION_INSTALL}},
       {0, {"Base 1.0 Install", "SU1 1.0 Install"}, {}, "", u""}},
      {"a member installed: its suite comes first",
       {{NotInstalled(Holding(Mif("Suite", "1.0"), {{"Server", ""}, {"Database", ""}})), kIn},
        {NotInstalled(kServer1), kIn},
        {NotInstalled(Mif("Database", "1.0")), kIn}},
       {{"Server", "1.0", SW_ACTION_INSTALL}},
       {0, {"Suite 1.0 Install", "Server 1.0 Install"}, {}, "", u""}},
      {"a suite uninstalled: its members go first",
       {{Installed(Holding(Mif("Suite", "1.0"), {{"Server", ""}, {"Database", ""}})), kUn},
        {Installed(kServer1), kUn},
        {Installed(Mif("Database", "1.0")), kUn}},
       {{"Suite", "1.0", SW_ACTION_UNINSTALL}},
       {0, {"Server 1.0 Uninstall", "Database 1.0 Uninstall", "Suite 1.0 Uninstall"}, {}, "", u""}},
      {"removals first, the higher priority first; then installs, the lower first",
       {{NotInstalled(Mif("A", "1.0")), kIn, 5},
        {NotInstalled(Mif("B", "1.0")), kIn, 3},
        {Installed(Mif("C", "1.0")), kUn, 1},
        {Installed(Mif("D", "1.0")), kUn, 9}},
       {{"A", "1.0", SW_ACTION_INSTALL},
        {"B", "1.0", SW_ACTION_INSTALL},
        {"C", "1.0", SW_ACTION_UNINSTALL},
        {"D", "1.0", SW_ACTION_UNINSTALL}},
       {0, {"D 1.0 Uninstall", "C 1.0 Uninstall", "B 1.0 Install", "A 1.0 Install"}, {}, "", u""}},
      {"a cycle of needs is broken at the node that ranks first",
       {{NotInstalled(Needing(Mif("A", "1.0"), {MifDependency("B")})), kIn, 5},
        {NotInstalled(Needing(Mif("B", "1.0"), {MifDependency("A")})), kIn, 3}},
       {{"A", "1.0", SW_ACTION_INSTALL}},
       {0, {"B 1.0 Install", "A 1.0 Install"}, {}, "", u""}},
      {"among equals the cycle is broken at the node met first along it",
       {{NotInstalled(Needing(Mif("X", "1.0"), {MifDependency("A")})), kIn, 1},
        {NotInstalled(Needing(Mif("A", "1.0"), {MifDependency("B")})), kIn, 5},
        {NotInstalled(Needing(Mif("B", "1.0"), {MifDependency("A")})), kIn, 5}},
       // B is forced first, so the ready list holds X, B, A; the search from X
       // meets A first on the cycle A-B. Breaking at the earlier-inserted B
       // would give B, A, X.
       {{"B", "1.0", SW_ACTION_INSTALL}, {"X", "1.0", SW_ACTION_INSTALL}},
       {0, {"A 1.0 Install", "B 1.0 Install", "X 1.0 Install"}, {}, "", u""}},
      {"an unbreakable cycle: two suites holding each other",
       {{NotInstalled(Holding(Mif("Suite A", "1.0"), {{"Suite B", ""}, {"SU1", ""}})), kIn},
        {NotInstalled(Holding(Mif("Suite B", "1.0"), {{"Suite A", ""}})), kIn},
        {NotInstalled(Patching(Mif("SU1", "1.0"), "Base")), kIn},
        {Installed(Mif("Base", "1.0")), 0}},
       {{"Suite A", "1.0", SW_ACTION_INSTALL}, {"SU1", "1.0", SW_ACTION_INSTALL}},
       {0x4209, {}, {"Suite A 1.0", "Suite B 1.0"}, "none", u"unbreakable loop"}},
      {"a mixed cycle is broken where no unbreakable edge leads in",
       {{NotInstalled(
             Needing(Holding(Mif("Suite", "1.0"), {{"Server", ""}}), {MifDependency("Server")})),
         kIn, 5},
        {NotInstalled(kServer1), kIn, 1}},
       {{"Suite", "1.0", SW_ACTION_INSTALL}},
       {0, {"Suite 1.0 Install", "Server 1.0 Install"}, {}, "", u""}},
  };
  // Cases run in table order, each opening and closing its own session inside RunCase.
  for (const Case& c : cases) RunCase(c);
}

}  // namespace
