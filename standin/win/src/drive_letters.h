// Internal to svwin: the machine's logical drives (drives.h), shared by the
// sources that answer calls over them (DOS devices, mount points, volume
// devices).
#pragma once
#include <string>
#include <vector>

#include "win/hardware.h"

namespace win::detail {

struct LogicalDrive {
  char letter;
  DWORD type;
  bool described;  // in "drives"; else only the machine's folder drives/<L>
};

// The logical drives in letter order; false for a malformed description.
bool LogicalDrives(std::vector<LogicalDrive>* drives, HardwareDescription* description);
// The machine's folder of a drive letter, drives/<L> (host path).
std::string DriveFolder(char letter);
bool MachineHasDriveFolder(char letter);
// "X:\" or "X:" -> 'X' (upper case); 0 for anything else.
char RootLetter(const char16_t* path);
// The drive at a letter, null when the machine has none there.
const LogicalDrive* DriveAt(const std::vector<LogicalDrive>& drives, char letter);

// A volume's GUID in braces: the description's "volume", else one made
// from the letter the drive is described or found at.
std::u16string VolumeGuid(char letter, const HardwareDescription& description);

}  // namespace win::detail
