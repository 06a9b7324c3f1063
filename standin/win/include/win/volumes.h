// The volume mount points of the simulated server: which volume answers to
// which drive letter, kept in the machine's hardware.json (hardware.h) and
// changed there, so a letter moved stays moved for every process.
//
// Every logical drive but a remote one is a volume. Its name is
// "\\?\Volume{GUID}\": the GUID is the drive's "volume", or one made from the
// letter the drive is described at (written into the entry once the drive
// moves, so the name stays with the volume). A volume that loses its letter
// goes to "unmountedDrives" and its folder drives/<L> to the machine's
// volumes/Volume{GUID}; mounting it at a new letter brings both back under
// that letter, so the drive's files move with it.
//
// Mount points are drive roots "X:\" (the backslash is required; anything
// else answers ERROR_INVALID_NAME). Fault hooks: the function's name without
// its W ("SetVolumeMountPoint", ...).
#pragma once
#include "win/types.h"

namespace win {

// The name of the volume at a root. ERROR_FILE_NOT_FOUND for a letter
// without a drive, ERROR_INVALID_PARAMETER for a remote drive,
// ERROR_FILENAME_EXCED_RANGE when the name (49 characters and its NUL)
// does not fit `bufferLength`, ERROR_INVALID_DATA for a malformed
// description.
BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mountPoint, LPWSTR volumeName, DWORD bufferLength);

// Takes the letter from its volume. ERROR_FILE_NOT_FOUND for a letter
// without a drive, ERROR_INVALID_PARAMETER for a remote drive,
// ERROR_NOT_SUPPORTED for a drive the machine has only as a folder (no
// description to keep while it is unmounted).
BOOL DeleteVolumeMountPointW(LPCWSTR mountPoint);

// Gives a volume without a letter the letter of the root.
// ERROR_DIR_NOT_EMPTY when a drive holds the letter, ERROR_INVALID_NAME for
// a malformed volume name, ERROR_INVALID_PARAMETER for a volume that has a
// letter already, ERROR_FILE_NOT_FOUND for an unknown volume.
BOOL SetVolumeMountPointW(LPCWSTR mountPoint, LPCWSTR volumeName);

}  // namespace win
