// A file's attributes, size and times by Windows path (GetFileAttributesEx),
// for callers that must tell whether a file was written since they last
// looked. Times are FILETIMEs (100 ns since 1601, UTC) from the host file's
// times; the creation time is the host's status-change time.
#pragma once
#include "win/registry.h"  // FILETIME
#include "win/types.h"

namespace win {

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

// GetFileExInfoStandard only (else ERROR_INVALID_PARAMETER); the errors of
// GetFileAttributes for a missing path. Fault hook "GetFileAttributes".
BOOL GetFileAttributesExW(const char16_t* path, GET_FILEEX_INFO_LEVELS level, void* info);
BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS level, void* info);

}  // namespace win
