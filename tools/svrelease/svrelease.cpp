// svrelease: the installed release and the release being installed of the
// machine named by SV_MACHINE, as the install helper library reads them.
#include <iostream>

#include "kitwright/registry_values.h"
#include "win/machine.h"

int main() {
  try {
    win::MachineRoot();  // a clear message when there is no machine
    char installed[261] = {};
    char next[261] = {};
    int found = QMSI_GetVersionUpgradeFromA(installed, sizeof installed - 1);
    int newRc = QMSI_GetNewVersionA(next, sizeof next - 1);
    std::cout << "installed release: " << (found ? installed : "(none found)") << "\n";
    if (newRc == 0)
      std::cout << "new release:       " << next << "\n";
    else
      std::cout << "new release:       (none: code " << newRc << ")\n";
    return found && newRc == 0 ? 0 : 1;
  } catch (const win::MachineError& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
