// System information answered from the machine's hardware description
// (hardware.h), never from the host: free disk space per drive, and the
// system's message texts for error codes.
#pragma once
#include <string>

#include "win/types.h"

namespace win {

enum : DWORD {
  ERROR_INVALID_DRIVE = 15,
  ERROR_MR_MID_NOT_FOUND = 317,
  FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200,
  FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000,
};

// A root path is "X:\" or "X:" (a longer path in the Ex form: its drive).
// A drive described in hardware.json answers its figures (or its "error");
// a drive the machine has (drives/X) but does not describe fails with
// ERROR_NOT_READY, as does a described drive without a medium (no
// "totalBytes"); any other drive with ERROR_PATH_NOT_FOUND; a malformed
// description with ERROR_INVALID_DATA. Cluster counts above 32 bits are
// clamped to 0xFFFFFFFF, as the 32-bit call cannot say more.
BOOL GetDiskFreeSpaceW(LPCWSTR rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters);
BOOL GetDiskFreeSpaceA(LPCSTR rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters);
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);
BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);

// FORMAT_MESSAGE_FROM_SYSTEM only: the system's English text of an error
// code, ending in CR LF as Windows writes it; answers the number of
// characters written without the terminator, 0 with ERROR_MR_MID_NOT_FOUND
// for a code without text or ERROR_INSUFFICIENT_BUFFER when it does not fit.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, void* arguments);
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, void* arguments);

}  // namespace win
