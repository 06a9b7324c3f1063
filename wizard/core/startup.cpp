// Start-up: the window's load event, in its order.
#include <cmath>

#include "form_layout.h"
#include "text_helpers.h"
#include "transitions.h"
#include "user_settings.h"
#include "wizard.h"

namespace readystep {
namespace {

constexpr char kWizardKey[] = "Software\\Orvane\\Sonavault\\readystep";
constexpr char16_t kSetupKey[] = u"Software\\Orvane\\Setup";

}  // namespace

std::int32_t RequiredFreeDiskMB(std::int32_t getDatabaseSizeResult, std::uint32_t sizeBytes) {
  // A failed size query falls back to a fixed 650 MB. Otherwise the size in MB gets 30 percent on
  // top: 104857600 bytes (100 MB) needs 130 MB.
  if (getDatabaseSizeResult != 0) return 650;
  // The default rounding mode rounds halves to the even number.
  return static_cast<std::int32_t>(std::nearbyint(sizeBytes / 1024.0 / 1024.0 * 1.3));
}

void Wizard::Load() { Guarded([&] { StartUp(); }); }

bool Wizard::RefuseSecondInstance() {
  const std::u16string name =
      options_.instanceMutexName.empty() ? DefaultInstanceMutexName() : options_.instanceMutexName;
  // The lock is kept in instanceLock_. No value counts as a second instance. An empty option name
  // selects the default name.
  instanceLock_ = InstanceLock::Acquire(name);
  return !instanceLock_.has_value();
}

std::int32_t Wizard::SetInstallLogLocation(const std::u16string& path) {
  // REG_SZ data with its terminating NUL, as the registry expects of strings.
  const auto* data = reinterpret_cast<const win::BYTE*>(path.c_str());
  // Size in bytes, not characters: a 10-character path is (10 + 1) * 2 = 22 bytes.
  const auto size = static_cast<win::DWORD>((path.size() + 1) * sizeof(char16_t));
  return libraries_.QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, kSetupKey, u"Log", u"", win::REG_SZ, data, size, 0);
}

void Wizard::StartUp() {
  // 1. One wizard a machine.
  if (RefuseSecondInstance()) {
    view_.ShowBox(ErrorBox(options_.programName + u" is already running. This application will be terminated."));
    EndProgram();
  }
  // 2.
  view_.SetLinkLook(Ctl::lblDISKSPACE_Link);
  // 3. The shared install log goes to the wizard's file for the run.
  if (SetInstallLogLocation(kWizardLogPath) != 0)
    view_.ShowBox(WarningBox(u"Could not set registry for log file"));
  else
    logRedirected_ = true;
  // 4, 5.
  state_.wizardVersion = u"Unknown";
  std::string text;
  // The version stays Unknown when the value cannot be read.
  if (ReadRegistryString(HKEY_LOCAL_MACHINE, kWizardKey, "Version", text) == 0) state_.wizardVersion = Widen(text);
  const std::u16string rule(62, u'=');
  LogInfo(rule);
  LogInfo(u"Upgrade Wizard - Version " + state_.wizardVersion + u" started.");
  LogInfo(rule);
  // 6. Only the exact text "True" turns debug mode on.
  state_.debugMode = ReadRegistryString(HKEY_LOCAL_MACHINE, kWizardKey, "DebugMode", text) == 0 && text == "True";
  LogInfo(state_.debugMode ? u"Upgrade wizard is running in DEBUG mode." : u"Upgrade wizard is running in regular mode.");
  // 7.
  state_.finished = false;
  state_.tapeChosen = false;
  state_.backupServerInitialised = false;
  state_.raidUnsupported = false;
  state_.deviceListingSucceeded = false;
  state_.platformCheckPassed = false;
  state_.migrationRequiredDisplay = false;
  state_.noConfirm = false;
  state_.wizardLogPath = kWizardLogPath;
  view_.SetReportView(Ctl::ListViewBU, false);
  // 8.
  std::uint32_t size = 0;
  const std::int32_t sizeResult = libraries_.getDatabaseSize(&size);
  // Fixed once at load and read later by CheckFreeDiskSpace.
  state_.requiredFreeDiskMB = RequiredFreeDiskMB(sizeResult, size);
  // 9, 10.
  state_.boardLoadFileCopied = false;
  for (int step = 0; step < kStepCount; ++step) view_.PlaceFrame(step, false);
  // 11, 12.
  LoadFormResStrings(view_.Form(), strings_);
  view_.SetReportView(Ctl::ListViewPVC, true);
  // 13.
  ShowStep(ReadUserSetting(u"Wizards", u"readystep", u"IntroductionScreen") == u"ShowIntro" ? 1 : 0);
}

}  // namespace readystep
