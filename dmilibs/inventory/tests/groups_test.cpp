// Single-row groups: loading under the product's rules, descriptions, the
// Installation Info writer and the dumps.
#include <cstring>

#include "dmi/mifcall.h"
#include "inventory_fixture.h"

namespace {

using invenkittest::InventoryTest;

// Tests single-row inventory groups through the InventoryTest fixture: a component is installed
// from MIF text, found with Seek, and its groups are read through the session_ accessors. Writes
// go through StoreComponentGroup and are read back after Reopen, so they must survive a fresh
// load. Dumps are compared as whole strings, so any change to a label, its padding or the section
// order breaks them. Where the install date is checked, the fixture clock is fixed before
// installing.
class GroupsTest : public InventoryTest {};

TEST_F(GroupsTest, LoadsTheFixtureComponentsGroups) {
  // The fixed clock becomes the install date: it reads back as 20010305080409.000000+000 and three
  // zero bytes, and all 28 bytes are compared.
  machine_.FixClock(2001, 3, 5, 8, 4, 9);
  DmiId_t id = InstallFixture("component.mif");
  CDmiSWComponent component;
  Seek(&component, id);
  CDmiSWComponentIDGroup* ident = session_.ComponentIDGrp(&component);
  EXPECT_EQ(ident->Manufacturer(), u"Orvane Networks");  // the maker's full name
  EXPECT_EQ(ident->Product(), u"Sonavault Server");
  EXPECT_EQ(ident->Version(), u"04.00.00.00");
  EXPECT_EQ(ident->Serial(), u"SV-0001");
  DmiTimestamp_t installed = ident->InstallDate();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&installed), 28),
            std::string("20010305080409.000000+000\0\0\0", 28));
  EXPECT_EQ(ident->Verify(), 0);  // the provider's group has no attribute 6
  CDmiSWComponentInfoGroup* info = session_.ComponentInfoGrp(&component);
  EXPECT_EQ(info->TargetOS(), 10);
  EXPECT_EQ(info->TargetOSDesc(), u"WINNT");
  EXPECT_EQ(info->InstallableState(), 2);
  EXPECT_EQ(info->InstallableStateDesc(), u"Installable");
  EXPECT_EQ(info->PartNumber(), u"SVSERVER");
  CDmiSWInstallInfoGroup* state = session_.InstallInfoGrp(&component);
  EXPECT_EQ(state->IsInstalled(), 1);
  EXPECT_EQ(state->IsInstalledDesc(), u"True");
  EXPECT_EQ(state->BuildMode(), 1);
  EXPECT_EQ(state->BuildModeDesc(), u"Release");
  EXPECT_EQ(state->SomethingFailed(), 0);
  // A group the component lacks reads as default values.
  EXPECT_EQ(session_.MaintenanceGrp(&component)->Product(), u"");
  EXPECT_TRUE(session_.LocationListGrp(&component)->IsEmpty());
}

TEST_F(GroupsTest, TheMakersNameAndOldVersionsAreReadCorrected) {
  // Each case installs a component and a Base patch with the same maker and version. Both the ID
  // group and the Maintenance group must load the same expected values.
  struct Case {
    std::string manufacturer, version;
    std::u16string loadedManufacturer, loadedVersion;
  } cases[] = {
      {"ORVANE", "03.16.30", u"Orvane Networks", u"01.06.07"},
      {"Orvane Networks", "02.59.32", u"Orvane Networks", u"01.05.11"},
      {"orvane networks", "07.01.00", u"orvane networks", u"01.07.01"},
      {"Orvane", "03.16.31", u"Orvane Networks", u"03.16.31"},
      {"Orvane Networks Inc", "07.01.00", u"Orvane Networks Inc", u"07.01.00"},
      {"Acme", "03.16.30", u"Acme", u"03.16.30"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's maker and version, since all cases share one test.
    SCOPED_TRACE(c.manufacturer + " " + c.version);
    svtest::Mif mif("Sonavault Server", c.version, c.manufacturer);
    mif.patches = svtest::MifBase("Base", c.version, c.manufacturer);
    DmiId_t id = Install(mif.Text());
    CDmiSWComponent component;
    Seek(&component, id);
    CDmiSWComponentIDGroup* ident = session_.ComponentIDGrp(&component);
    EXPECT_EQ(ident->Manufacturer(), c.loadedManufacturer);
    EXPECT_EQ(ident->Version(), c.loadedVersion);
    CDmiSWMaintenanceGroup* base = session_.MaintenanceGrp(&component);
    EXPECT_EQ(base->Manufacturer(), c.loadedManufacturer);
    EXPECT_EQ(base->Version(), c.loadedVersion);
  }
}

TEST_F(GroupsTest, StoresTheInstallationInfoGroupWithItsPatchFlag) {
  DmiId_t id = InstallFixture("component.mif");
  {
    CDmiSWComponent component;
    Seek(&component, id);
    CDmiSWInstallInfoGroup* state = session_.InstallInfoGrp(&component);
    // Several fields are changed before a single store, so the reread below proves they are all
    // written together.
    state->IsInstalled(0);
    state->SuiteCompID(7);
    state->UpgradeToFailed(-1);
    state->PatchFailed(1);
    EXPECT_EQ(state->IsInstalledDesc(), u"");       // the installed setter empties it
    EXPECT_EQ(state->PatchFailedDesc(), u"False");  // the failure setters do not
    EXPECT_EQ(session_.StoreComponentGroup(&component, 420), 0u);
    // The read-only groups and the row groups are not written as a whole.
    EXPECT_EQ(session_.StoreComponentGroup(&component, 1), 262u);
    EXPECT_EQ(session_.StoreComponentGroup(&component, 10), 513u);
    EXPECT_EQ(session_.StoreComponentGroup(&component, 9), 0u);  // the component has none
  }
  // The first component object ended with the block; after Reopen the group is loaded again, so
  // these checks see only what was stored.
  Reopen();
  CDmiSWComponent component;
  Seek(&component, id);
  CDmiSWInstallInfoGroup* state = session_.InstallInfoGrp(&component);
  EXPECT_EQ(state->IsInstalled(), 0);
  EXPECT_EQ(state->SuiteCompID(), 7);
  EXPECT_EQ(state->UpgradeToFailed(), -1);
  // A failure flag of -1 reads back with the description Unknown.
  EXPECT_EQ(state->UpgradeToFailedDesc(), u"Unknown");
  EXPECT_EQ(state->PatchFailed(), 1);  // written too, so it can be cleared again
  EXPECT_EQ(state->BuildMode(), 1);
  // SomethingFailed becomes 1 because the patch flag stored above is 1.
  EXPECT_EQ(state->SomethingFailed(), 1);
  state->IsInstalled(2);
  EXPECT_EQ(session_.StoreComponentGroup(&component, 420), 259u);  // not a TriState value
}

TEST_F(GroupsTest, OnlyThePatchFlagFailedStillCountsAsFailed) {
  CDmiSWInstallInfoGroup state;
  // A new group has every failure flag 0 and reports no failure. A patch flag of -1 alone is
  // enough to make it report 1.
  EXPECT_EQ(state.SomethingFailed(), 0);
  state.PatchFailed(-1);
  EXPECT_EQ(state.SomethingFailed(), 1);
}

// Every label is padded to 16 characters. Component ID: is 13 characters plus 3 spaces, and Upgr
// fr failed?: already fills 16, so no space follows it. Labels must match byte for byte as
// spelled.
TEST_F(GroupsTest, DumpsEveryGroupWithItsLabels) {
  machine_.FixClock(2001, 3, 5, 8, 4, 9);
  DmiId_t id = InstallFixture("component.mif");
  CDmiSWComponent component;
  ASSERT_EQ(session_.LoadComponent(&component, id), 0u);
  EXPECT_EQ(DumpOf(component),
            "\nComponent header\n"
            "Component ID:   1\n"
            "Component name: Sonavault Server\n"
            "Component desc: Voice-messaging server software\n"
            "Component prag: \n"
            "\nComponent ID Group\n"
            "Manufacturer:   Orvane Networks\n"
            "Product:        Sonavault Server\n"
            "Version:        04.00.00.00\n"
            "Serial:         SV-0001\n"
            "Installed:      2001/03/05 08:04:09.000000 +000\n"
            "Verify:         0 ()\n"
            "\nSoftware Component Info Group\n"
            "Maj version:    04\n"
            "Min verison:    00\n"
            "Revision:       00\n"
            "Build:          12\n"
            "Target OS:      10 (WINNT)\n"
            "Language:       English\n"
            "Part number:    SVSERVER\n"
            "Inst state:     2 (Installable)\n"
            "Exec state:     2 (Executable)\n"
            "\nComponent Dependencies Group\n"
            "Row 1\n"
            "Index:          1\n"
            "Manufacturer:   Orvane Networks\n"
            "Product:        Sonavault Database\n"
            "Min version:    04.00.00.00\n"
            "Max version:    04.99.99.99\n"
            "Depend type:    2 (Required)\n"
            "Set number:     0\n"
            "Row 2\n"
            "Index:          2\n"
            "Manufacturer:   Orvane Networks\n"
            "Product:        Legacy Fax Gateway\n"
            "Min version:    \n"
            "Max version:    \n"
            "Depend type:    1 (Excluded)\n"
            "Set number:     0\n"
            "\nInstallation Info Group\n"
            "Installed?:     1 (True)\n"
            "Suite comp ID:  0\n"
            "Inst failed?:   0 (False)\n"
            "Upgr fr failed?:0 (False)\n"
            "Upgr to failed?:0 (False)\n"
            "Uninst failed?: 0 (False)\n"
            "Patch failed?:  0 (False)\n"
            "Build mode:     1 (Release)\n");
}

TEST_F(GroupsTest, NewObjectsDumpTheirDefaults) {
  // A new Installation Info group dumps Installed? as 1 and Build mode as 0, and every description
  // is empty because nothing has been loaded.
  EXPECT_EQ(DumpOf(CDmiSWInstallInfoGroup()),
            "\nInstallation Info Group\n"
            "Installed?:     1 ()\n"
            "Suite comp ID:  0\n"
            "Inst failed?:   0 ()\n"
            "Upgr fr failed?:0 ()\n"
            "Upgr to failed?:0 ()\n"
            "Uninst failed?: 0 ()\n"
            "Patch failed?:  0 ()\n"
            "Build mode:     0 ()\n");
  EXPECT_EQ(DumpOf(CDmiSWMaintenanceGroup()),
            "\nMaintenance Group\nManufacturer:   \nProduct:        \nVersion:        \n"
            "Component ID:   0\n");
  DmiTimestamp_t date;
  // A negative offset keeps its sign in the dump: -300 prints as -300 after the time.
  std::memcpy(&date, "20010305080409.000000-300\0\0\0", 28);
  EXPECT_EQ(DumpOf(CDmiSWRegSettingRow(1, 2, u"Software\\Orvane", 1, 5, u"text", &date)),
            "Index:          1\nRoot key:       2 ()\nSub key:        Software\\Orvane\n"
            "Value type:     1 ()\nInt value:      5\nStr value:      text\n"
            "Date value:     2001/03/05 08:04:09.000000 -300\n");
  // An all-zero timestamp dumps as (none) instead of a formatted date.
  EXPECT_EQ(DumpOf(CDmiSWSignatureRow(u"a.exe", 10, DmiTimestamp_t{}, 1, 2, 3, 4)),
            "File name:      a.exe\nFile size:      10\nFile date:      (none)\n"
            "Checksum:       1\nCRC 1:          2\nCRC 2:          3\nLocation:       4\n");
  EXPECT_EQ(DumpOf(CDmiSWLocationRow(1, 3, u"D:\\\uFF21pp")),
            "Index:          1\nLocation type:  3 ()\nPath:           D:\\\xEF\xBC\xA1pp (ANSI "
            "D:\\App)\n");
  EXPECT_EQ(DumpOf(CDmiSWSupportRow(2, u"en", u"Help", u"555", 1)),
            "Index:          2\nLocale:         en\nDescription:    Help\nContact info:   555\n"
            "Support type:   1 ()\n");
}

}  // namespace
