/*
 * Resynchronises the database service name with the computer name, then reboots the server.
 * ResyncComputerName first asks for confirmation. It then calls ResyncDBServiceName through the
 * libraries. After a success it sets noConfirm, turns Back and Next off, enables the shutdown
 * privilege and requests a forced reboot. Every outcome is written to the step's result label, and
 * a failed library call or reboot request is also logged with its code.
 */
#include "steps/computer_name.h"

#include "prechecks.h"
#include "text_helpers.h"
#include "transitions.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/shutdown.h"
#include "wizard.h"

namespace readystep {
namespace {

constexpr char16_t kRebootQuestion[] =
    u"The Sonavault server needs to be rebooted in order to synchronize "
    u"the Sonavault database service name with the computer name."
    u"This will take the Sonavault server out of service while the server reboots."
    u"\r\n"
    u"Are you sure that you want to reboot the Sonavault server now?";

// A forced reboot, for any reason.
constexpr win::UINT kForcedReboot = win::EWX_SHUTDOWN | win::EWX_REBOOT | win::EWX_FORCE;
// This value is passed as the reason argument of ExitWindowsEx.
constexpr win::DWORD kEveryReason = 0xFFFFFFFF;

}  // namespace

void EnableShutdownPrivilege() {
  win::HANDLE token = nullptr;
  if (!win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_ADJUST_PRIVILEGES | win::TOKEN_QUERY, &token))
    return;
  win::TOKEN_PRIVILEGES privileges{};
  // Exactly one privilege entry is adjusted. Enabling it needs no buffer for the previous state.
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = win::SE_PRIVILEGE_ENABLED;
  if (win::LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
    win::AdjustTokenPrivileges(token, win::FALSE, &privileges, 0, nullptr, nullptr);
  win::CloseHandle(token);
}

bool ResyncComputerName(Wizard& wizard) {
  WizardView& view = wizard.View();
  Box question = WarningBox(kRebootQuestion);
  question.buttons = BoxButtons::YesNo;
  // No is the default answer, so pressing Enter declines. Any answer other than Yes, including
  // closing the box, leaves the names unsynchronised.
  question.defaultAnswer = BoxAnswer::No;
  if (wizard.ShowBox(question) != BoxAnswer::Yes) {
    view.SetText(Ctl::lblCOMPNAME_Result,
                 u"Sonavault database service name is not synchronized with the current computer name.");
    return false;
  }
  view.SetText(Ctl::lblCOMPNAME_Result, u"Synchronization starting. Please wait.");
  view.Repaint();
  // Any nonzero code stops the step before the reboot. PreCheckErrorText turns the code into the
  // text that opens the message.
  if (const std::int32_t code = wizard.Libs().ResyncDBServiceName(); code != 0) {
    const std::u16string text = PreCheckErrorText(code) + u" Synchronization failed, please contact distributor.";
    view.SetText(Ctl::lblCOMPNAME_Result, text);
    wizard.LogError(text);
    return false;
  }
  wizard.State().noConfirm = true;
  view.SetText(Ctl::lblCOMPNAME_Result,
               u"Synchronization complete. The server will automatically reboot, please wait.");
  // Back and Next stay off from here on, even when the reboot request fails below.
  view.SetEnabled(Ctl::cmdNavBack, false);
  view.SetEnabled(Ctl::cmdNavNext, false);
  EnableShutdownPrivilege();
  // A true result means only that Windows accepted the request; the session then ends on its own.
  if (win::ExitWindowsEx(kForcedReboot, kEveryReason)) return true;
  // The names are in sync, but the server will not reboot by itself: say so
  // rather than leave the technician waiting.
  const std::u16string text = std::u16string(u"Synchronization complete, but the server could not be rebooted "
                                              u"(Windows error ")
                                   .append(Decimal(win::GetLastError()))
                                   .append(u"). Please reboot the server.");
  view.SetText(Ctl::lblCOMPNAME_Result, text);
  wizard.LogError(text);
  return false;
}

}  // namespace readystep
