// What step 19 does before each backup starts: older releases' backup logs
// moved aside (below 03), the board load file copied where the backup takes
// it (below 04, once a run), and the network configuration dumped to a file.
#pragma once

namespace readystep {

class Wizard;

// Moves every normal file of the backup log folder to D:\Orvane\BackUpLogs;
// errors are ignored, the files found are counted in the log.
void MoveOldBackupLogs(Wizard& wizard);
// Copies D:\Orvane\hardware\Dsp\DX9\load.inf to D:\Orvane\Data; a failure is
// logged and shown, and the backup goes on.
void CopyBoardLoadFile(Wizard& wizard);
// DumpIpConfiguration: starts "cmd /c ipconfig /all > ..." minimised and does
// not wait. A command interpreter that cannot be started is a run-time error.
void DumpIpConfiguration();

}  // namespace readystep
