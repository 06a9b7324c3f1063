// The transition table as one table: (button, step, state, check outcomes)
// -> where the wizard goes, which checks ran, and the box shown if any.
#include <gtest/gtest.h>

#include <string>

#include "transitions.h"
#include "win/text.h"

namespace readystep {
namespace {

enum class Button { Next, Back };

// Inputs for one row. The defaults describe an upgrade in place on series 7392, release 03.03,
// with every check passing. StateFor puts the fields into WizardState, and FixedChecks answers
// with the rest.
struct Given {
  std::int16_t preventUpgrade = 0;
  std::int16_t swOk = 1;
  std::int16_t suOk = 1;
  bool raidUnsupported = false;
  std::int16_t migrationFlag = 0;  // the record's migrationRequired
  std::int32_t series = 7392;
  bool platformMigration = false;  // the technician's input
  bool tapeChosen = false;
  std::u16string_view major = u"03";
  std::u16string_view minor = u"03";
  bool outOfSync = false;
  bool diskOk = true;
  bool memoryOk = true;
  ImageCdOutcome cd = ImageCdOutcome::Match;
  MediumChoice medium = MediumChoice::None;
  DeviceChoice device = DeviceChoice::Selected;
};

struct Case {
  Button button;
  std::int16_t step;
  Given given;
  Route expected;
  std::string_view checks = "*";  // checks run, in order ("*": not compared)
  // The expected box text. Empty means no box was shown, and this is compared on every row.
  std::u16string_view box = u"";
};

// Answers each check from a Given and appends the check's name to `ran` in call order. For
// example, the name, disk and memory checks give "name,disk,memory". ShowBox keeps only the text
// of the last box.
class FixedChecks : public TransitionChecks {
 public:
  explicit FixedChecks(const Given& g) : g_(g) {}
  std::string ran;
  std::u16string box;
  // The comma operator records the check first and then returns its fixed answer.
  bool ComputerNameOutOfSync() override { return Ran("name"), g_.outOfSync; }
  bool FreeDiskSpacePasses() override { return Ran("disk"), g_.diskOk; }
  bool SufficientMemory() override { return Ran("memory"), g_.memoryOk; }
  void RewriteMemoryText() override { Ran("memtext"); }
  void ResyncComputerName() override { Ran("resync"); }
  ImageCdOutcome CheckImageCd() override { return Ran("cd"), g_.cd; }
  MediumChoice ChosenMedium() override { return Ran("medium"), g_.medium; }
  // Writes the name only for Selected, so for any other choice the caller's string is left as it
  // was.
  DeviceChoice ChosenDevice(std::u16string& name) override {
    Ran("device");
    if (g_.device == DeviceChoice::Selected) name = u"BackupDisk1";
    return g_.device;
  }
  void ShowBox(const Box& b) override { box = b.text; }

 private:
  void Ran(const char* what) { ran.append(ran.empty() ? "" : ",").append(what); }
  // Only a reference is kept, so the Given must outlive the checks. Here both live within one loop
  // pass over the static table.
  const Given& g_;
};

// Copies a Given into a fresh state. The series goes both into the platform check record and,
// narrowed to int16, into platformSeries; every series used here fits.
WizardState StateFor(const Given& g) {
  WizardState s;
  s.platformCheck.preventUpgrade = g.preventUpgrade;
  s.platformCheck.swVersionOk = g.swOk;
  s.platformCheck.suOk = g.suOk;
  s.platformCheck.migrationRequired = g.migrationFlag;
  s.platformCheck.series = g.series;
  s.platformSeries = static_cast<std::int16_t>(g.series);
  s.raidUnsupported = g.raidUnsupported;
  s.platformMigration = g.platformMigration;
  s.tapeChosen = g.tapeChosen;
  s.releaseMajor = g.major;
  s.releaseMinor = g.minor;
  return s;
}

const Route kNothing = Route::Nothing();
const Route kStay = Route::Stay();
Route To(std::int16_t step) { return Route::To(step); }

// On Next from step 1 the rows show this order. Steps 2, 3, 4 and 5 are chosen from the state
// alone before any check runs. Then the name, disk and memory checks run in turn and can stop at
// 6, 7 or 8. With the migration flag set, series 2617 goes to 9, 5317 and 7391 go to 10, and 7392
// goes on to 11. Step 5 repeats the first two checks but skips the memory check.
const Case kCases[] = {
    // Next
    {Button::Next, 0, {}, To(1), ""},
    {Button::Next, 1, {.preventUpgrade = 1, .swOk = 0}, To(2), ""},
    {Button::Next, 1, {.preventUpgrade = 1, .swOk = 1, .suOk = 0}, To(3), ""},
    {Button::Next, 1, {.preventUpgrade = 1, .raidUnsupported = true}, To(4), ""},
    {Button::Next, 1, {.raidUnsupported = true, .outOfSync = true}, To(5), ""},
    {Button::Next, 1, {.outOfSync = true, .diskOk = false}, To(6), "name"},
    {Button::Next, 1, {.diskOk = false, .memoryOk = false}, To(7), "name,disk"},
    {Button::Next, 1, {.memoryOk = false}, To(8), "name,disk,memory"},
    {Button::Next, 1, {}, To(11), "name,disk,memory"},
    {Button::Next, 1, {.migrationFlag = 1, .series = 2617}, To(9)},
    {Button::Next, 1, {.migrationFlag = 1, .series = 5317}, To(10)},
    {Button::Next, 1, {.migrationFlag = 1, .series = 7391}, To(10)},
    {Button::Next, 1, {.migrationFlag = 1, .series = 7392}, To(11)},
    {Button::Next, 1, {.migrationFlag = 0, .series = 2617}, To(11)},
    {Button::Next, 2, {}, kNothing, ""},
    {Button::Next, 3, {}, kNothing, ""},
    {Button::Next, 4, {}, kNothing, ""},
    {Button::Next, 5, {.outOfSync = true}, To(6), "name"},
    {Button::Next, 5, {.memoryOk = false}, To(11), "name,disk"},  // no memory check here
    {Button::Next, 5, {.migrationFlag = 1, .series = 2617}, To(9), "name,disk"},
    {Button::Next, 5, {.diskOk = false}, To(7), "name,disk"},
    {Button::Next, 6, {}, kStay, "resync"},
    {Button::Next, 7, {.memoryOk = false}, To(8), "disk"},  // whatever the memory
    {Button::Next, 7, {.diskOk = false}, kStay, "disk", u"Please free up disk space on drive D:"},
    {Button::Next, 8, {}, To(11), "memory"},
    {Button::Next, 8, {.migrationFlag = 1, .series = 5317}, To(10), "memory"},
    {Button::Next, 8, {.memoryOk = false}, kStay, "memory,memtext",
     u"There is still insufficient available memory for the wizard to continue."},
    {Button::Next, 9, {}, To(11), ""},
    {Button::Next, 10, {}, To(11), ""},
    {Button::Next, 11, {}, To(12), ""},
    {Button::Next, 12, {}, To(13), ""},
    {Button::Next, 13, {.platformMigration = true}, To(17), ""},
    {Button::Next, 13, {.raidUnsupported = true, .platformMigration = true}, To(16), ""},
    {Button::Next, 13, {.raidUnsupported = true}, To(14), ""},
    {Button::Next, 14, {.cd = ImageCdOutcome::Match}, To(17), "cd"},
    {Button::Next, 14, {.raidUnsupported = true, .cd = ImageCdOutcome::Match}, To(16), "cd"},
    {Button::Next, 14, {.cd = ImageCdOutcome::Mismatch}, To(15), "cd"},
    {Button::Next, 14, {.cd = ImageCdOutcome::Malformed}, kStay, "cd"},
    {Button::Next, 15, {}, kNothing, ""},
    {Button::Next, 16, {}, kNothing, ""},
    {Button::Next, 17, {.medium = MediumChoice::Tape}, To(19), "medium"},
    {Button::Next, 17, {.medium = MediumChoice::RemoteDisk}, To(18), "medium"},
    {Button::Next, 17, {.medium = MediumChoice::None}, kStay, "medium", u"No option selected. Please select one."},
    {Button::Next, 18, {.device = DeviceChoice::Selected}, To(19), "device"},
    {Button::Next, 18, {.device = DeviceChoice::NoDevices}, kStay, "device",
     u"No device was added to the system. Please use SV Manager to add your disk device."},
    {Button::Next, 18, {.device = DeviceChoice::NoneSelected}, kStay, "device",
     u"No device was selected. Please select one from the list, then click Next to continue."},
    {Button::Next, 19, {.platformMigration = true, .major = u"02", .minor = u"50"}, To(20), ""},
    {Button::Next, 19, {.major = u"02", .minor = u"50"}, To(22), ""},
    {Button::Next, 19, {.major = u"02", .minor = u"01"}, To(21), ""},
    {Button::Next, 19, {.major = u"02", .minor = u""}, To(21), ""},
    {Button::Next, 19, {.major = u"03", .minor = u"50"}, To(23), ""},
    {Button::Next, 19, {.major = u"04", .minor = u"04"}, To(23), ""},
    {Button::Next, 20, {}, kNothing, ""},
    {Button::Next, 21, {}, kNothing, ""},
    {Button::Next, 22, {}, kNothing, ""},
    {Button::Next, 23, {}, kNothing, ""},
    // Back
    {Button::Back, 0, {}, kNothing},
    {Button::Back, 1, {}, To(0)},
    {Button::Back, 2, {}, To(1)},
    {Button::Back, 3, {}, To(1)},
    {Button::Back, 4, {}, To(1)},
    {Button::Back, 5, {}, To(1)},
    {Button::Back, 6, {}, To(1)},
    {Button::Back, 7, {}, To(1)},
    {Button::Back, 8, {}, To(1)},
    {Button::Back, 9, {}, To(1)},
    {Button::Back, 10, {}, To(1)},
    {Button::Back, 11, {}, To(1)},
    {Button::Back, 12, {}, To(11)},
    {Button::Back, 13, {}, kNothing},
    {Button::Back, 14, {}, To(13)},
    {Button::Back, 15, {}, To(14)},
    {Button::Back, 16, {}, To(14)},
    {Button::Back, 17, {.platformMigration = true}, To(13)},
    {Button::Back, 17, {}, To(14)},
    {Button::Back, 18, {}, To(17)},
    {Button::Back, 19, {.tapeChosen = true}, To(17)},
    {Button::Back, 19, {}, To(18)},
    {Button::Back, 20, {}, kNothing},
    {Button::Back, 21, {}, kNothing},
    {Button::Back, 22, {}, kNothing},
    {Button::Back, 23, {}, kNothing},
};

// Turns a route into text so that a mismatch prints readably. "?" covers a kind the switch does
// not name.
std::string Describe(const Route& r) {
  switch (r.kind) {
    case Route::Kind::None: return "nothing";
    case Route::Kind::Stay: return "stay";
    case Route::Kind::Go: return "step " + std::to_string(r.step);
  }
  return "?";
}

// Builds a fresh state and fresh checks for each row. Back rows pass no checks at all, so their
// expected empty box also holds trivially.
TEST(WizardTransitions, EveryRowLeadsWhereTheTableSays) {
  for (const Case& c : kCases) {
    SCOPED_TRACE((c.button == Button::Next ? "Next on step " : "Back on step ") + std::to_string(c.step));
    WizardState state = StateFor(c.given);
    FixedChecks checks(c.given);
    const Route got = c.button == Button::Next ? NextRoute(c.step, state, checks) : BackRoute(c.step, state);
    EXPECT_EQ(Describe(got), Describe(c.expected));
    // Rows marked "*" skip the comparison of which checks ran. These are the Back rows and the
    // migration-series rows.
    if (c.checks != "*") {
      EXPECT_EQ(checks.ran, c.checks);
    }
    EXPECT_EQ(win::ToUtf8(checks.box), win::ToUtf8(c.box));
  }
}

// A selected device's name is copied into the state. When nothing is selected, an earlier name
// ("kept") is left untouched.
TEST(WizardTransitions, NextOnDeviceListTakesTheSelectedDevice) {
  WizardState state;
  Given given{.device = DeviceChoice::Selected};
  FixedChecks checks(given);
  ASSERT_EQ(NextRoute(18, state, checks), Route::To(19));
  EXPECT_EQ(state.selectedDeviceName, u"BackupDisk1");

  Given none{.device = DeviceChoice::NoneSelected};
  FixedChecks noneChecks(none);
  state.selectedDeviceName = u"kept";
  NextRoute(18, state, noneChecks);
  EXPECT_EQ(state.selectedDeviceName, u"kept");
}

TEST(WizardTransitions, BoxesCarryTheirIcons) {
  WizardState state;
  Given disk{.diskOk = false};
  Given device{.device = DeviceChoice::NoDevices};
  struct Recorder : FixedChecks {
    using FixedChecks::FixedChecks;
    BoxIcon icon = BoxIcon::None;
    // Each box must carry the title "readystep". If ShowBox is never called, icon stays None and
    // the checks below fail.
    void ShowBox(const Box& b) override { icon = b.icon; EXPECT_EQ(b.title, u"readystep"); }
  } diskChecks(disk), deviceChecks(device);
  NextRoute(7, state, diskChecks);
  NextRoute(18, state, deviceChecks);
  // Low disk space on step 7 shows an error icon, and having no device on step 18 shows a warning
  // icon.
  EXPECT_EQ(diskChecks.icon, BoxIcon::Error);
  EXPECT_EQ(deviceChecks.icon, BoxIcon::Warning);
}

}  // namespace
}  // namespace readystep
