// The DmiDep interface: installing MIFs, lookups, and each action's start
// and outcome as the inventory records them.
#include <memory>

#include "engine_fixture.h"
#include "invenkit.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

using requisortest::EngineTest;
using svtest::Mif;

// Adds helpers that read the stored inventory and drive a whole request.
class InterfaceTest : public EngineTest {
 protected:
  // The Installation Info flags of a component as the inventory holds them,
  // read through a session of their own: installed, install, upgrade from,
  // upgrade to, uninstall and patch failed.
  std::vector<std::int32_t> StoredFlags(DmiId_t id);
  // Ids of every component the engine session lists, in the order ListComponents gives them; the
  // list is empty if none is returned.
  std::vector<DmiId_t> InventoryIds();
  // Installs, requests and returns the ordered actions.
  CSWComponentList Request(std::vector<std::pair<CSWComponent*, SWCompAction_t>> wanted);
};

std::vector<std::int32_t> InterfaceTest::StoredFlags(DmiId_t id) {
  // A separate session reads what was actually written, not the engine's objects in memory.
  CDmiSession reader;
  EXPECT_EQ(reader.OpenSession(), 0u);
  CDmiSWComponent component;
  EXPECT_EQ(reader.SeekComponent(&component, id), 0u);
  CDmiSWInstallInfoGroup* info = reader.InstallInfoGrp(&component);
  return {info->IsInstalled(),     info->InstallFailed(),   info->UpgradeFromFailed(),
          info->UpgradeToFailed(), info->UninstallFailed(), info->PatchFailed()};
}

std::vector<DmiId_t> InterfaceTest::InventoryIds() {
  CDmiSession* session = nullptr;
  EXPECT_EQ(DmiDepGetSessionObj(&session), 0u);
  std::vector<DmiId_t>* ids = nullptr;
  session->ListComponents(-1, -1, &ids);
  // ListComponents returns a list that the caller owns, so it is deleted here after the copy.
  std::unique_ptr<std::vector<DmiId_t>> owned(ids);
  return ids ? *ids : std::vector<DmiId_t>{};
}

CSWComponentList InterfaceTest::Request(
    std::vector<std::pair<CSWComponent*, SWCompAction_t>> wanted) {
  // Each request starts with DmiDepInitialiseRequest before the components take their actions.
  EXPECT_EQ(DmiDepInitialiseRequest(), 0u);
  CSWComponentList request;
  for (auto& [component, action] : wanted) {
    // The action is set on the component itself; the request list only names which components to
    // resolve.
    component->Action(action);
    request.push_back(component);
  }
  CSWComponentList *actions = nullptr, *errors = nullptr;
  EXPECT_EQ(DmiDepRequestActions(&request, &actions, &errors), 0u);
  // Both result lists belong to the caller, so the actions are copied out and the lists are
  // deleted.
  std::unique_ptr<CSWComponentList> ownedActions(actions), ownedErrors(errors);
  return *actions;
}

using Flags = std::vector<std::int32_t>;

TEST_F(InterfaceTest, InstallingTheSameMifTwiceGivesTheFirstComponentBack) {
  std::string text = Mif("Server", "1.0").Text();
  CSWComponent* first = OfferText(text, "server.mif");
  // The same text under the same file name returns the first component. Its capabilities and
  // priority become the later ones (uninstall, 4), and only one inventory entry remains.
  CSWComponent* second = OfferText(text, "server.mif", SW_ACTION_UNINSTALL, 4);
  EXPECT_EQ(second, first);
  EXPECT_EQ(InventoryIds(), std::vector<DmiId_t>{first->ComponentID()});  // the copy is gone
  EXPECT_EQ(first->ActionsCapable(), SW_ACTION_UNINSTALL);
  EXPECT_EQ(first->ActionPriority(), 4);
  EXPECT_TRUE(machine_.Exists("C:\\sonavault\\mifs\\backup\\server.mif"));
}

TEST_F(InterfaceTest, TheNextBuildIsAnotherVersion) {
  CSWComponent* old = Offer(Mif("Server", "04.04.04.01"), SW_ACTION_UNINSTALL);
  Mif next("Server", "04.04.04.02");
  next.installed = "False";
  CSWComponent* build = Offer(next, SW_ACTION_UPGRADE_TO);
  ASSERT_NE(build, old);
  CSWComponentList actions = Request({{build, SW_ACTION_UPGRADE_TO}});
  // Requesting upgrade-to on the new build pulls the installed one in as its upgrade-from partner,
  // listed first.
  EXPECT_EQ(actions, (CSWComponentList{old, build}));
  EXPECT_EQ(old->Action(), SW_ACTION_UPGRADE_FROM);
  EXPECT_EQ(build->PreviousComponent(), old);
}

TEST_F(InterfaceTest, ASuiteEqualToAKnownOneAddsOnlyTheMembersItLacks) {
  Mif suite("Suite", "1.0");
  suite.members = {{"Server", "1.0"}, {"Database", "1.0"}};
  CSWComponent* known = Offer(suite);
  suite.members = {{"Server", "2.0"}, {"Reports", "1.0"}};
  // A suite of an equal version is not added again. The expected rows show only Reports joining,
  // while Server 2.0 is not added because a Server row already exists.
  EXPECT_EQ(Offer(suite), known);
  CDmiSession* session = nullptr;
  DmiDepGetSessionObj(&session);
  std::vector<std::u16string> products;
  session->LoadComponentGroup(known->DmiSWComponent(), 9);
  for (const CDmiSWSubcomponentRow* row : *session->SubcomponentListGrp(known->DmiSWComponent()))
    products.push_back(row->Product() + u" " + row->Version());
  EXPECT_EQ(products,
            (std::vector<std::u16string>{u"Server 1.0", u"Database 1.0", u"Reports 1.0"}));
}

TEST_F(InterfaceTest, AVersionInstalledAfterARequestPlacedItIsInstalledForReal) {
  Mif app("App", "1.0");
  app.dependencies = {svtest::MifDependency("Lib", "5.0")};
  CSWComponent* owner = Offer(app);
  // Initialising the request creates a placeholder for App's dependency on Lib 5.0, which Find
  // then returns.
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  CSWComponent* placeholder = Find("Lib", "5.0");
  ASSERT_NE(placeholder, nullptr);
  ASSERT_TRUE(placeholder->IsDummy());

  // Offering the real Lib afterwards yields a new, non-placeholder component; the inventory holds
  // App and Lib but no placeholder.
  CSWComponent* lib = Offer(Mif("Lib", "5.0"));
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(lib, placeholder);
  EXPECT_FALSE(lib->IsDummy());
  EXPECT_EQ(InventoryIds(), (std::vector<DmiId_t>{owner->ComponentID(), lib->ComponentID()}))
      << "the new DMI component stays in the inventory";
}

TEST_F(InterfaceTest, AFailedInstallLimitsWhatTheComponentCanDo) {
  Mif failed("Server", "1.0");
  failed.installed = "False";
  failed.installFailed = "True";
  // A component that is not installed but has failed to install is cut down from the offered 15 to
  // install and uninstall.
  EXPECT_EQ(Offer(failed, 15)->ActionsCapable(), SW_ACTION_INSTALL | SW_ACTION_UNINSTALL);
  Mif upgrade("Database", "1.0");
  // An upgrade-to flag of "Unknown" still limits the installed Database to upgrade-to and
  // uninstall.
  upgrade.upgradeToFailed = "Unknown";
  EXPECT_EQ(Offer(upgrade, 15)->ActionsCapable(), SW_ACTION_UPGRADE_TO | SW_ACTION_UNINSTALL);
}

TEST_F(InterfaceTest, LooksUpTheMakersComponentsByEitherName) {
  CSWComponent* server = Offer(Mif("Sonavault Server", "03.03.06"));
  EXPECT_EQ(DmiDepLookupComponent(u"orvane", u"SONAVAULT server", u"3.3.6"), server);
  EXPECT_EQ(DmiDepLookupComponent(u"Orvane Networks", u"Sonavault Server", u"03.03.06.00"), server);
  EXPECT_EQ(DmiDepLookupComponent(u"Orvane", u"Sonavault Server", u"03.03.06.02"), nullptr);
  EXPECT_EQ(DmiDepLookupComponent(u"Acme", u"Sonavault Server", u"03.03.06"), nullptr);
}

TEST_F(InterfaceTest, AMifFromTheBackupFolderIsInstalledAsItIs) {
  std::string text = Mif("Server", "1.0").Text();
  machine_.WriteFile("C:\\sonavault\\mifs\\backup\\again.mif", text);
  CSWComponent* component = nullptr;
  std::uint32_t id = 0;
  // A MIF already in the backup folder installs, and its file text is left as it was.
  ASSERT_EQ(DmiDepInstallMIF(u"C:\\sonavault\\mifs\\backup\\again.mif", &component, &id, 15, 0),
            0u);
  EXPECT_NE(component, nullptr);
  EXPECT_EQ(machine_.ReadFile("C:\\sonavault\\mifs\\backup\\again.mif"), text);
  // The same file named with forward slashes is the same file.
  ASSERT_EQ(DmiDepInstallMIF(u"C:/sonavault/mifs/backup/again.mif", &component, &id, 15, 0), 0u);
  EXPECT_EQ(machine_.ReadFile("C:\\sonavault\\mifs\\backup\\again.mif"), text);
  // A name after forward slashes still lands in the backup folder.
  machine_.WriteFile("C:\\mifs\\deep\\fwd.mif", Mif("Database", "1.0").Text());
  // The file name is taken after the last forward slash, so fwd.mif is copied to the backup
  // folder.
  ASSERT_EQ(DmiDepInstallMIF(u"C:/mifs/deep/fwd.mif", &component, &id, 15, 0), 0u);
  EXPECT_TRUE(machine_.Exists("C:\\sonavault\\mifs\\backup\\fwd.mif"));
}

TEST_F(InterfaceTest, ASessionStartDropsComponentsNeitherInstalledNorFailed) {
  Mif offered("Server", "2.0");
  offered.installed = "False";
  // Installed "False" with no failure flag is the kind of component a new session removes.
  Offer(offered);
  Mif failed("Database", "1.0");
  failed.installed = "False";
  failed.uninstallFailed = "True";
  CSWComponent* kept = Offer(failed);
  DmiId_t keptId = kept->ComponentID();
  Restart();
  EXPECT_EQ(InventoryIds(), std::vector<DmiId_t>{keptId});
  CSWComponent* loaded = Find("Database", "1.0");
  ASSERT_NE(loaded, nullptr);
  // The kept component loads as not present but partly present, because of its failure flag.
  EXPECT_FALSE(loaded->IsPresent());
  EXPECT_TRUE(loaded->IsPartlyPresent());
}

TEST_F(InterfaceTest, AnUpgradeIsRecordedAtItsStartAndAtItsEnd) {
  CSWComponent* old = Offer(Mif("Server", "1.0"), SW_ACTION_UNINSTALL);
  Mif next("Server", "2.0");
  next.installed = "False";
  CSWComponent* build = Offer(next, SW_ACTION_INSTALL | SW_ACTION_UPGRADE_TO);
  CSWComponentList actions = Request({{build, SW_ACTION_UPGRADE_TO}});
  ASSERT_EQ(actions, (CSWComponentList{old, build}));
  // The old side of the upgrade is marked with its partner.
  EXPECT_EQ(DmiDepMarkActionStarted(old, nullptr), 0u);
  EXPECT_EQ(StoredFlags(old->ComponentID()), (Flags{1, 0, 0, 0, 0, 0}));
  // Starting the new side writes the pessimistic marks for both: the build gets upgrade-to failed,
  // and the old version loses installed and gets upgrade-from failed. An interrupted upgrade is
  // then stored as failed.
  ASSERT_EQ(DmiDepMarkActionStarted(build, nullptr), 0u);
  EXPECT_EQ(StoredFlags(build->ComponentID()), (Flags{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(StoredFlags(old->ComponentID()), (Flags{0, 0, 1, 0, 0, 0}));
  EXPECT_FALSE(build->IsPresent());
  EXPECT_TRUE(build->IsPartlyPresent() && old->IsPartlyPresent());
  // Done installs the build and clears every flag on the old version, which neither counts as
  // present nor as partly present afterwards.
  ASSERT_EQ(DmiDepMarkActionCompleted(build, SW_OUTCOME_DONE, nullptr), 0u);
  EXPECT_EQ(StoredFlags(build->ComponentID()), (Flags{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(StoredFlags(old->ComponentID()), (Flags{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(build->IsPresent());
  EXPECT_FALSE(old->IsPresent() || old->IsPartlyPresent());
  // The next session no longer knows the old version.
  Restart();
  EXPECT_EQ(Find("Server", "1.0"), nullptr);
  EXPECT_NE(Find("Server", "2.0"), nullptr);
}

TEST_F(InterfaceTest, OutcomesFailedAndNothingChanged) {
  Mif offered("Server", "1.0");
  offered.installed = "False";
  offered.patchFailed = "True";  // a flag no outcome of this action should lose
  CSWComponent* server = Offer(offered, SW_ACTION_INSTALL);
  // A component with only its patch flag set cannot take any state...
  EXPECT_EQ(DmiDepInitialiseRequest(), 0u);
  // ...but its action can be run and recorded by the driver directly.
  server->Action(SW_ACTION_INSTALL);
  ASSERT_EQ(DmiDepMarkActionStarted(server, nullptr), 0u);
  EXPECT_EQ(StoredFlags(server->ComponentID()), (Flags{0, 1, 0, 0, 0, 1}));
  // An outcome value the call does not accept is refused with the same code as the null-argument
  // calls below, and it changes no stored flag.
  EXPECT_EQ(DmiDepMarkActionCompleted(server, 4, nullptr), 514u);
  EXPECT_EQ(StoredFlags(server->ComponentID()), (Flags{0, 1, 0, 0, 0, 1}));  // nothing written
  // Nothing changed: the marks of before the start come back.
  ASSERT_EQ(DmiDepMarkActionCompleted(server, SW_OUTCOME_NOTHING_CHANGED, nullptr), 0u);
  EXPECT_EQ(StoredFlags(server->ComponentID()), (Flags{0, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(server->IsPresent());
  EXPECT_TRUE(server->IsPartlyPresent());
  // Failed: the pessimistic marks.
  ASSERT_EQ(DmiDepMarkActionStarted(server, nullptr), 0u);
  ASSERT_EQ(DmiDepMarkActionCompleted(server, SW_OUTCOME_FAILED, nullptr), 0u);
  EXPECT_EQ(StoredFlags(server->ComponentID()), (Flags{0, 1, 0, 0, 0, 1}));
  // Done: installed, and every failure flag cleared, the patch flag too.
  ASSERT_EQ(DmiDepMarkActionCompleted(server, SW_OUTCOME_DONE, nullptr), 0u);
  EXPECT_EQ(StoredFlags(server->ComponentID()), (Flags{1, 0, 0, 0, 0, 0}));
}

TEST_F(InterfaceTest, AnInstallInterruptedAfterItsStartIsSeenAsFailed) {
  Mif offered("Server", "1.0");
  offered.installed = "False";
  CSWComponent* server = Offer(offered, SW_ACTION_INSTALL);
  ASSERT_EQ(Request({{server, SW_ACTION_INSTALL}}), CSWComponentList{server});
  // Only the start is recorded, so the install-failed mark it wrote is what the next session
  // reads.
  ASSERT_EQ(DmiDepMarkActionStarted(server, nullptr), 0u);
  Restart();
  CSWComponent* again = Find("Server", "1.0");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->IsPresent());
  EXPECT_TRUE(again->IsPartlyPresent());
  // That mark keeps the component through the restart, as a failed one rather than an offered one.
  EXPECT_EQ(StoredFlags(again->ComponentID()), (Flags{0, 1, 0, 0, 0, 0}));
}

TEST_F(InterfaceTest, ASuiteOfTwentyMembersMarkedLosesNoRow) {
  Mif suite("Suite", "1.0");
  std::vector<CSWComponent*> members;
  for (int i = 1; i <= 20; ++i) {
    std::string product = std::string("Part ") + std::to_string(i);
    suite.members.emplace_back(product, "1.0");
    Mif member(product, "1.0");
    member.installed = "False";
    members.push_back(Offer(member, SW_ACTION_INSTALL));
  }
  suite.installed = "False";
  CSWComponent* whole = Offer(suite, SW_ACTION_INSTALL);
  std::vector<std::pair<CSWComponent*, SWCompAction_t>> wanted;
  for (CSWComponent* m : members) wanted.push_back({m, SW_ACTION_INSTALL});
  // Only the 20 members are requested; the suite joins the actions and comes first, which gives
  // 21.
  CSWComponentList actions = Request(wanted);
  ASSERT_EQ(actions.size(), 21u);
  EXPECT_EQ(actions.front(), whole);  // the suite first
  for (CSWComponent* a : actions) {
    ASSERT_EQ(DmiDepMarkActionStarted(a, nullptr), 0u) << win::ToUtf8(a->Product());
    ASSERT_EQ(DmiDepMarkActionCompleted(a, SW_OUTCOME_DONE, nullptr), 0u)
        << win::ToUtf8(a->Product());
  }
  CDmiSession reader;
  ASSERT_EQ(reader.OpenSession(), 0u);
  CDmiSWComponent stored;
  ASSERT_EQ(reader.SeekComponent(&stored, whole->ComponentID()), 0u);
  CDmiSWSubcomponentList* rows = reader.SubcomponentListGrp(&stored);
  // After every action is done, the stored suite still has all 20 rows, in member order, each with
  // its member's id.
  ASSERT_EQ(rows->GetCount(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    // Row ids are 32-bit signed, so the member id is cast before the comparison.
    EXPECT_EQ(rows->GetAt(i)->ComponentID(), static_cast<std::int32_t>(members[i]->ComponentID()));
    EXPECT_EQ(StoredFlags(members[i]->ComponentID()).at(0), 1);
  }
}

TEST_F(InterfaceTest, SessionObjectSuitesAndLanguages) {
  Mif suite("Suite", "1.0");
  suite.members = {{"Server", "1.0"}};
  CSWComponent* whole = Offer(suite);
  Offer(Mif("Server", "1.0"));
  CSWComponentList suites;
  EXPECT_EQ(DmiDepAllSuites(&suites), 0u);
  // DmiDepAllSuites lists the suite only and not its member Server.
  EXPECT_EQ(suites, CSWComponentList{whole});
  std::string mif = svtest::PlaceMif(machine_, Mif("Server", "1.0").Text(), "de.mif");
  // A MIF that is not the suite's own is refused for the suite with 522, and a MIF without the
  // expected content is refused with 527.
  EXPECT_EQ(DmiDepAddLanguage(win::W(mif).c_str(), whole->ComponentID()), 522u);
  std::string none = svtest::PlaceMif(machine_, "[Component]\nName=x\n", "none.mif");
  EXPECT_EQ(DmiDepAddLanguage(win::W(none).c_str(), whole->ComponentID()), 527u);
}

TEST_F(InterfaceTest, ANullWhereAnObjectIsNeededIsABadArgumentAndChangesNothing) {
  Mif offered("Server", "1.0");
  offered.installed = "False";
  CSWComponent* server = Offer(offered, SW_ACTION_INSTALL);
  ASSERT_EQ(DmiDepInitialiseRequest(), 0u);
  server->Action(SW_ACTION_INSTALL);
  const Flags before = StoredFlags(server->ComponentID());
  CSWComponentList request{server};
  CSWComponentList* held = nullptr;
  struct Case {
    const char* call;
    std::uint32_t (*run)(CSWComponentList& request, CSWComponentList** held);
    bool oneListGiven = false;
  } cases[] = {
      {"RequestActions without either list",
       [](CSWComponentList& r, CSWComponentList**) { return DmiDepRequestActions(&r, nullptr, nullptr); }},
      {"RequestActions without the error list",
       [](CSWComponentList& r, CSWComponentList** h) { return DmiDepRequestActions(&r, h, nullptr); },
       true},
      {"RequestActions without the action list",
       [](CSWComponentList& r, CSWComponentList** h) { return DmiDepRequestActions(&r, nullptr, h); },
       true},
      {"MarkActionStarted", [](CSWComponentList&, CSWComponentList**) {
         return DmiDepMarkActionStarted(nullptr, nullptr);
       }},
      {"MarkActionCompleted", [](CSWComponentList&, CSWComponentList**) {
         return DmiDepMarkActionCompleted(nullptr, SW_OUTCOME_DONE, nullptr);
       }},
      {"GetSessionObj", [](CSWComponentList&, CSWComponentList**) {
         return DmiDepGetSessionObj(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // held is reset to non-null each time so the test can see whether a call cleared it.
    held = &request;  // anything but null
    EXPECT_EQ(c.run(request, &held), 514u);
    if (c.oneListGiven) {
      // When only one list pointer is given, the call sets that list to null before refusing.
      EXPECT_EQ(held, nullptr) << "a list given alone holds null, which the caller may delete";
    }
  }
  // None of the refused calls wrote to the stored flags.
  EXPECT_EQ(StoredFlags(server->ComponentID()), before);

  // A request holding a null resolves nothing; the lists are the caller's.
  CSWComponentList withNull{server, nullptr};
  CSWComponentList *actions = nullptr, *errors = nullptr;
  // A null entry makes the whole request fail with 514. Both lists are still created, empty, and
  // the caller must delete them.
  EXPECT_EQ(DmiDepRequestActions(&withNull, &actions, &errors), 514u);
  std::unique_ptr<CSWComponentList> ownedActions(actions), ownedErrors(errors);
  ASSERT_NE(actions, nullptr);
  ASSERT_NE(errors, nullptr);
  EXPECT_TRUE(actions->empty() && errors->empty());
  // The same request without the null goes through.
  EXPECT_EQ(Request({{server, SW_ACTION_INSTALL}}), CSWComponentList{server});
}

TEST(InterfaceWithoutSession, TheBackupFolderFollowsTheLogDirectory) {
  svtest::TestMachine machine;
  // This test has no fixture, so it stubs the waits itself.
  win::SetSleepForTest([](win::DWORD) {});
  auto setLogDirectory = [&](const std::string& value) {
    machine.ImportReg(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup]\r\n"
        "\"Log Directory\"=\"" +
        value + "\"\r\n");
  };
  // Backslashes are doubled because .reg text escapes them; the value stored is D:\Orvane\Logs\,
  // and the backup folder becomes D:\Orvane\Logs\mifs\backup.
  setLogDirectory("D:\\\\Orvane\\\\Logs\\\\");
  ASSERT_EQ(DmiDepInitialiseSession(), 0u);
  std::string path = svtest::PlaceMif(machine, Mif("Server", "1.0").Text(), "server.mif");
  CSWComponent* component = nullptr;
  std::uint32_t id = 0;
  EXPECT_EQ(DmiDepInstallMIF(win::W(path).c_str(), &component, &id, 15, 0), 0u);
  EXPECT_TRUE(machine.Exists("D:\\Orvane\\Logs\\mifs\\backup\\server.mif"));
  EXPECT_EQ(DmiDepTerminateSession(), 0u);
  // A folder whose backup path would not fit a Windows path is refused.
  setLogDirectory(std::string("C:\\\\") + std::string(250, 'a') + "\\\\");
  EXPECT_EQ(DmiDepInitialiseSession(), 525u);
}

TEST(InterfaceWithoutSession, CallsNeedTheSession) {
  svtest::TestMachine machine;
  // A sentinel that is never dereferenced, only checked to see that the call overwrites it.
  CSWComponent* component = reinterpret_cast<CSWComponent*>(1);
  std::uint32_t id = 9;
  // Without a session the install is refused with 515, and both outputs are reset to null and 0.
  EXPECT_EQ(DmiDepInstallMIF(u"C:\\mifs\\x.mif", &component, &id, 15, 0), 515u);
  EXPECT_EQ(component, nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(DmiDepLookupComponent(u"Orvane", u"Server", u"1.0"), nullptr);
  CSWComponentList *actions = nullptr, *errors = nullptr;
  // A null request needs no session: the call succeeds and hands back two empty lists, which the
  // caller deletes.
  EXPECT_EQ(DmiDepRequestActions(nullptr, &actions, &errors), 0u);  // nothing to do
  EXPECT_TRUE(actions->empty() && errors->empty());
  delete actions;
  delete errors;
}

}  // namespace
