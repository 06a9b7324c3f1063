/*
 * Decides where Next and Back lead from each wizard step by looking up a constant table indexed by
 * step number. A Next handler may run a check or ask a question through TransitionChecks, and it
 * picks its target from that answer and the WizardState. Handlers answer Go to a step, Stay on the
 * current step, or, when the table has no handler, Nothing. The table holds no state of its own;
 * Next handlers can only change the state they are given.
 */
#include "transitions.h"

#include <array>

#include "form_layout.h"

namespace readystep {

Box ErrorBox(std::u16string text) { return {std::move(text), u"readystep", BoxIcon::Error}; }
Box WarningBox(std::u16string text) { return {std::move(text), u"readystep", BoxIcon::Warning}; }

// With migrationRequired 1 and series 2617 the result is 9, with 5317 or 7391 it is 10, and with
// 7392 it is 11; if migrationRequired is anything but 1, the result is always 11.
std::int16_t PreCheckEndStep(const WizardState& s) {
  if (s.platformCheck.migrationRequired != 1) return 11;
  switch (s.platformCheck.series) {
    case 2617: return 9;
    case 5317:
    case 7391: return 10;
    default: return 11;
  }
}

namespace {

using Next = Route (*)(WizardState&, TransitionChecks&);
using Back = Route (*)(const WizardState&);

// The checks run in a fixed order and stop at the first failure: RAID page 5, computer name 6,
// disk 7, memory 8. A later check runs only if every earlier one has passed.
Route AfterPlatformCheck(WizardState& s, TransitionChecks& c) {
  const PlatformCheckResult& r = s.platformCheck;
  // A blocked upgrade shows the first reason that applies: 2 if the software version fails,
  // otherwise 3 if the SU check fails, otherwise 4.
  if (r.preventUpgrade == 1) return Route::To(r.swVersionOk != 1 ? 2 : r.suOk != 1 ? 3 : 4);
  if (s.raidUnsupported) return Route::To(5);
  if (c.ComputerNameOutOfSync()) return Route::To(6);
  if (!c.FreeDiskSpacePasses()) return Route::To(7);
  if (!c.SufficientMemory()) return Route::To(8);
  return Route::To(PreCheckEndStep(s));
}

// The RAID page's Next runs the name check first and then the disk check; when the disk check
// passes it goes straight to the end step.
Route AfterRaidPage(WizardState& s, TransitionChecks& c) {
  if (c.ComputerNameOutOfSync()) return Route::To(6);
  return c.FreeDiskSpacePasses() ? Route::To(PreCheckEndStep(s)) : Route::To(7);
}

// The resynchronisation reports its result and triggers any reboot itself, so Next always stays on
// step 6.
Route Resynchronise(WizardState&, TransitionChecks& c) {
  c.ResyncComputerName();
  return Route::Stay();
}

// A passing disk check leads to the memory page 8 without checking memory; that check runs on Next
// from step 8.
Route AfterDiskSpace(WizardState&, TransitionChecks& c) {
  if (c.FreeDiskSpacePasses()) return Route::To(8);
  c.ShowBox(ErrorBox(u"Please free up disk space on drive D:"));
  return Route::Stay();
}

Route AfterMemory(WizardState& s, TransitionChecks& c) {
  if (c.SufficientMemory()) return Route::To(PreCheckEndStep(s));
  // The memory text is rewritten before the box so that the page shows the figures from the check
  // that just failed.
  c.RewriteMemoryText();
  c.ShowBox(ErrorBox(u"There is still insufficient available memory for the wizard to continue."));
  return Route::Stay();
}

// Step 16 has no Next entry, so a server whose RAID is unsupported cannot move forward past it.
Route ToBackupOrRaidBlock(const WizardState& s) { return Route::To(s.raidUnsupported ? 16 : 17); }

// A platform migration skips the image-CD step 14.
Route AfterDataValidation(WizardState& s, TransitionChecks&) {
  return s.platformMigration ? ToBackupOrRaidBlock(s) : Route::To(14);
}

Route AfterImageCd(WizardState& s, TransitionChecks& c) {
  switch (c.CheckImageCd()) {
    case ImageCdOutcome::Match: return ToBackupOrRaidBlock(s);
    case ImageCdOutcome::Mismatch: return Route::To(15);
    // A malformed image CD stays on step 14 without a box from this table.
    case ImageCdOutcome::Malformed: break;
  }
  return Route::Stay();
}

Route AfterMedium(WizardState&, TransitionChecks& c) {
  switch (c.ChosenMedium()) {
    case MediumChoice::Tape: return Route::To(19);
    case MediumChoice::RemoteDisk: return Route::To(18);
    case MediumChoice::None: break;
  }
  c.ShowBox(ErrorBox(u"No option selected. Please select one."));
  return Route::Stay();
}

// The device name is copied into the state only when a device is selected; the other two outcomes
// show a warning and stay on the step.
Route AfterDevices(WizardState& s, TransitionChecks& c) {
  std::u16string name;
  switch (c.ChosenDevice(name)) {
    case DeviceChoice::NoDevices:
      c.ShowBox(WarningBox(u"No device was added to the system. Please use SV Manager to add your disk device."));
      return Route::Stay();
    case DeviceChoice::NoneSelected:
      c.ShowBox(WarningBox(
          u"No device was selected. Please select one from the list, then click Next to continue."));
      return Route::Stay();
    case DeviceChoice::Selected: break;
  }
  s.selectedDeviceName = name;
  return Route::To(19);
}

Route AfterBackup(WizardState& s, TransitionChecks&) {
  if (s.platformMigration) return Route::To(20);
  if (s.releaseMajor != u"02") return Route::To(23);
  // For example, release 02 with minor "50" leads to 22, with minor "41" or an empty minor to 21,
  // and release 03 leads to 23. A platform migration always leads to 20, whatever the release.
  if (s.releaseMinor.empty() || s.releaseMinor.front() != u'5') return Route::To(21);
  return Route::To(22);
}

template <std::int16_t Target>
Route NextTo(WizardState&, TransitionChecks&) {
  return Route::To(Target);
}
template <std::int16_t Target>
Route BackTo(const WizardState&) {
  return Route::To(Target);
}
Route BackFromMedium(const WizardState& s) { return Route::To(s.platformMigration ? 13 : 14); }
// This mirrors AfterMedium: tape goes from 17 straight to 19, and the remote disk goes through the
// device page 18.
Route BackFromBackup(const WizardState& s) { return Route::To(s.tapeChosen ? 17 : 18); }

struct StepRoutes {
  Next next;
  Back back;
};

// The index into this array is the step number, so the entries must stay in step order. A nullptr
// entry means the button does nothing on that step, and steps 20 to 23 have neither Next nor Back.
constexpr std::array<StepRoutes, kStepCount> kRoutes{{
    /* 0 */ {NextTo<1>, nullptr},
    /* 1 */ {AfterPlatformCheck, BackTo<0>},
    /* 2 */ {nullptr, BackTo<1>},
    /* 3 */ {nullptr, BackTo<1>},
    /* 4 */ {nullptr, BackTo<1>},
    /* 5 */ {AfterRaidPage, BackTo<1>},
    /* 6 */ {Resynchronise, BackTo<1>},
    /* 7 */ {AfterDiskSpace, BackTo<1>},
    /* 8 */ {AfterMemory, BackTo<1>},
    /* 9 */ {NextTo<11>, BackTo<1>},
    /* 10 */ {NextTo<11>, BackTo<1>},
    /* 11 */ {NextTo<12>, BackTo<1>},
    /* 12 */ {NextTo<13>, BackTo<11>},
    /* 13 */ {AfterDataValidation, nullptr},
    /* 14 */ {AfterImageCd, BackTo<13>},
    /* 15 */ {nullptr, BackTo<14>},
    /* 16 */ {nullptr, BackTo<14>},
    /* 17 */ {AfterMedium, BackFromMedium},
    /* 18 */ {AfterDevices, BackTo<17>},
    /* 19 */ {AfterBackup, BackFromBackup},
    /* 20 */ {nullptr, nullptr},
    /* 21 */ {nullptr, nullptr},
    /* 22 */ {nullptr, nullptr},
    /* 23 */ {nullptr, nullptr},
}};

const StepRoutes* RoutesOf(std::int16_t step) {
  // Steps outside the table give nullptr, which the callers turn into Route::Nothing.
  if (step < 0 || step >= kStepCount) return nullptr;
  return &kRoutes[static_cast<std::size_t>(step)];
}

}  // namespace

// Nothing and Stay differ only in meaning: a step without a Next entry gives Nothing, and a check
// that refuses to leave its step gives Stay.
Route NextRoute(std::int16_t step, WizardState& state, TransitionChecks& checks) {
  const StepRoutes* routes = RoutesOf(step);
  return routes && routes->next ? routes->next(state, checks) : Route::Nothing();
}

Route BackRoute(std::int16_t step, const WizardState& state) {
  const StepRoutes* routes = RoutesOf(step);
  return routes && routes->back ? routes->back(state) : Route::Nothing();
}

}  // namespace readystep
