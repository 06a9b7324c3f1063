// Files and folders of the simulated drives, by Windows path.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "win/types.h"

namespace win {

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

// Each sets the last error and answers TRUE/FALSE like the Win32 call.
BOOL CreateDirectoryW(const char16_t* path, const void* security);
BOOL CreateDirectoryA(const char* path, const void* security);
BOOL RemoveDirectoryW(const char16_t* path);
// Deleting asks the machine's file-system filters first (file_filters.h):
// a file they hold in use fails with ERROR_SHARING_VIOLATION.
BOOL DeleteFileW(const char16_t* path);
BOOL DeleteFileA(const char* path);
BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists);
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL MoveFileW(const char16_t* from, const char16_t* to);
DWORD GetFileAttributesW(const char16_t* path);
DWORD GetFileAttributesA(const char* path);
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes);
BOOL SetFileAttributesA(const char* path, DWORD attributes);

// fopen of a Windows path ("rt"/"at": text mode writes CR LF line ends on
// Windows; here a text-mode stream is opened binary and the caller writes
// CR LF itself). Null with the last error set on failure.
std::FILE* OpenFileA(const char* path, const char* mode);
std::FILE* OpenFileW(const char16_t* path, const char* mode);

// The stand-in's own, for a log that readers parse line by line: appends
// `text` at the end of the stream's file in one write, under a lock that
// every writer of the file takes, so it reaches the file whole or is cut
// back off. A file that ends in the middle of a line, or whose last append
// could not be cut back (`*cutLeft`, kept by the caller), gets CR LF first.
void AppendWhole(std::FILE* stream, std::string_view text, bool* cutLeft);

}  // namespace win
