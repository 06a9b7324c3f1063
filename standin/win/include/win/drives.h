// The drive letters of the simulated server and its DOS device names,
// answered from the machine's hardware.json (hardware.h: "drives" with each
// drive's "type", and "dosDevices"), never from the host.
//
// The logical drives are the drives described in "drives" and the drive
// folders the machine has (drives/<L>); a folder without a description is a
// fixed drive. The DOS device names are those of "dosDevices" and every
// logical drive's "X:", whose target is the volume's device: fixed drives
// "\Device\HarddiskVolume<n>" (n from 1, in letter order), CD-ROM drives
// "\Device\CdRom<n>", removable "\Device\Floppy<n>", RAM disks
// "\Device\Ramdisk<n>" (n from 0), remote drives
// "\Device\LanmanRedirector\;X:0".
#pragma once
#include "win/hardware.h"  // DRIVE_* types
#include "win/types.h"

namespace win {

// Bit 0 is A:, bit 25 Z:; 0 with ERROR_INVALID_DATA for a malformed
// description.
DWORD GetLogicalDrives();

// A root is "X:\" or "X:". DRIVE_NO_ROOT_DIR for a letter the machine does
// not have or a path that is no root; DRIVE_UNKNOWN for a malformed
// description.
DWORD GetDriveTypeW(LPCWSTR rootPath);
DWORD GetDriveTypeA(LPCSTR rootPath);

// With a null name: every DOS device name; with a name (compared without
// regard to case): its target paths. The answer is a list of NUL-terminated
// strings ended by one more NUL, and the number of characters stored,
// terminators included. 0 with ERROR_INSUFFICIENT_BUFFER when the list does
// not fit `maxChars`, ERROR_FILE_NOT_FOUND for an unknown name,
// ERROR_INVALID_DATA for a malformed description. Fault hook
// "QueryDosDevice".
DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD maxChars);

}  // namespace win
