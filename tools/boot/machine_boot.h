// "svmachine boot": does to the machine named by SV_MACHINE what a reboot
// does to a server, in this order:
//   1. the shutdown: every process of the machine is asked to end and given
//      20 seconds, as Windows gives its services; those still running are
//      killed; the run state is cleared (win/shutdown.h);
//   2. the computer name given last (ComputerName\ComputerName) becomes the
//      active one (ActiveComputerName);
//   3. every service set to start automatically (Start 2) starts, the
//      services it depends on first, and is waited for until it runs.
// Prints one line a step and a service; answers 0, or 1 when a service did
// not start (each failure is named on stderr, the others start still).
#pragma once

namespace svtool {

int BootVerb();

}  // namespace svtool
