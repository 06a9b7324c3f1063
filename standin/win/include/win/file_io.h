// Reading and writing files by handle: CreateFile, ReadFile, WriteFile,
// SetFilePointerEx, GetFileSizeEx; a handle ends with CloseHandle
// (processes.h). Each answers as its Win32 namesake, with the last error set.
//
// Sharing. A handle opened with a share mode of 0 is the file's only one: any
// other open of the file, in any process of the machine, fails with
// ERROR_SHARING_VIOLATION while it lasts, and it is refused while another
// handle is open. Handles that share both reading and writing
// (FILE_SHARE_READ | FILE_SHARE_WRITE) live side by side. A share mode that
// grants only one of the two is taken as 0: the host's file locks know only
// shared and exclusive, so this is stricter than Windows, never looser.
// The locks are the host's flock, dropped with the process.
//
// No buffering. With FILE_FLAG_NO_BUFFERING every transfer must start at a
// multiple of the volume's sector size, move a multiple of it and use a
// buffer aligned to it, else ERROR_INVALID_PARAMETER. The sector size is the
// drive's bytesPerSector in the machine's hardware description (hardware.h),
// 512 for a drive it does not describe.
//
// Appending. A handle opened for FILE_APPEND_DATA without GENERIC_WRITE
// writes at the end of the file whatever its file pointer, each write whole,
// even with other writers of the file in between (a log's way).
//
// The read-only attribute (files.h) refuses GENERIC_WRITE and
// FILE_APPEND_DATA with ERROR_ACCESS_DENIED. Only CREATE_NEW, OPEN_EXISTING
// and OPEN_ALWAYS are provided; the other dispositions fail with
// ERROR_NOT_SUPPORTED.
#pragma once
#include <cstdint>

#include "win/processes.h"  // HANDLE, INVALID_HANDLE_VALUE, CloseHandle
#include "win/types.h"

namespace win {

enum : DWORD {
  GENERIC_READ = 0x80000000,
  GENERIC_WRITE = 0x40000000,
  FILE_APPEND_DATA = 0x4,
  FILE_SHARE_READ = 0x1,
  FILE_SHARE_WRITE = 0x2,
  FILE_SHARE_DELETE = 0x4,
  CREATE_NEW = 1,
  OPEN_EXISTING = 3,
  OPEN_ALWAYS = 4,
  FILE_FLAG_WRITE_THROUGH = 0x80000000,
  FILE_FLAG_NO_BUFFERING = 0x20000000,
  FILE_BEGIN = 0,
  FILE_CURRENT = 1,
  FILE_END = 2,
};

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    std::int32_t HighPart;
  } u;
  std::int64_t QuadPart;
};

// INVALID_HANDLE_VALUE with the last error on failure: a missing file
// ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND,
// CREATE_NEW of an existing file ERROR_FILE_EXISTS. OPEN_ALWAYS creates a
// missing file (last error 0) and opens an existing one as it is, with the
// last error ERROR_ALREADY_EXISTS on success.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, const void* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to length bytes at the file pointer; fewer (0 at the end) is not
// a failure.
BOOL ReadFile(HANDLE file, void* buffer, DWORD length, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD length, DWORD* written, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD method);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);

}  // namespace win
