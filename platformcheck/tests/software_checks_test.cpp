// The software step: the installed release against its release line, the
// service update from the inventory (the product's component through
// invenkit, its patches through requisor), what the step writes into the
// record and its lines.
#include "software_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "inventory_lookups.h"
#include "model_machines.h"
#include "module_state.h"
#include "precheck_machine.h"
#include "vettora/codes.h"

namespace vettora {
namespace {

using vettora_test::PatchMif;
using vettora_test::Has;
using vettora_test::PrecheckMachine;
using vettora_test::ServerMif;
using vettora_test::Text;
using vettora_test::Utf8;

using Lines = std::vector<std::string>;

// Runs the step on a reset record, as the sequences do.
struct StepRun {
  // Return value of checkSoftwareVersion for the run.
  std::int32_t code;
  PlatformCheckResult record;
};
// Zeroes the record and clears oldReleaseLine first, so a text or flag from an earlier case cannot
// carry into the next and the oldLine expectation sees only this run's setting.
StepRun RunStep() {
  StepRun run{};
  std::memset(&run.record, 0, sizeof run.record);
  State().oldReleaseLine = 0;
  run.code = checkSoftwareVersion(run.record);
  return run;
}

// Each case sets a release and an inventory, runs the step on a fresh record, and checks the six
// texts and flags it writes plus the module's old-line flag.
TEST(SoftwareCheckTest, ReleaseLinesAndServiceUpdates) {
  struct Case {
    const char* what;
    std::u16string release;  // empty: no value
    std::vector<std::string> inventory;
    std::int32_t code;
    std::string required, current;
    std::int16_t swOk;
    std::string suRequired, suCurrent;
    std::int16_t suOk;
    std::int32_t oldLine;
  };
  // Full inventory name of the service update; the expected suCurrent keeps only the part from
  // "SV", while a name with no "SV" is kept whole.
  const std::string su25 = "Sonavault SV25006SU02S";
  // clang-format off
  const Case cases[] = {
      {"2.5 with its SU", u"02.50.06.14", {ServerMif("02.50.06"), PatchMif(su25, "02.50.06")},
       0, "02.50.06.14", "02.50.06.14", 1, "SV25006SU02S", "SV25006SU02S", 1, 1},
      {"2.5 one build too old", u"02.50.06.13", {ServerMif("02.50.06"), PatchMif(su25, "02.50.06")},
       0, "02.50.06.14", "02.50.06.13", 0, "SV25006SU02S", "SV25006SU02S", 1, 1},
      {"2.5 with a later SU", u"02.50.06.14",
       {ServerMif("02.50.06"), PatchMif("Sonavault SV25006SU10S", "02.50.06")},
       0, "02.50.06.14", "02.50.06.14", 1, "SV25006SU02S", "SV25006SU10S", 1, 1},
      {"2.5 without an SU", u"02.50.06.14", {ServerMif("02.50.06")},
       0, "02.50.06.14", "02.50.06.14", 1, "SV25006SU02S", "", 0, 1},
      {"2.02 with an SU too old", u"02.01.27.05",
       {ServerMif("02.01.27"), PatchMif("Sonavault SV20127SU02S", "02.01.27")},
       0, "02.01.27.05", "02.01.27.05", 1, "SV20127SU03S", "SV20127SU02S", 0, 1},
      {"an SU named without SV", u"02.01.27.05",
       {ServerMif("02.01.27"), PatchMif("Service Update SU04", "02.01.27")},
       0, "02.01.27.05", "02.01.27.05", 1, "SV20127SU03S", "Service Update SU04", 1, 1},
      {"3.02.01 is its own minimum", u"03.02.01.00", {ServerMif("03.02.01")},
       0, "03.02.01.00", "03.02.01.00", 1, "", "", 1, 0},
      {"3.02.02 is measured against 3.03.06", u"03.02.02.00", {ServerMif("03.02.02")},
       0, "03.03.06.00", "03.02.02.00", 0, "", "", 1, 0},
      {"4.x with no inventory", u"04.04.04.02", {},
       0, "04.00.00.00", "04.04.04.02", 1, "", "", 1, 0},
      {"1.07 never passes", u"01.07.09.00", {ServerMif("01.07.09")},
       0, "02.01.27.05", "01.07.09.00", 0, "SVxxxxxx", "", 0, 1},
      {"1.x newer than its minimum still fails", u"11.00.00.00", {},
       0, "02.01.27.05", "11.00.00.00", 0, "SVxxxxxx", "", 0, 1},
      // A release the comparison cannot read is not ok, and blocks.
      {"a malformed release", u"03.3.06.00", {ServerMif("03.03.06")},
       0, "03.03.06.00", "03.3.06.00", 0, "", "", 1, 0},
      {"an unknown line", u"05.00.00.00", {},
       PRECHECK_SW_VERSION_UNKNOWN_LINE, "", "05.00.00.00", 0, "", "", 0, 0},
      {"a one-character release", u"3", {},
       PRECHECK_SW_VERSION_UNKNOWN_LINE, "", "3", 0, "", "", 0, 0},
      {"no release", u"", {},
       PRECHECK_SW_VERSION_UNREADABLE, "", "", 0, "", "", 0, 0},
      {"a release longer than 23 characters", u"03.03.06.02.000000000000", {},
       PRECHECK_SW_VERSION_UNREADABLE, "", "", 0, "", "", 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Failure messages carry the case name, since all cases share one test body.
    SCOPED_TRACE(c.what);
    PrecheckMachine machine;
    // An empty release leaves the value unset, which is how the no-release case reaches
    // PRECHECK_SW_VERSION_UNREADABLE.
    if (!c.release.empty()) machine.SetRelease(c.release);
    machine.SetInventory(c.inventory);
    const StepRun run = RunStep();
    EXPECT_EQ(run.code, c.code);
    const PlatformCheckResult& r = run.record;
    EXPECT_EQ(Text(r.swVersionRequired), c.required);
    EXPECT_EQ(Text(r.swVersionCurrent), c.current);
    EXPECT_EQ(r.swVersionOk, c.swOk);
    EXPECT_EQ(Text(r.suRequired), c.suRequired);
    EXPECT_EQ(Text(r.suCurrent), c.suCurrent);
    EXPECT_EQ(r.suOk, c.suOk);
    // preventUpgrade is expected whenever either part fails: "2.5 one build too old" has swOk 0
    // and so expects 1, while "4.x with no inventory" has suOk 1 with empty SU texts and so
    // expects 0.
    EXPECT_EQ(r.preventUpgrade, c.swOk && c.suOk ? 0 : 1);
    // The old-line flag is module state, not part of the record, so it is read through State().
    EXPECT_EQ(State().oldReleaseLine, c.oldLine);
  }
}

TEST(SoftwareCheckTest, APassingReleaseLogsWhatItFound) {
  PrecheckMachine machine;
  machine.SetRelease(u"02.50.06.14");
  machine.SetInventory({ServerMif("02.50.06"), PatchMif("Sonavault SV25006SU02S", "02.50.06")});
  ASSERT_EQ(RunStep().code, 0);
  // Compared as a whole vector, so an extra, missing or reordered line fails.
  EXPECT_EQ(machine.PrecheckLines(),
            (Lines{
                "I Current S/W version = 02.50.06.14",
                "I Minimum S/W version = 02.50.06.14",
                "I Version of 'Sonavault Server' found in DMI, version='02.50.06'",
                "I Detected QFX/SU Sonavault SV25006SU02S",
                "I Number of SU/QFXs = 1",
                "I Current QFX version = SV25006SU02S",
                "I Minimum QFX version = SV25006SU02S",
            }));
}

TEST(SoftwareCheckTest, FailuresAreLoggedWithTheirReasons) {
  struct Case {
    const char* what;
    std::u16string release;
    std::vector<std::string> inventory;
    Lines expected;  // each among the lines
  };
  const Case cases[] = {
      {"no release key",
       u"",
       {},
       {"E PreCheck failed to get the value  of the current SW version from the key "
        "\"Software\\Orvane\\ZELK\" due to WinNT error code 2.",
        "E GetCurrentSWVersion() failed. rc = 10002"}},
      {"an unknown line",
       u"05.00.00.00",
       {},
       {"I The current software version is unknown. Current version = 05.00.00.00\n"}},
      {"1.07",
       u"01.07.09.00",
       {},
       {"I The current software version is older than the minimum required. Current version = "
        "01.07.09.00\n",
        "I The current version is older than the minimum SW version."}},
      {"a malformed release",
       u"03.3.06.00",
       {},
       {"W The current version cannot be compared with the minimum SW version. Current version = "
        "03.3.06.00"}},
      // The product's component is missing: the fallback version finds nothing.
      {"no product component",
       u"03.03.06.02",
       {svtest::Mif("Sonavault Database", "03.03.06").Text()},
       {"W Could not get Sonavault version from DMI, using the DMI version='03.03.06'",
        "E Error getting QFX information from DMI. DmiDepLookupComponent(Orvane Networks,Sonavault "
        "Server,03.03.06) returned a NULL pointer.",
        "I No QFXs or SUs found using DMI.", "I Current QFX version = "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrecheckMachine machine;
    if (!c.release.empty()) machine.SetRelease(c.release);
    machine.SetInventory(c.inventory);
    // The return code is ignored; only the logged lines matter here.
    RunStep();
    const Lines lines = machine.PrecheckLines();
    const Lines log = machine.InstallLogLines();
    for (const std::string& line : c.expected) {
      // A line ending in a line feed is looked for in the install log instead of the precheck
      // lines, where it spans two log lines.
      if (line.ends_with('\n')) {
        // The message's own line feed breaks its log line before the tail.
        const std::string text = line.substr(2, line.size() - 3);
        auto at = std::find_if(log.begin(), log.end(),
                               [&](const std::string& l) { return l.ends_with(" | " + text); });
        // The log line after the match must exist, since its continuation marker is checked next.
        ASSERT_TRUE(at != log.end() && at + 1 != log.end()) << line;
        EXPECT_TRUE(at[1].starts_with(" || ")) << at[1];
      } else {
        // Other lines need only appear somewhere among the precheck lines.
        EXPECT_TRUE(Has(lines, line)) << line;
      }
    }
  }
}

// Calls the two lookups directly instead of the whole step, so which component is found and which
// patch gives the text are checked separately.
TEST(SoftwareCheckTest, WhichPatchesCountAndWhichGivesTheSuText) {
  // A patch against Sonavault Server 02.50.06 whose install outcome is "Unknown" rather than a
  // plain flag.
  auto failed = [](const std::string& name) {
    svtest::Mif patch(name, "02.50.06.02");
    patch.patches = svtest::MifBase("Sonavault Server", "02.50.06");
    patch.upgradeToFailed = "Unknown";  // -1 counts as failed
    return patch.Text();
  };
  struct Case {
    const char* what;
    std::vector<std::string> patches;
    std::string suCurrent;
    int count;
  };
  // "Sonavault " is 10 characters, so SV starts at index 10 and 72 characters follow; the expected
  // text is the first 63 of them.
  const std::string longName = "Sonavault SV25006SU02S" + std::string(60, 'x');
  const Case cases[] = {
      {"two SUs: the last met gives the text",
       {PatchMif("Sonavault SV25006SU02S", "02.50.06"),
        PatchMif("Sonavault SV25006SU03S", "02.50.06")},
       "SV25006SU03S",
       2},
      {"a quick fix counts but holds no SU",
       {PatchMif("Sonavault SV25006SU02S", "02.50.06"), PatchMif("Sonavault QFX 0117", "02.50.06")},
       "SV25006SU02S",
       2},
      {"a failed install is passed over",
       {PatchMif("Sonavault SV25006SU02S", "02.50.06", "True")},
       "",
       0},
      {"an unknown failure is passed over", {failed("Sonavault SV25006SU02S")}, "", 0},
      {"a long name is cut to 63 characters",
       {PatchMif(longName, "02.50.06")},
       longName.substr(longName.find("SV"), 63),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrecheckMachine machine;
    machine.SetRelease(u"02.50.06.14");
    // Two product components precede the patches, while the SU lookup below is asked for 02.50.06
    // by name.
    std::vector<std::string> inventory = {ServerMif("02.50.06"), ServerMif("02.01.27")};
    inventory.insert(inventory.end(), c.patches.begin(), c.patches.end());
    machine.SetInventory(inventory);
    // The product's component met last in the inventory is the one looked up.
    std::u16string version;
    // Success here is 1, while getInstalledSuText below reports success as 0.
    ASSERT_EQ(getDmiProductVersion(version), 1);
    EXPECT_EQ(Utf8(version), "02.01.27");
    std::u16string su;
    // Returns 0 with an empty text when no counted patch exists, as in the failed-install cases.
    ASSERT_EQ(getInstalledSuText(u"02.50.06", su), 0);
    EXPECT_EQ(Utf8(su), c.suCurrent);
    // The count is the last line written; it includes quick fixes but not failed installs, per the
    // cases above.
    EXPECT_EQ(machine.PrecheckLines().back(), "I Number of SU/QFXs = " + std::to_string(c.count));
  }
}

TEST(SoftwareCheckTest, TheProductIsFoundWithoutRegardToCaseUnderItsOwnVersion) {
  PrecheckMachine machine;
  machine.SetRelease(u"03.03.06.02");
  // A product name in a different case and a four-part version, which the patch names as what it
  // patches.
  machine.SetInventory({svtest::Mif("SONAVAULT server", "03.03.06.01").Text(),
                        PatchMif("Sonavault Service Update SV30306SU01S", "03.03.06.01")});
  const StepRun run = RunStep();
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(Text(run.record.suCurrent), "SV30306SU01S");
  EXPECT_TRUE(Has(machine.PrecheckLines(),
                  "I Version of 'SONAVAULT server' found in DMI, version='03.03.06.01'"));
}

TEST(SoftwareCheckTest, TheDependencySessionEndsEvenWhenTheLookupFails) {
  PrecheckMachine machine;
  machine.SetRelease(u"02.50.06.14");
  machine.SetInventory({ServerMif("02.50.06"), PatchMif("Sonavault SV25006SU02S", "02.50.06")});
  std::u16string su;
  // No component has version 09.09.09, so the lookup fails; the run after it shows the failure
  // leaves nothing that stops a later session.
  EXPECT_EQ(getInstalledSuText(u"09.09.09", su), PRECHECK_DMI_SW_INFO_UNREADABLE);
  // The next check opens a session of its own and finds the service update.
  const StepRun run = RunStep();
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(Text(run.record.suCurrent), "SV25006SU02S");
  EXPECT_EQ(run.record.suOk, 1);
}

TEST(SoftwareCheckTest, ReleaseLineTable) {
  struct Case {
    std::u16string version;
    const char16_t* minimum;  // null: unknown line
  };
  const Case cases[] = {
      {u"01.05.11.00", u"02.01.27.05"}, {u"02.50.06.14", u"02.50.06.14"},
      {u"02.59.00.00", u"02.50.06.14"}, {u"02.01.26.01", u"02.01.27.05"},
      {u"03.02.01.00", u"03.02.01.00"}, {u"03.02.01", u"03.03.06.00"},
      {u"03.03.06.02", u"03.03.06.00"}, {u"04.04.04.02", u"04.00.00.00"},
      {u"14.00.00.00", u"04.00.00.00"}, {u"00.00.00.00", nullptr},
      {u"05.00.00.00", nullptr},        {u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.version));
    const ReleaseLine* line = ReleaseLineOf(c.version);
    if (c.minimum == nullptr) {
      EXPECT_EQ(line, nullptr);
    } else {
      // ASSERT stops before the null dereference on the next line.
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(std::u16string(line->minimum), c.minimum);
    }
  }
}

}  // namespace
}  // namespace vettora
