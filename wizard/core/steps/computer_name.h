// Step 6, the computer name: the resynchronisation of the database engine's
// names with the computer name, and the reboot that makes them take effect.
#pragma once

namespace readystep {

class Wizard;

// ResyncComputerName: asks first; true when the reboot was requested. The
// step stays either way (the window closes as the session ends).
bool ResyncComputerName(Wizard& wizard);

// EnableShutdownPrivilege: enables SeShutdownPrivilege in the process token;
// failures are ignored (the reboot request then fails and says so).
void EnableShutdownPrivilege();

}  // namespace readystep
