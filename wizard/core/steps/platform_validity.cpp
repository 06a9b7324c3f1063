/*
 * Runs the platform validity check and supplies the texts that describe its results.
 * RunPlatformCheck prepares the window and has the library fill state.platformCheck. On success,
 * ShowPlatformRecord derives the release fields, fills the list with one row per checked item and
 * chooses the result text. EndPlatformCheck then sets the buttons from platformCheckError and
 * platformCheckPassed. A nonzero library code or any caught exception sets platformCheckError,
 * which leaves Back, Cancel, the check button and the log trio available. The helpers at the end
 * turn series numbers, version strings, byte counts and RAID flags into display text.
 */
#include "steps/platform_validity.h"

#include <array>
#include <vector>

#include "prechecks.h"
#include "runtime_error.h"
#include "text_helpers.h"
#include "transitions.h"
#include "wizard.h"

namespace readystep {

namespace {

constexpr std::u16string_view kOkIcon = u"OKCheck";
constexpr std::u16string_view kFailIcon = u"FAILCheck";

struct SeriesName {
  std::int32_t series;
  std::u16string_view name;
};
// A series number not in this table is shown as "Unknown Platform".
constexpr std::array<SeriesName, 7> kSeriesNames{{
    {2617, u"QRA 2617k"},
    {2618, u"QRA 2618k"},
    {5317, u"WLX 5317M"},
    {5318, u"WLX 5318M"},
    {7391, u"WLX 7391QD"},
    {7392, u"WLX 7392QD"},
    {7395, u"WLX 7395X"},
}};

struct VersionPrefix {
  std::u16string_view begins;
  std::u16string_view prefix;
};
// The first row whose beginning matches gives the prefix.
constexpr std::array<VersionPrefix, 8> kVersionPrefixes{{
    {u"01.05", u"1.05 ("},
    {u"01.06", u"1.06 ("},
    {u"01.07", u"1.07 ("},
    {u"02.50", u"2.5 ("},
    {u"02.01.26", u"2.01 ("},
    {u"02.01.27", u"2.02 ("},
    {u"03", u"3.0 ("},
    {u"04", u"4.0 ("},
}};

// These three series get only the two software rows and never set raidUnsupported.
bool IsMigrationOnly(std::int32_t series) { return series == 2617 || series == 5317 || series == 7391; }

class PlatformTable {
 public:
  explicit PlatformTable(WizardView& view) : view_(view) {}
  // Only a flag of exactly 1 gets the OK icon; 0 or any other value gets the fail icon.
  void Row(std::int16_t ok, std::u16string_view item, std::u16string current, std::u16string required) {
    view_.AddListRow(Ctl::ListViewPVC, ok == 1 ? kOkIcon : kFailIcon,
                     {std::u16string(item), std::move(current), std::move(required)});
  }

 private:
  WizardView& view_;
};

void SoftwareRows(PlatformTable& table, const PlatformCheckResult& r) {
  table.Row(r.swVersionOk, u"Software Version", VersionDisplayText(FieldText(r.swVersionCurrent)),
            VersionDisplayText(FieldText(r.swVersionRequired)));
  table.Row(r.suOk, u"SU Version", FieldText(r.suCurrent), FieldText(r.suRequired));
}

void FillPlatformTableShort(Wizard& wizard) {
  PlatformTable table(wizard.View());
  SoftwareRows(table, wizard.State().platformCheck);
}

void FillPlatformTableFull(Wizard& wizard) {
  WizardState& state = wizard.State();
  const PlatformCheckResult& r = state.platformCheck;
  PlatformTable table(wizard.View());
  SoftwareRows(table, r);
  table.Row(r.cpuCountOk, u"Number of CPU", Decimal(r.cpuCountCurrent), Decimal(r.cpuCountRequired));
  table.Row(r.cpuMhzOk, u"CPU Speed (MHz)", Decimal(r.cpuMhzCurrent), Decimal(r.cpuMhzRequired));
  // Series 5318 gets no BIOS row and series 2618 no RAID rows. Their flags still count in
  // EveryItemOk and in the raidUnsupported test below.
  if (r.series != 5318)
    table.Row(r.biosOk, u"Server BIOS Version", FieldText(r.biosCurrent), FieldText(r.biosRequired));
  table.Row(r.ramOk, u"RAM Size (MB)", Decimal(MegabytesRoundedToEven(r.ramCurrent)),
            Decimal(MegabytesRoundedToEven(r.ramRequired)));
  if (r.series != 2618) {
    table.Row(r.raidCardOk, u"RAID Card", FieldText(r.raidCardType), r.raidPresent == 1 ? u"Existed" : u"Not exist");
    table.Row(r.raidFirmwareOk, u"RAID Firmware", FieldText(r.raidFirmwareCurrent),
              FieldText(r.raidFirmwareRequired));
    table.Row(r.raidDriverOk, u"RAID Driver", FieldText(r.raidDriverCurrent), FieldText(r.raidDriverRequired));
    table.Row(r.powerConsoleOk, u"RAID Power Console", FieldText(r.powerConsoleCurrent),
              FieldText(r.powerConsoleRequired));
  }
  const bool raid = r.raidPresent == 1;
  table.Row(r.driveCountOk, raid ? u"Number of Raid Drives" : u"Number of Hard Drives", Decimal(r.driveCountCurrent),
            Decimal(r.driveCountRequired));
  const std::array<const PlatformDriveCheck*, 3> drives{&r.drive1, &r.drive2, &r.drive3};
  // At most three drive rows are added, and never more than driveCountCurrent. A count of 5 gives
  // rows 1 to 3, and a count of 0 gives none.
  for (std::uint32_t k = 0; k < r.driveCountCurrent && k < drives.size(); ++k) {
    const std::u16string name = (raid ? u"Raid Drive " : u"Hard Drive ") + Decimal(k + 1) + u" (MB)";
    table.Row(drives[k]->ok, name, Decimal(drives[k]->sizeCurrentMB), Decimal(drives[k]->sizeRequiredMB));
  }
  // This test runs for series 2618 too, even though its RAID rows are not listed.
  if (r.raidCardOk == 0 || r.raidDriverOk == 0 || r.raidFirmwareOk == 0 || r.powerConsoleOk == 0)
    state.raidUnsupported = true;  // never cleared during the run
}

bool EveryItemOk(const PlatformCheckResult& r) {
  // Only a flag of 0 fails here. Any nonzero value passes, while the list row shows OK only for 1.
  for (std::int16_t flag : {r.swVersionOk, r.suOk, r.availMemOk, r.cpuChecked, r.cpuCountOk, r.cpuMhzOk, r.biosOk,
                            r.ramOk, r.raidCardOk, r.raidFirmwareOk, r.raidDriverOk, r.powerConsoleOk,
                            r.driveCountOk, r.drive1.ok, r.drive2.ok, r.drive3.ok})
    if (flag == 0) return false;
  // A preventUpgrade of 1 fails the check even when every flag has passed.
  return r.preventUpgrade != 1;
}

void ShowPlatformLogTrio(Wizard& wizard) {
  wizard.ShowLogTrio(Ctl::lblPF_LogTitle, Ctl::lblPF_LogLocation, Ctl::cmdPF_ViewLog);
}

void BeginPlatformCheck(Wizard& wizard) {
  WizardView& view = wizard.View();
  WizardState& state = wizard.State();
  wizard.LogInfo(u"Start Platform Validity Check");
  // Both flags are cleared first, so EndPlatformCheck sees only this run's outcome.
  state.platformCheckError = false;
  state.platformCheckPassed = false;
  view.SetText(Ctl::lblPF_LogLocation, state.wizardLogPath);
  wizard.HideLogTrio(Ctl::lblPF_LogTitle, Ctl::lblPF_LogLocation, Ctl::cmdPF_ViewLog);
  for (Ctl nav : {Ctl::cmdNavNext, Ctl::cmdNavBack, Ctl::cmdNavCancel}) view.SetEnabled(nav, false);
  view.SetEnabled(Ctl::cmdPlatformCheck, false);
  // The check button is shown but stays disabled while the check runs.
  view.SetVisible(Ctl::cmdPlatformCheck, true);
  view.ClearList(Ctl::ListViewPVC);
  view.SetText(Ctl::lblPlatformCheckResult, u"Retrieving information. Please wait... ");
  view.Repaint();
}

void EndPlatformCheck(Wizard& wizard, const std::u16string& text) {
  WizardView& view = wizard.View();
  const WizardState& state = wizard.State();
  wizard.LogInfo(u"End Platform Validity Check");
  view.SetText(Ctl::lblPlatformCheckResult, text);
  if (state.platformCheckError) {
    view.SetEnabled(Ctl::cmdNavNext, false);
    view.SetEnabled(Ctl::cmdNavBack, true);
    view.SetEnabled(Ctl::cmdNavCancel, true);
    view.SetEnabled(Ctl::cmdPlatformCheck, true);
    view.SetVisible(Ctl::cmdPlatformCheck, true);
    ShowPlatformLogTrio(wizard);
  } else {
    for (Ctl nav : {Ctl::cmdNavNext, Ctl::cmdNavBack, Ctl::cmdNavCancel}) view.SetEnabled(nav, true);
    view.SetVisible(Ctl::cmdPlatformCheck, true);
    // A check that prevents the upgrade can be run again; one that passed cannot.
    view.SetEnabled(Ctl::cmdPlatformCheck, !state.platformCheckPassed);
  }
  view.Repaint();
}

// Steps 2 to 11 of the check, once vettora has filled the record.
std::u16string ShowPlatformRecord(Wizard& wizard) {
  WizardView& view = wizard.View();
  WizardState& state = wizard.State();
  PlatformCheckResult& r = state.platformCheck;

  view.ClearList(Ctl::ListViewPVC);
  view.SetText(Ctl::lblPlatformType, PlatformDisplayName(r.series));
  state.softwareVersion = FieldText(r.swVersionCurrent);
  // releaseMajor is the first two characters and releaseMinor the two after index 2, so "02.50.1"
  // gives "02" and "50". A version of three characters or fewer gives an empty minor.
  state.releaseMajor = state.softwareVersion.substr(0, 2);
  state.releaseMinor = state.softwareVersion.size() > 3 ? state.softwareVersion.substr(3, 2) : u"";
  state.migrationRequiredDisplay = r.migrationRequired != 0;
  view.SetText(Ctl::lblPFCheck_Migration, state.migrationRequiredDisplay ? u"Yes" : u"No");
  state.platformSeries = static_cast<std::int16_t>(r.series);
  if (IsMigrationOnly(state.platformSeries))
    FillPlatformTableShort(wizard);
  else
    FillPlatformTableFull(wizard);

  // Passing depends only on preventUpgrade. The text chosen below also weighs every item flag, so
  // a passed check can still report issues.
  state.platformCheckPassed = r.preventUpgrade != 1;
  // Debug mode also clears preventUpgrade, so that EveryItemOk ignores it; the item flags still
  // choose the text.
  if (state.debugMode) {
    wizard.LogInfo(u"Upgrade wizard is running in DEBUG mode, forcing the platform validity check to return ok.");
    state.platformCheckPassed = true;
    r.preventUpgrade = 0;
  }
  return EveryItemOk(r) ? u"The platform validity check is complete. Click Next to continue."
                        : u"One or more issues have been detected. Click Next for more information.";
}

void UnexpectedError(Wizard& wizard, const std::u16string& description) {
  wizard.State().platformCheckError = true;
  const std::u16string text = u"An unexpected exception occurred: " + description;
  // The box is shown before EndPlatformCheck writes the text and sets the buttons for the error
  // case.
  wizard.ShowBox(ErrorBox(text));
  EndPlatformCheck(wizard, text);
}

}  // namespace

void RunPlatformCheck(Wizard& wizard) {
  WizardState& state = wizard.State();
  try {
    BeginPlatformCheck(wizard);
    // The library writes straight into state.platformCheck. On a nonzero code the record is not
    // shown, and PreCheckErrorText supplies the result text.
    const std::int32_t code = wizard.Libs().getPlatformValidationStatus(0, &state.platformCheck);
    if (code != 0) {
      const std::u16string text = PreCheckErrorText(code);
      wizard.LogError(text);
      state.platformCheckError = true;
      ShowPlatformLogTrio(wizard);
      EndPlatformCheck(wizard, text);
      return;
    }
    const std::u16string result = ShowPlatformRecord(wizard);
    EndPlatformCheck(wizard, result);
    wizard.View().Repaint();
  } catch (const RuntimeError& error) {
    UnexpectedError(wizard, error.Description());
  } catch (const std::exception& error) {
    UnexpectedError(wizard, Widen(error.what()));
  }
}

void PlatformValidityStep::Clicked(Wizard& wizard, Ctl control) {
  if (control == Ctl::cmdPlatformCheck) RunPlatformCheck(wizard);
}

void RaidComponentsPage::Enter(Wizard& wizard) {
  wizard.View().SetText(label_, RaidComponentsText(wizard.State().platformCheck));
}

std::u16string PlatformDisplayName(std::int32_t series) {
  for (const SeriesName& entry : kSeriesNames)
    if (entry.series == series) return std::u16string(entry.name);
  return u"Unknown Platform";
}

std::u16string VersionDisplayText(std::u16string_view version) {
  for (const VersionPrefix& row : kVersionPrefixes)
    if (version.starts_with(row.begins)) {
      const std::size_t length = TextLengthToNul(version.data(), version.size());
      return std::u16string(row.prefix) + std::u16string(version.substr(0, length)) + u")";
    }
  return std::u16string(version);
}

std::u16string RaidComponentsText(const PlatformCheckResult& r) {
  struct Item {
    std::int16_t ok;
    std::u16string_view label;
    std::u16string value;
  };
  const std::array<Item, 4> items{{
      {r.raidCardOk, u" - RAID card: ", FieldText(r.raidCardType)},
      {r.raidFirmwareOk, u" - RAID Firmware: ", FieldText(r.raidFirmwareCurrent)},
      {r.raidDriverOk, u" - RAID driver: ", FieldText(r.raidDriverCurrent)},
      {r.powerConsoleOk, u" - RAID Power Console: ", FieldText(r.powerConsoleCurrent)},
  }};
  // One blank count per item, in the same order as items.
  constexpr std::array<std::size_t, 4> kBlanks{19, 11, 16, 2};  // lines the values up
  // The text always starts with a line break. When all four flags are nonzero, that break is the
  // whole text.
  std::u16string text = u"\r\n";
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].ok == 0)
      text += std::u16string(items[i].label) + std::u16string(kBlanks[i], u' ') + items[i].value + u"\r\n";
  return text;
}

// Divides by 1,000,000 and rounds halves to the even number: 1,500,000 gives 2, 2,500,000 gives 2,
// 2,500,001 gives 3, and 499,999 gives 0.
std::uint32_t MegabytesRoundedToEven(std::uint32_t bytes) {
  const std::uint32_t whole = bytes / 1000000;
  const std::uint32_t rest = bytes % 1000000;
  if (rest > 500000 || (rest == 500000 && whole % 2 == 1)) return whole + 1;
  return whole;
}

}  // namespace readystep
