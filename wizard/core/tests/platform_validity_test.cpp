// Step 1, the platform validity check: against the built vettora on demo
// servers of several models, and against records filled by a fake for the
// cases no described server gives yet.
#include "steps/platform_validity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "dynamic_libraries.h"
#include "fakes.h"
#include "mif_fixture.h"
#include "test_machine.h"
#include "text_helpers.h"
#include "win/registry.h"
#include "win/text.h"
#include "wizard.h"

namespace readystep::testing {
namespace {

using Row = std::vector<std::u16string>;  // icon, item, current, required

// Keeps the icon of each row of the platform table.
class TableView : public FakeView {
 public:
  // Holds rows of ListViewPVC only, each the icon followed by its cells, so a test compares icon
  // and text at once.
  std::vector<Row> rows;
  // Clearing the platform table also empties rows, so a rerun of the check leaves only the new
  // rows instead of appending to the old ones.
  void ClearList(Ctl list) override {
    FakeView::ClearList(list);
    if (list == Ctl::ListViewPVC) rows.clear();
  }
  void AddListRow(Ctl list, std::u16string_view icon, const std::vector<std::u16string>& cells) override {
    FakeView::AddListRow(list, icon, cells);
    // Rows of other lists still reach FakeView but are not kept here.
    if (list != Ctl::ListViewPVC) return;
    Row row{std::u16string(icon)};
    row.insert(row.end(), cells.begin(), cells.end());
    rows.push_back(row);
  }
  // Collects the item name, the second entry of each row, for tests that check which rows appear
  // and in what order.
  std::vector<std::u16string> Items() const {
    std::vector<std::u16string> items;
    for (const Row& r : rows) items.push_back(r[1]);
    return items;
  }
};

// The wizard's other library calls answer as the fakes do; the platform check
// goes to the built vettora, bound by name, unless a test fixes the record.
class PlatformLibraries : public FakeLibraries {
 public:
  // When set, getPlatformValidationStatus copies this record and returns fixedCode instead of
  // calling the built library.
  std::optional<PlatformCheckResult> fixedRecord;
  std::int32_t fixedCode = 0;

  // A name in missing takes the fake's path first; after that, an unset fixedRecord goes to the
  // built library, and otherwise the fixed record is copied out.
  std::int32_t getPlatformValidationStatus(std::int32_t mode, PlatformCheckResult* record) override {
    if (missing.count("getPlatformValidationStatus")) return FakeLibraries::getPlatformValidationStatus(mode, record);
    if (!fixedRecord) return real_.getPlatformValidationStatus(mode, record);
    *record = *fixedRecord;
    return fixedCode;
  }

 private:
  DynamicLibraries real_;
};

class PlatformValidityTest : public ::testing::Test {
 protected:
  // Declared first, so the machine's registry and files exist before the view, libraries and
  // wizard are built. Members are destroyed in reverse order, so the wizard goes first.
  svtest::TestMachine machine{"demo"};
  TableView view;
  PlatformLibraries libs;
  // Empty until RunStep1. Tests that rerun the check test it for null to choose between starting
  // the wizard and clicking.
  std::unique_ptr<Wizard> wizard;

  // Starts the wizard and enters step 1 (its check runs on entry).
  void RunStep1() {
    // The wizard is built here and not by the fixture, so a test can change the machine, registry
    // or libs before the check runs on entry to step 1.
    wizard = std::make_unique<Wizard>(view, libs);
    view.wizard = wizard.get();
    wizard->Load();
    // Fails if start-up went straight to the platform check; the Next click below is what runs it.
    ASSERT_EQ(wizard->State().currentStep, 0);
    wizard->Clicked(Ctl::cmdNavNext);
    ASSERT_EQ(wizard->State().currentStep, 1);
  }
  // Clicks Next and returns the step the wizard moved to, which is how each test reads the routing
  // the check chose.
  std::int16_t Next() {
    wizard->Clicked(Ctl::cmdNavNext);
    return wizard->State().currentStep;
  }
  std::u16string Result() const { return view.Text(Ctl::lblPlatformCheckResult); }
  const WizardState& State() const { return wizard->State(); }
};

// The result label shows kIssues when any row failed and kComplete when all passed; both are
// compared as whole strings.
const std::u16string kIssues = u"One or more issues have been detected. Click Next for more information.";
const std::u16string kComplete = u"The platform validity check is complete. Click Next to continue.";

// ---- against the built vettora ---------------------------------------------

TEST_F(PlatformValidityTest, Demo7392qdShowsTheFullTableAndPassesItsRaidItems) {
  RunStep1();
  EXPECT_EQ(view.Text(Ctl::lblPlatformType), u"WLX 7392QD");
  EXPECT_EQ(view.Text(Ctl::lblPFCheck_Migration), u"No");
  const std::vector<Row> expected = {
      {u"OKCheck", u"Software Version", u"3.0 (03.03.06.02)", u"3.0 (03.03.06.00)"},
      {u"OKCheck", u"SU Version", u"SV30306SU02S", u""},  // any SU passes on 3.x
      {u"OKCheck", u"Number of CPU", u"2", u"2"},
      {u"OKCheck", u"CPU Speed (MHz)", u"933", u"866"},
      {u"OKCheck", u"Server BIOS Version", u"Version 07.00", u"Version 07.00"},
      {u"OKCheck", u"RAM Size (MB)", u"1074", u"512"},
      {u"OKCheck", u"RAID Card", u"LSI 320-2", u"Existed"},
      {u"OKCheck", u"RAID Firmware", u"1L37", u"1L37"},
      {u"OKCheck", u"RAID Driver", u"6.45.2.32", u"6.45.2.32"},
      {u"OKCheck", u"RAID Power Console", u"5.00i", u"5.00i"},
      {u"OKCheck", u"Number of Raid Drives", u"3", u"3"},
      {u"OKCheck", u"Raid Drive 1 (MB)", u"18000", u"18000"},  // 17359 MB within the tolerance
      {u"OKCheck", u"Raid Drive 2 (MB)", u"18000", u"18000"},
      {u"OKCheck", u"Raid Drive 3 (MB)", u"18000", u"18000"},
  };
  // All fourteen demo rows are compared in order, icons included.
  EXPECT_EQ(view.rows, expected);
  EXPECT_EQ(Result(), kComplete);  // every row green
  EXPECT_TRUE(State().platformCheckPassed);
  EXPECT_FALSE(State().raidUnsupported);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_FALSE(view.Enabled(Ctl::cmdPlatformCheck));  // a check that passed is not run again
  EXPECT_FALSE(view.visible[Ctl::cmdPF_ViewLog]);
  EXPECT_TRUE(libs.Logged(u"Start Platform Validity Check"));
  EXPECT_TRUE(libs.Logged(u"End Platform Validity Check"));
  // Step 11 is also where the 2618k test and the debug-mode test land after a pass.
  EXPECT_EQ(Next(), 11);
}

TEST_F(PlatformValidityTest, RaidFindingsLeadToTheRaidPageWithTheirValues) {
  // The demo's controller with an older firmware and driver.
  std::ifstream in(machine.Root() + "/hardware.json");
  // Reads the whole file through stream iterators; the extra parentheses keep the first argument
  // from being parsed as a function declaration.
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the first occurrence of each quoted value is replaced. If a value is not in the file,
  // find returns npos and replace throws std::out_of_range.
  for (auto [from, to] : {std::pair<std::string, std::string>{"\"1L37\"", "\"1L29\""},
                          {"\"6.45.2.32\"", "\"6.34.1.0\""}})
    json.replace(json.find(from), from.size(), to);
  // The file is rewritten before RunStep1 because the check reads hardware.json on entry to step
  // 1.
  std::ofstream(machine.Root() + "/hardware.json", std::ios::trunc) << json;

  RunStep1();
  // The indices follow the demo table order: card at 6, firmware at 7 and driver at 8.
  EXPECT_EQ(view.rows[6], (Row{u"OKCheck", u"RAID Card", u"LSI 320-2", u"Existed"}));
  EXPECT_EQ(view.rows[7], (Row{u"FAILCheck", u"RAID Firmware", u"1L29", u"1L37"}));
  EXPECT_EQ(view.rows[8], (Row{u"FAILCheck", u"RAID Driver", u"6.34.1.0", u"6.45.2.32"}));
  EXPECT_TRUE(State().platformCheckPassed);  // mode 0: RAID findings do not block
  // The failed RAID rows set raidUnsupported, which routes Next to step 5 even though
  // platformCheckPassed stays true.
  EXPECT_TRUE(State().raidUnsupported);
  EXPECT_EQ(Next(), 5);
  const std::u16string crlf = u"\r\n";
  // Each failing component is a line that starts with CRLF, then " - ", its label and padding; one
  // more CRLF ends the list. The card passed, so it is absent.
  EXPECT_EQ(view.Text(Ctl::UnsupportedRaidComponents),
            crlf + u" - RAID Firmware: " + std::u16string(11, u' ') + u"1L29" + crlf + u" - RAID driver: " +
                std::u16string(16, u' ') + u"6.34.1.0" + crlf);
}

TEST_F(PlatformValidityTest, Passing2618kGoesOnToDataValidation) {
  // LayOver puts the named model's files over the demo machine before the wizard is built.
  machine.LayOver("model-2618k");
  RunStep1();
  EXPECT_EQ(view.Text(Ctl::lblPlatformType), u"QRA 2618k");
  // This model lists plain hard drives and no RAID rows, eight items in all.
  EXPECT_EQ(view.Items(), (std::vector<std::u16string>{u"Software Version", u"SU Version", u"Number of CPU",
                                                       u"CPU Speed (MHz)", u"Server BIOS Version", u"RAM Size (MB)",
                                                       u"Number of Hard Drives", u"Hard Drive 1 (MB)"}));
  EXPECT_EQ(view.rows[4], (Row{u"OKCheck", u"Server BIOS Version", u"6.0.4", u"6.0.3"}));
  EXPECT_EQ(view.rows[7], (Row{u"OKCheck", u"Hard Drive 1 (MB)", u"19539", u"7000"}));
  EXPECT_EQ(view.rows[0], (Row{u"OKCheck", u"Software Version", u"2.02 (02.01.27.05)", u"2.02 (02.01.27.05)"}));
  EXPECT_EQ(view.rows[1], (Row{u"OKCheck", u"SU Version", u"SV20127SU03S", u"SV20127SU03S"}));
  EXPECT_EQ(Result(), kComplete);
  EXPECT_FALSE(State().raidUnsupported);
  // Release 02 from the record: the computer-name, disk and memory checks run.
  EXPECT_EQ(State().releaseMajor, u"02");
  // Major and minor are the first two dot-separated parts of the record's version 02.01.27.05.
  EXPECT_EQ(State().releaseMinor, u"01");
  EXPECT_EQ(Next(), 11);
  // After moving to step 11, each of these checks has been called exactly once, by the count
  // FakeLibraries keeps per name.
  for (const char* check : {"checkComputerNameStatus", "QMSI_GetFreeDiskSpaceHelper", "IsSufficientMemory"})
    EXPECT_EQ(libs.Count(check), 1) << check;
}

TEST_F(PlatformValidityTest, MigrationOnlyModelsShowTwoRowsAndTheirPlatformPage) {
  machine.LayOver("model-2617k");
  RunStep1();
  EXPECT_EQ(view.Text(Ctl::lblPFCheck_Migration), u"Yes");
  // A migration-only model shows just the software and SU rows.
  EXPECT_EQ(view.rows, (std::vector<Row>{
                            {u"OKCheck", u"Software Version", u"2.5 (02.50.06.14)", u"2.5 (02.50.06.14)"},
                            {u"OKCheck", u"SU Version", u"SV25006SU02S", u"SV25006SU02S"},
                        }));
  EXPECT_EQ(Result(), kComplete);  // the hardware flags the record presets count too
  EXPECT_FALSE(State().raidUnsupported);
  EXPECT_EQ(Next(), 9);
}

TEST_F(PlatformValidityTest, PreventedUpgradeLeadsToItsDeadEnd) {
  machine.LayOver("model-7395x");
  // Replaces hardware.json with 536870912 bytes of memory and one disk. RAM then shows as 537 MB
  // against a required 1000, and that row fails.
  std::ofstream(machine.Root() + "/hardware.json")
      << R"({"memory": {"totalPhysical": 536870912, "availablePhysical": 268435456},
             "physicalDisks": [{"number": 0, "cylinders": 17849, "tracksPerCylinder": 255,
                                "sectorsPerTrack": 63, "bytesPerSector": 512}]})";
  RunStep1();
  EXPECT_EQ(view.rows[5], (Row{u"FAILCheck", u"RAM Size (MB)", u"537", u"1000"}));
  // The failed check leaves the check button enabled so it can be run again, and Next is enabled
  // as well.
  EXPECT_FALSE(State().platformCheckPassed);
  EXPECT_TRUE(view.Enabled(Ctl::cmdPlatformCheck));  // can be run again
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_EQ(view.rows[0], (Row{u"OKCheck", u"Software Version", u"3.0 (03.02.01.00)", u"3.0 (03.02.01.00)"}));
  EXPECT_EQ(view.rows[1], (Row{u"OKCheck", u"SU Version", u"", u""}));  // a quick fix, no SU
  EXPECT_EQ(Next(), 4);  // software and SU pass: the remaining block is the hardware's
}

TEST_F(PlatformValidityTest, AnOldReleaseLeadsToTheUnsupportedSoftwarePage) {
  machine.LayOver("model-5318m");
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZELK]\n\"Version\"=\"02.50.06.13\"\n");
  RunStep1();
  EXPECT_EQ(view.rows[0], (Row{u"FAILCheck", u"Software Version", u"2.5 (02.50.06.13)", u"2.5 (02.50.06.14)"}));
  EXPECT_EQ(view.rows[1], (Row{u"OKCheck", u"SU Version", u"SV25006SU03S", u"SV25006SU02S"}));
  // The 2.x line asks its own RAID driver; the fixture's LSI 1600 has it.
  EXPECT_EQ(view.rows[5], (Row{u"OKCheck", u"RAID Card", u"LSI 1600", u"Existed"}));
  EXPECT_EQ(view.rows[6], (Row{u"OKCheck", u"RAID Firmware", u"111U", u"111U"}));
  EXPECT_EQ(view.rows[7], (Row{u"OKCheck", u"RAID Driver", u"4.10", u"4.10"}));
  // One failing row is enough for the issues text, and Next then leads to step 2.
  EXPECT_EQ(Result(), kIssues);
  EXPECT_FALSE(State().platformCheckPassed);
  EXPECT_EQ(Next(), 2);
}

TEST_F(PlatformValidityTest, AMissingServiceUpdateLeadsToTheWrongSuPage) {
  machine.LayOver("model-2618k");
  // Service update 2 in place of the 3 that release 2.02 needs.
  svtest::Mif su("Sonavault Service Update SV20127SU02S", "02.01.27.02");
  // patches names the base product that this update applies to; the inventory below then holds the
  // server and the update.
  su.patches = svtest::MifBase("Sonavault Server", "02.01.27");
  machine.SetInventory({svtest::Mif("Sonavault Server", "02.01.27").Text(), su.Text()});
  RunStep1();
  EXPECT_EQ(view.rows[0], (Row{u"OKCheck", u"Software Version", u"2.02 (02.01.27.05)", u"2.02 (02.01.27.05)"}));
  EXPECT_EQ(view.rows[1], (Row{u"FAILCheck", u"SU Version", u"SV20127SU02S", u"SV20127SU03S"}));
  EXPECT_FALSE(State().platformCheckPassed);
  EXPECT_EQ(Next(), 3);

  // Without any service update the page is the same; the current value is empty.
  machine.SetInventory({svtest::Mif("Sonavault Server", "02.01.27").Text()});
  // Back from step 3 returns to step 1, whose check runs again on entry and reads the new
  // inventory.
  wizard->Clicked(Ctl::cmdNavBack);
  EXPECT_EQ(view.rows[1], (Row{u"FAILCheck", u"SU Version", u"", u"SV20127SU03S"}));
  EXPECT_EQ(Next(), 3);
}

TEST_F(PlatformValidityTest, ErrorCodeShowsItsTextAndKeepsNextDisabled) {
  // An empty JSON object leaves no memory description, so the check reports an error text instead
  // of filling rows.
  std::ofstream(machine.Root() + "/hardware.json") << "{}";  // no memory description
  RunStep1();
  EXPECT_EQ(Result(), u"Unable to read Memory information.");
  EXPECT_TRUE(State().platformCheckError);
  // On an error Next stays disabled, while Back, the rerun button and View Log stay usable, and
  // the log label shows the wizard's own file.
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavBack));
  EXPECT_TRUE(view.Enabled(Ctl::cmdPlatformCheck));
  EXPECT_TRUE(view.visible[Ctl::cmdPF_ViewLog]);
  EXPECT_EQ(view.Text(Ctl::lblPF_LogLocation), u"D:\\Orvane\\Data\\readystep.log");
  EXPECT_TRUE(view.rows.empty());
  // The same error text is also logged, at severity 0.
  EXPECT_TRUE(std::any_of(libs.log.begin(), libs.log.end(), [](const LogLine& l) {
    return l.severity == 0 && l.message == u"Unable to read Memory information.";
  }));

  // Once the server can be read, running the check again succeeds.
  std::filesystem::copy_file(svtest::SourceDir() + "/machines/demo/hardware.json", machine.Root() + "/hardware.json",
                             std::filesystem::copy_options::overwrite_existing);
  // The rerun button runs the check again in place; with the file restored it clears the error and
  // fills the full fourteen-row demo table.
  wizard->Clicked(Ctl::cmdPlatformCheck);
  EXPECT_FALSE(State().platformCheckError);
  EXPECT_TRUE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_EQ(view.rows.size(), 14u);
}

TEST_F(PlatformValidityTest, UnknownSeriesAndMissingSeriesKey) {
  struct Case {
    std::string reg;
    std::u16string text;
  };
  // The first case writes a Series value the wizard has no name for; the second deletes the
  // Platform key. Each shows its own code in the result text.
  const Case cases[] = {
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Configuration\\Platform]\n\"Series\"=dword:0000270f\n",
       u"Unknown Precheck Error Code: 10006"},
      {"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Configuration\\Platform]\n",
       u"Unknown Precheck Error Code: 10000"},
  };
  for (const Case& c : cases) {
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n" + c.reg);
    // Only the first case starts the wizard. The second reruns the check with the button on the
    // wizard that is already running.
    if (!wizard) RunStep1();
    else wizard->Clicked(Ctl::cmdPlatformCheck);
    EXPECT_EQ(Result(), c.text);
    EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  }
}

TEST_F(PlatformValidityTest, MissingLibraryTakesTheUnexpectedErrorPath) {
  // Naming the function in missing sends the call to the fake's missing-library path, which the
  // wizard reports as an unexpected exception.
  libs.missing.insert("getPlatformValidationStatus");
  RunStep1();
  ASSERT_FALSE(view.boxes.empty());
  EXPECT_EQ(view.boxes.back().icon, BoxIcon::Error);
  EXPECT_TRUE(view.boxes.back().text.starts_with(u"An unexpected exception occurred: "));
  // The same text fills the result label and the error box. The wizard keeps running, with Next
  // disabled and the rerun button enabled.
  EXPECT_EQ(Result(), view.boxes.back().text);
  EXPECT_FALSE(wizard->Ended());
  EXPECT_FALSE(view.Enabled(Ctl::cmdNavNext));
  EXPECT_TRUE(view.Enabled(Ctl::cmdPlatformCheck));
}

// ---- records a fake fills ---------------------------------------------------

PlatformCheckResult AllOk(std::int32_t series) {
  // Value-initialized, so every field not set below is zero. With the flags set to 1, the record
  // passes every check.
  PlatformCheckResult r{};
  r.series = series;
  // Pointers to each of the sixteen ok flags, so one loop sets them all.
  for (std::int16_t* flag : {&r.swVersionOk, &r.suOk, &r.availMemOk, &r.cpuChecked, &r.cpuCountOk, &r.cpuMhzOk,
                             &r.biosOk, &r.ramOk, &r.raidCardOk, &r.raidFirmwareOk, &r.raidDriverOk,
                             &r.powerConsoleOk, &r.driveCountOk, &r.drive1.ok, &r.drive2.ok, &r.drive3.ok})
    *flag = 1;
  std::u16string version = u"02.50.06.14";
  // Copies the characters without a terminator; the rest of the array is already zero from the
  // value-initialization, so the text ends there.
  std::copy(version.begin(), version.end(), r.swVersionCurrent);
  return r;
}

TEST_F(PlatformValidityTest, PreventedUpgradeRoutesBySoftwareThenSuThenHardware) {
  struct Case {
    std::int16_t swOk, suOk;
    std::int16_t step;
  };
  // Each case holds the software flag, the SU flag and the step Next should reach. A failing
  // software row gives 2, a failing SU row gives 3, and when both pass it gives 4.
  for (Case c : {Case{0, 1, 2}, Case{1, 0, 3}, Case{1, 1, 4}}) {
    PlatformCheckResult r = AllOk(7395);
    r.swVersionOk = c.swOk;
    r.suOk = c.suOk;
    // RAM fails in every case, so something still blocks the upgrade once software and SU pass.
    r.ramOk = 0;
    r.preventUpgrade = 1;
    libs.fixedRecord = r;
    if (!wizard) RunStep1();
    else
      wizard->Clicked(Ctl::cmdNavBack);  // back on step 1, whose check runs again
    ASSERT_EQ(State().currentStep, 1);
    EXPECT_EQ(Result(), kIssues);
    EXPECT_EQ(Next(), c.step);
  }
}

TEST_F(PlatformValidityTest, DebugModeClearsThePreventedUpgrade) {
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Sonavault\\readystep]\n\"DebugMode\"=\"True\"\n");
  // The CPU count fails and the upgrade is prevented. Debug mode then clears preventUpgrade in the
  // state and counts the check as passed.
  PlatformCheckResult r = AllOk(7392);
  r.cpuCountOk = 0;
  r.preventUpgrade = 1;
  libs.fixedRecord = r;
  RunStep1();
  EXPECT_EQ(State().platformCheck.preventUpgrade, 0);
  EXPECT_TRUE(State().platformCheckPassed);
  EXPECT_FALSE(view.Enabled(Ctl::cmdPlatformCheck));
  EXPECT_EQ(Result(), kIssues);  // the flag that failed still shows
  EXPECT_TRUE(libs.Logged(
      u"Upgrade wizard is running in DEBUG mode, forcing the platform validity check to return ok."));
  EXPECT_EQ(Next(), 11);
}

TEST_F(PlatformValidityTest, FullTableRulesPerSeries) {
  // 536870912 bytes against 500000000 shows 537 against 500 MB. With raidPresent set, the card's
  // required cell reads Existed.
  PlatformCheckResult r = AllOk(5318);
  r.ramCurrent = 536870912;
  r.ramRequired = 500000000;
  r.raidPresent = 1;
  r.driveCountCurrent = 5;
  libs.fixedRecord = r;
  RunStep1();
  EXPECT_EQ(Result(), kComplete);
  EXPECT_EQ(view.Text(Ctl::lblPlatformType), u"WLX 5318M");
  EXPECT_EQ(State().releaseMajor, u"02");
  EXPECT_EQ(State().releaseMinor, u"50");
  EXPECT_EQ(view.rows[0][2], u"2.5 (02.50.06.14)");
  const std::vector<std::u16string> items = view.Items();
  EXPECT_EQ(std::count(items.begin(), items.end(), u"Server BIOS Version"), 0);  // none on 5318
  // With no BIOS row on 5318, the RAM row moves up to index 4.
  EXPECT_EQ(view.rows[4], (Row{u"OKCheck", u"RAM Size (MB)", u"537", u"500"}));
  EXPECT_EQ(view.rows[5][3], u"Existed");
  // The table ends with the drive count and three drive rows; a driveCountCurrent of 5 does not
  // add more rows.
  EXPECT_EQ(std::vector<std::u16string>(items.end() - 4, items.end()),
            (std::vector<std::u16string>{u"Number of Raid Drives", u"Raid Drive 1 (MB)", u"Raid Drive 2 (MB)",
                                         u"Raid Drive 3 (MB)"}));

  // 2618k shows no RAID rows, yet a RAID flag of 0 still sends Next to the RAID page.
  r = AllOk(2618);
  r.powerConsoleOk = 0;
  libs.fixedRecord = r;
  // Back, then Next, reruns the check on step 1 with the new record.
  wizard->Clicked(Ctl::cmdNavBack);
  wizard->Clicked(Ctl::cmdNavNext);
  const std::vector<std::u16string> items2618 = view.Items();
  EXPECT_EQ(std::count(items2618.begin(), items2618.end(), u"RAID Card"), 0);
  EXPECT_EQ(Result(), kIssues);
  // The power console flag alone sends Next to step 5, the RAID page.
  EXPECT_EQ(Next(), 5);
}

// ---- texts ------------------------------------------------------------------

TEST(PlatformValidityTexts, DerivedTexts) {
  struct Version {
    std::u16string in, out;
  };
  // Only the listed releases get a short name before the parenthesis. Other well-formed versions,
  // short strings and the empty string come back unchanged.
  for (const Version& v : {Version{u"02.50.06.14", u"2.5 (02.50.06.14)"}, Version{u"02.01.27.05", u"2.02 (02.01.27.05)"},
                           Version{u"02.01.26.01", u"2.01 (02.01.26.01)"}, Version{u"01.07.09.00", u"1.07 (01.07.09.00)"},
                           Version{u"03.03.06.02", u"3.0 (03.03.06.02)"}, Version{u"04.04.04.02", u"4.0 (04.04.04.02)"},
                           Version{u"02.02.00.00", u"02.02.00.00"}, Version{u"05.00", u"05.00"}, Version{u"", u""}})
    EXPECT_EQ(VersionDisplayText(v.in), v.out) << win::ToUtf8(v.in);

  // Bytes are divided by 1000000 and rounded half to even. 536870912 gives 536.87, so 537; 1500000
  // gives 1.5, so 2; 2500000 gives 2.5, so 2; 2500001 is past the half, so 3; 0xFFFFFFFF gives
  // 4294.97, so 4295.
  EXPECT_EQ(MegabytesRoundedToEven(536870912), 537u);
  EXPECT_EQ(MegabytesRoundedToEven(500000000), 500u);
  EXPECT_EQ(MegabytesRoundedToEven(1500000), 2u);  // halves to even
  EXPECT_EQ(MegabytesRoundedToEven(2500000), 2u);
  EXPECT_EQ(MegabytesRoundedToEven(2500001), 3u);
  EXPECT_EQ(MegabytesRoundedToEven(0xFFFFFFFF), 4295u);

  // Known series map to a model name; any other series gives the Unknown Platform text.
  EXPECT_EQ(PlatformDisplayName(7395), u"WLX 7395X");
  EXPECT_EQ(PlatformDisplayName(2617), u"QRA 2617k");
  EXPECT_EQ(PlatformDisplayName(7393), u"Unknown Platform");

  // Only failing components are listed. The card and driver pass here, so the text holds firmware
  // and then power console.
  PlatformCheckResult r{};
  r.raidCardOk = 1;
  r.raidFirmwareOk = 0;
  r.raidDriverOk = 1;
  r.powerConsoleOk = 0;
  std::u16string fw(64, u'F');  // fills its field: no NUL
  std::copy(fw.begin(), fw.end(), r.raidFirmwareCurrent);
  std::u16string console = u"5.00h";
  std::copy(console.begin(), console.end(), r.powerConsoleCurrent);
  // With no NUL to stop it, the firmware text is read to the end of its 64-unit field, so all 64 F
  // characters appear.
  EXPECT_EQ(RaidComponentsText(r), u"\r\n - RAID Firmware: " + std::u16string(11, u' ') + fw +
                                       u"\r\n - RAID Power Console:   5.00h\r\n");
}

}  // namespace
}  // namespace readystep::testing
