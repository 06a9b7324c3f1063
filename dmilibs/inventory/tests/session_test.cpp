// The session: opening, installing, listing with masks, seeking and the
// calls the provider does not implement.
#include <memory>

#include "inventory_fixture.h"
#include "win/text.h"

namespace {

using invenkittest::InventoryTest;

class SessionTest : public InventoryTest {
 protected:
  // ListComponents' status and ids (empty for none).
  std::pair<DmiErrorStatus_t, std::vector<DmiId_t>> List(int typeMask, int subtypeMask) {
    std::vector<DmiId_t>* ids = reinterpret_cast<std::vector<DmiId_t>*>(1);
    DmiErrorStatus_t rc = session_.ListComponents(typeMask, subtypeMask, &ids);
    std::unique_ptr<std::vector<DmiId_t>> owned(ids);
    if (rc != 0) {
      EXPECT_EQ(ids, nullptr);
    }
    return {rc, ids ? *ids : std::vector<DmiId_t>{}};
  }
};

using Ids = std::vector<DmiId_t>;

// With nothing installed, the status is 258, the same one a seek for an absent id gets, and the
// list is null.
TEST_F(SessionTest, AnEmptyInventoryListsNothing) {
  EXPECT_EQ(List(12, -1), std::make_pair(258u, Ids{}));
}

// Ids come back in install order, and a subtype mask picks out components by their subtype bits.
TEST_F(SessionTest, ListsByTheMasksTheCallersPass) {
  DmiId_t plain = InstallFixture("component.mif");
  DmiId_t patch = InstallFixture("patch.mif");
  DmiId_t suite = InstallFixture("suite.mif");
  struct Case {
    int typeMask, subtypeMask;
    DmiErrorStatus_t status;
    Ids ids;
  } cases[] = {
      {12, -1, 0, {plain, patch, suite}},  // the dependency engine
      {-1, -1, 0, {plain, patch, suite}},  // the pre-upgrade checks
      {4, DMI_SWSUBTYPE_PATCH, 0, {patch}},
      {4, DMI_SWSUBTYPE_SUITE | DMI_SWSUBTYPE_PLAIN, 0, {plain, suite}},
      {8, -1, 258, {}},  // every component of this provider has Installation Info
      {1, -1, 258, {}},  // components of type 1 are never listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeMask << "/" << c.subtypeMask);
    EXPECT_EQ(List(c.typeMask, c.subtypeMask), std::make_pair(c.status, c.ids));
  }
}

TEST_F(SessionTest, SeeksTypeSubtypeAndLanguages) {
  struct Case {
    const char* mif;
    DmiSWCompSubtype_t subtype;
  } cases[] = {
      {"component.mif", DMI_SWSUBTYPE_PLAIN},
      {"patch.mif", DMI_SWSUBTYPE_PATCH},
      {"suite.mif", DMI_SWSUBTYPE_SUITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mif);
    DmiId_t id = InstallFixture(c.mif);
    CDmiSWComponent component;
    ASSERT_EQ(session_.SeekComponent(&component, id), 0u);
    EXPECT_EQ(component.ComponentID(), id);
    EXPECT_EQ(component.Type(), DMI_COMPTYPE_MAKER_SW);
    EXPECT_EQ(component.Subtype(), c.subtype);
    EXPECT_TRUE(component.DefaultLanguage() == CDmiLanguage("en|US|iso8859-1"));
    EXPECT_TRUE(component.CurrentLanguage() == CDmiLanguage("en|US|iso8859-1"));
  }
  CDmiSWComponent component;
  ASSERT_EQ(session_.SeekComponent(&component, 1), 0u);
  EXPECT_EQ(component.Name(), u"Sonavault Server");
  EXPECT_EQ(component.Description(), u"Voice-messaging server software");
  EXPECT_EQ(component.Pragma(), u"");
  EXPECT_EQ(session_.SeekComponent(&component, 99), 258u);
}

// A seek through the CDmiComponent base updates only the id and the type. The subtype and the
// install info group already loaded stay from the earlier component until the derived seek runs.
TEST_F(SessionTest, TheBaseSeekSetsTheTypeButLeavesSubtypeAndGroups) {
  DmiId_t plain = InstallFixture("component.mif");
  DmiId_t suite = InstallFixture("suite.mif");
  CDmiSWComponent component;
  ASSERT_EQ(session_.SeekComponent(&component, plain), 0u);
  CDmiSWInstallInfoGroup* info = session_.InstallInfoGrp(&component);
  ASSERT_EQ(session_.SeekComponent(static_cast<CDmiComponent*>(&component), suite), 0u);
  EXPECT_EQ(component.ComponentID(), suite);
  EXPECT_EQ(component.Type(), DMI_COMPTYPE_MAKER_SW);
  EXPECT_EQ(component.Subtype(), DMI_SWSUBTYPE_PLAIN);   // still the plain one's
  EXPECT_EQ(session_.InstallInfoGrp(&component), info);  // still loaded
  ASSERT_EQ(session_.SeekComponent(&component, suite), 0u);
  EXPECT_EQ(component.Subtype(), DMI_SWSUBTYPE_SUITE);
}

// A name matches without regard to case but must be whole: a prefix finds nothing, returns 258 and
// nulls the list. Two installs of the same MIF give two ids.
TEST_F(SessionTest, FindsComponentsByNameWithoutRegardToCase) {
  DmiId_t a = InstallFixture("component.mif");
  InstallFixture("patch.mif");
  DmiId_t b = InstallFixture("component.mif");
  std::vector<DmiId_t>* ids = nullptr;
  ASSERT_EQ(session_.ListComponentsByName(u"SONAVAULT server", &ids), 0u);
  EXPECT_EQ(*ids, (Ids{a, b}));
  delete ids;
  EXPECT_EQ(session_.ListComponentsByName(u"Sonavault", &ids), 258u);
  EXPECT_EQ(ids, nullptr);
}

// A MIF without a Language entry fails with 527 and resets the id to 0. The first good install on
// a fresh machine gets id 1. Once the component is deleted, both a seek and a second delete of
// that id give 258.
TEST_F(SessionTest, InstallsAndDeletesComponents) {
  DmiId_t id = 7;
  std::string bad = svtest::PlaceMif(machine_, "[Component]\nName=x\n", "bad.mif");
  EXPECT_EQ(session_.InstallMIFFile(win::W(bad).c_str(), &id), 527u);
  EXPECT_EQ(id, 0u);
  id = InstallFixture("component.mif");
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(session_.DeleteComponent(id), 0u);
  CDmiSWComponent component;
  EXPECT_EQ(session_.SeekComponent(&component, id), 258u);
  EXPECT_EQ(session_.DeleteComponent(id), 258u);
}

// GetLanguage reports the MIF's language, and SetLanguage returns 522 without changing it.
// Installing or deleting a language also returns 522, while deleting a group or storing a whole
// component returns 514.
TEST_F(SessionTest, LanguageAndGroupCallsTheProviderLacks) {
  DmiId_t id = InstallFixture("component.mif");
  std::u16string language;
  EXPECT_EQ(session_.GetLanguage(language), 0u);
  EXPECT_EQ(language, u"en|US|iso8859-1");
  EXPECT_EQ(session_.SetLanguage("de|DE|iso8859-1", language), 522u);
  EXPECT_EQ(language, u"en|US|iso8859-1");
  std::vector<std::string>* languages = nullptr;
  ASSERT_EQ(session_.ListLanguages(id, &languages), 0u);
  EXPECT_EQ(*languages, std::vector<std::string>{"en|US|iso8859-1"});
  delete languages;
  std::string mif = svtest::PlaceMif(machine_, svtest::FixtureMif("component.mif"), "de.mif");
  EXPECT_EQ(session_.InstallAlternateLanguage(win::W(mif).c_str(), id), 522u);
  EXPECT_EQ(session_.DeleteLanguage(id, u"en|US|iso8859-1"), 522u);
  CDmiSWComponent component;
  Seek(&component, id);
  EXPECT_EQ(session_.DeleteComponentGroup(&component, 10), 514u);
  EXPECT_EQ(session_.StoreComponent(&component), 514u);
}

// Before any seek, loading a group gives 264 and storing group 420 gives 262. Once the session is
// closed, each call shown returns 515, yet closing again succeeds. The three-argument open
// restores access, and the component installed earlier is still there.
TEST_F(SessionTest, CallsNeedAnOpenSessionAndALoadedComponent) {
  DmiId_t id = InstallFixture("component.mif");
  CDmiSWComponent never;
  EXPECT_EQ(session_.LoadComponentGroup(&never, 1), 264u);
  EXPECT_EQ(session_.StoreComponentGroup(&never, 420), 262u);
  ASSERT_EQ(session_.CloseSession(), 0u);
  EXPECT_FALSE(session_.IsOpen());
  std::vector<DmiId_t>* ids = nullptr;
  EXPECT_EQ(session_.ListComponents(-1, -1, &ids), 515u);
  EXPECT_EQ(session_.SeekComponent(&never, id), 515u);
  EXPECT_EQ(session_.LoadComponentGroup(&never, 1), 515u);
  EXPECT_EQ(session_.DeleteComponent(id), 515u);
  DmiId_t newId = 5;
  EXPECT_EQ(session_.InstallMIFFile(u"C:\\mifs\\x.mif", &newId), 515u);
  EXPECT_EQ(session_.CloseSession(), 0u);
  ASSERT_EQ(session_.OpenSession(u"", u"local", u""), 0u);
  EXPECT_TRUE(session_.IsOpen());
  EXPECT_EQ(session_.SeekComponent(&never, id), 0u);
}

}  // namespace
