// Listing a folder by Windows path: FindFirstFile, FindNextFile, FindClose.
// The pattern is "<folder>\<name>", where the name may hold the wildcards *
// and ? and is compared without regard to case; "*.*" is every name. A
// folder other than a drive's root also lists "." and "..". Entries come in
// the order of their upper-cased names (as NTFS lists them), from a listing
// taken when the search starts. Each entry's data is what
// GetFileAttributesEx (file_info.h) answers for it, fault hook included.
//
// Errors as Windows gives them: a folder that does not exist
// ERROR_PATH_NOT_FOUND, no matching name ERROR_FILE_NOT_FOUND, the end of
// the listing ERROR_NO_MORE_FILES.
#pragma once
#include "win/processes.h"  // HANDLE, INVALID_HANDLE_VALUE
#include "win/registry.h"   // FILETIME
#include "win/types.h"

namespace win {

enum : DWORD { ERROR_NO_MORE_FILES = 18 };

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char16_t cFileName[260];
  char16_t cAlternateFileName[14];  // no short names here: always empty
};
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

// INVALID_HANDLE_VALUE with the last error on failure. A name longer than
// cFileName holds is left out of the listing.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

}  // namespace win
