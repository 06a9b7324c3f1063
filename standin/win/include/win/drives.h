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

enum : DWORD {
  DDD_RAW_TARGET_PATH = 0x1,        // the target as given (else "\??\" + target)
  DDD_REMOVE_DEFINITION = 0x2,
  DDD_EXACT_MATCH_ON_REMOVE = 0x4,  // the whole target must match, not its beginning
  DDD_NO_BROADCAST_SYSTEM = 0x8,    // no effect here
};

// Defines a DOS device name (its new target goes first) or removes one of
// its definitions (the first whose beginning, or with the exact-match flag
// the whole of it, is the target; with a null or empty target the first),
// in "dosDevices" of hardware.json. A name left without targets is gone.
// Removing from a name nothing defines succeeds: nothing is left to remove.
// Drive letters belong to the volumes and change only through the mount
// points (volumes.h): a letter a drive holds answers ERROR_ACCESS_DENIED,
// defining a free letter ERROR_NOT_SUPPORTED, removing one succeeds.
// ERROR_INVALID_PARAMETER for a name with a backslash or blank, or a
// definition without a target; ERROR_FILE_NOT_FOUND when no definition
// matches the target; ERROR_INVALID_DATA for a malformed description. Fault
// hook "DefineDosDevice".
BOOL DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath);

}  // namespace win
