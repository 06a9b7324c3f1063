/*
 * Turns the vettora pre-check calls into the yes/no answers the transition table asks for, logs
 * each result, and maps pre-check result codes to text. The free functions read the Wizard's
 * shared WizardState (release, required disk space, memory figures) and reach the libraries
 * through Wizard::Libs. WizardChecks forwards the table's questions to them, and reads the view's
 * controls for the medium and device choices. A release major below "02", compared as text, makes
 * the name check answer in sync and the disk check pass.
 */
#include "prechecks.h"

#include <array>

#include "steps/computer_name.h"
#include "steps/image_cd.h"
#include "text_helpers.h"
#include "wizard.h"

namespace readystep {
namespace {

// One result code with its fixed text. The table is searched linearly, so the codes need not be
// sorted.
struct PreCheckText {
  std::int32_t code;
  std::u16string_view text;
};
constexpr std::array<PreCheckText, 14> kPreCheckTexts{{
    {0, u"getPlatformValidationStatus() succeeded."},
    {10002, u"Unable to read Software Version."},
    {10003, u"Unsupported Software Version detected."},
    {10005, u"Unable to read Platform Type."},
    {10007, u"Unable to read CPU information."},
    {10011, u"Unable to read Memory information."},
    {10012, u"Unable to read System BIOS information."},
    {10013, u"Unable to read System BIOS Version"},
    {10016, u"Unable to read Physical Disk Size information."},
    {10017, u"Unable to read RAID information."},
    {10021, u"Unable to read Computer Name."},
    {10022, u"Unable to read Computer Name from Sonavault DataBase."},
    {10023, u"Unable to Sync System to Computer Name."},
    {10024, u"Unable to extract SW or QFX or SU information from DMI."},
}};

// Releases before 02 have none of the checked names and no disk requirement.
bool OlderThanRelease02(const WizardState& state) { return state.releaseMajor < u"02"; }

}  // namespace

std::u16string PreCheckErrorText(std::int32_t code) {
  for (const PreCheckText& entry : kPreCheckTexts)
    if (entry.code == code) return std::u16string(entry.text);
  // A code missing from the table still yields text: 99 gives "Unknown Precheck Error Code: 99".
  return u"Unknown Precheck Error Code: " + Decimal(code);
}

bool CheckComputerName(Wizard& wizard) {
  // False here means in sync, so no resync is offered for older releases.
  if (OlderThanRelease02(wizard.State())) return false;
  std::int16_t outOfSync = 0;
  const std::int32_t code = wizard.Libs().checkComputerNameStatus(&outOfSync);
  // On success the library's flag decides, and any non-zero flag counts as out of sync.
  if (code == 0) return outOfSync != 0;
  wizard.LogError(PreCheckErrorText(code));
  wizard.LogError(u"Assuming System and ComputerName are out sync.");
  // A failed query answers true, so the caller treats the names as out of sync.
  return true;
}

bool CheckFreeDiskSpace(Wizard& wizard) {
  const WizardState& state = wizard.State();
  if (OlderThanRelease02(state)) return true;
  wizard.LogInfo(u"Checking free disk space.");
  wizard.LogInfo(u"The amount of free disk space required on the D drive is " + Decimal(state.requiredFreeDiskMB) +
                 u"MB.");
  std::uint32_t freeMB = 0;
  const std::int32_t code = wizard.Libs().QMSI_GetFreeDiskSpaceHelper(&freeMB, u"D:\\");
  if (code != 0) {
    wizard.LogError(u"Unable to determine free disk Space for drive D:, failed with error " + Decimal(code) + u".");
    return false;
  }
  wizard.LogInfo(u"The amount of free disk space available on the D drive is " + Decimal(freeMB) + u"MB.");
  // Both sides are widened to 64 bits so a negative requirement compares as negative instead of
  // wrapping as unsigned. Only strictly more passes: with 650 required, 650 free fails and 651
  // passes.
  if (static_cast<std::int64_t>(state.requiredFreeDiskMB) < static_cast<std::int64_t>(freeMB)) {
    wizard.LogInfo(u"Free disk space check passed.");
    return true;
  }
  wizard.LogError(u"Not enough free disk space, check failed.");
  return false;
}

// Only a result of exactly 1 counts as enough. The record is filled in place, and
// RewriteMemoryText later reports from it.
bool CheckSufficientMemory(Wizard& wizard) { return wizard.Libs().IsSufficientMemory(&wizard.State().memory) == 1; }

void MemoryCheckText(Wizard& wizard, const MemoryRequirement& requirement) {
  try {
    wizard.View().SetText(Ctl::lblMemCheck,
                          u"The wizard requires " + Decimal(requirement.requiredMB) +
                              u" MB of free memory and the server has only " + Decimal(requirement.availableMB) +
                              u" MB available. Currently, there is not enough free memory (a combination of virtual "
                              u"and physical memory) on the system for the wizard to run.");
  } catch (const RuntimeError& error) {
    const std::u16string text = u"An unexpected exception occurred - Error = " + Decimal(error.Number()) +
                                u"\r\n  Description: " + error.Description();
    wizard.LogError(text);
    wizard.ShowBox(ErrorBox(text));
  }
}

void WizardChecks::RewriteMemoryText() { MemoryCheckText(wizard_, wizard_.State().memory); }

void WizardChecks::ResyncComputerName() { readystep::ResyncComputerName(wizard_); }

ImageCdOutcome WizardChecks::CheckImageCd() {
  bool mismatch = false;
  if (readystep::CheckImageCd(wizard_, mismatch)) return ImageCdOutcome::Match;
  // A failed check with mismatch set is a wrong CD. A failed check without it is reported as
  // Malformed.
  return mismatch ? ImageCdOutcome::Mismatch : ImageCdOutcome::Malformed;
}

MediumChoice WizardChecks::ChosenMedium() {
  // Tape is tested first, so it wins if both options read checked.
  if (wizard_.View().IsChecked(Ctl::optBackupToTape)) return MediumChoice::Tape;
  if (wizard_.View().IsChecked(Ctl::optBackupToDisk)) return MediumChoice::RemoteDisk;
  return MediumChoice::None;
}

DeviceChoice WizardChecks::ChosenDevice(std::u16string& name) {
  // name is written only on the Selected outcome. The other two outcomes leave it as it was.
  if (wizard_.View().ListCount(Ctl::ListViewBU) == 0) return DeviceChoice::NoDevices;
  std::optional<std::u16string> selected = wizard_.View().FirstSelectedText(Ctl::ListViewBU);
  if (!selected) return DeviceChoice::NoneSelected;
  name = *selected;
  return DeviceChoice::Selected;
}

void WizardChecks::ShowBox(const Box& box) { wizard_.ShowBox(box); }

}  // namespace readystep
