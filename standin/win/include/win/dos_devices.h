// The machine's drives and DOS device names, answered from the machine,
// never from the host:
//   - GetLogicalDrives: a bit for every drive the machine has (drives/<L>)
//     or describes (hardware.json "drives"), bit 0 for A:;
//   - GetDriveTypeW of a root "X:\" (or "X:"): DRIVE_FIXED for a drive that
//     hardware.json describes, DRIVE_CDROM for one the machine has without
//     describing it (its image CD), DRIVE_NO_ROOT_DIR otherwise;
//   - QueryDosDeviceW: with no name the device names, every drive "X:" and
//     the names of the "dosDevices" section; with a name its target paths
//     ("X:" -> "\Device\HarddiskVolume<n>", numbered from C:). Each text ends
//     in a NUL and the list in a second one; the answer is the characters
//     stored, or 0 with ERROR_INSUFFICIENT_BUFFER (the list does not fit) or
//     ERROR_FILE_NOT_FOUND (no such device).
//
//   "dosDevices": { "COM1": ["\\Device\\Serial0"], "COM3": ["\\Device\\Modem0"] }
//
// names at most 63 characters, targets at most 259; a malformed section
// fails every query with ERROR_INVALID_DATA.
#pragma once
#include "win/types.h"

namespace win {

enum : UINT {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
};

DWORD GetLogicalDrives();
UINT GetDriveTypeW(LPCWSTR rootPath);
DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD max);

}  // namespace win
