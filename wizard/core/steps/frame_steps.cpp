/*
 * Implements three simple steps. DiskSpaceStep opens a help page from the current folder when its
 * link is clicked. MemoryStep writes the memory text from state.memory on entry. UpgradeInputsStep
 * shows the target platform, the connectivity and the migration choice. When targetPlatformName is
 * empty, it is filled from the checked series, so later steps see that name.
 */
#include "steps/frame_steps.h"

#include "prechecks.h"
#include "win/machine.h"
#include "wizard.h"

namespace readystep {

void DiskSpaceStep::Clicked(Wizard& wizard, Ctl control) {
  if (control != Ctl::lblDISKSPACE_Link) return;
  // The help page is installed beside the program, in its current folder.
  wizard.OpenInBrowser(win::CurrentDirectory() + u"\\" + u"SV_FreeDiskSpace.htm", true);
}

void MemoryStep::Enter(Wizard& wizard) { MemoryCheckText(wizard, wizard.State().memory); }

void UpgradeInputsStep::Enter(Wizard& wizard) {
  WizardState& state = wizard.State();
  // Only an empty name is replaced. If the derived name is also empty, "(unknown)" is shown and
  // the state stays empty.
  if (state.targetPlatformName.empty()) state.targetPlatformName = PlatformModelName(state.platformCheck.series);
  const std::u16string platform = state.targetPlatformName.empty() ? u"(unknown)" : state.targetPlatformName;
  wizard.View().SetText(Ctl::lblUpgradeInputs, u"Target platform: " + platform + u"\r\nTarget connectivity: " +
                                                   state.targetConnectivity + u"\r\nPlatform migration: " +
                                                   (state.platformMigration ? u"Yes" : u"No"));
}

}  // namespace readystep
