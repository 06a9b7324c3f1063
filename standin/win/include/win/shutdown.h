// Ending Windows on the simulated server: log off, shut down, reboot, power
// off. Nothing reaches the host. ExitWindowsEx records the request in the
// machine's action log ("reboot flags=0x7 reason=0xffffffff") and, for every
// kind but log-off, marks a boot pending (run/reboot.pending), which
// `svmachine boot` carries out on the machine (ShutDownMachine below, then
// the automatic services) and clears. Then it ends the
// session of this process: each registered session-end handler is called,
// so a program's window closes as it does when Windows ends the session.
#pragma once
#include "win/types.h"

namespace win {

enum : UINT {
  EWX_LOGOFF = 0x00,
  EWX_SHUTDOWN = 0x01,
  EWX_REBOOT = 0x02,
  EWX_FORCE = 0x04,
  EWX_POWEROFF = 0x08,
  EWX_FORCEIFHUNG = 0x10,
};

// Shutting down, rebooting and powering off need SeShutdownPrivilege enabled
// in the caller's process token (processes.h); without it the call fails
// with ERROR_PRIVILEGE_NOT_HELD (1314) and records nothing. Log-off needs none.
// EWX_REBOOT wins over EWX_POWEROFF, which wins over EWX_SHUTDOWN. Fault
// hook "ExitWindowsEx".
BOOL ExitWindowsEx(UINT flags, DWORD reason);

// Session-end handlers: called on the caller's thread inside ExitWindowsEx,
// once the request is recorded, each with its context. A window that closes
// posts its close to its own message loop: Windows tells a window of the
// session's end only after the call has returned. One handler a context;
// registering again replaces it.
using SessionEndHandler = void (*)(void* context);
void OnSessionEnd(void* context, SessionEndHandler handler);
void RemoveSessionEndHandler(void* context);

// Whether a shutdown or reboot was asked on this machine and it has not
// booted since.
bool BootPending();

// The shutdown half of a boot (`svmachine boot`): every live process of the
// machine but the caller is asked to end (SIGTERM: a service's stop control,
// a program's end of session), those still alive after waitMs are killed,
// and then the run state is cleared: the machine's process registry, the
// services' run and status files and the pending-boot mark (accounts,
// logs and records stay). The caller starts what the boot starts.
struct MachineShutdown {
  int ended = 0;   // processes that ended when asked
  int killed = 0;  // processes killed after the wait
};
MachineShutdown ShutDownMachine(DWORD waitMs);

}  // namespace win
