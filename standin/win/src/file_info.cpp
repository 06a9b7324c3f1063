#include "win/file_info.h"

#include <sys/stat.h>

#include <cstdint>

#include "win/files.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {

namespace {

// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

FILETIME FileTimeOf(const struct timespec& t) {
  std::uint64_t v = kUnixEpochAsFileTime + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
                    static_cast<std::uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

BOOL AttributesEx(const std::u16string& path, GET_FILEEX_INFO_LEVELS level, void* info) {
  if (level != GetFileExInfoStandard || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The attributes, and every failure, as GetFileAttributes answers them.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  std::string host;
  struct stat st {};
  if (MapPath(path, host) != ERROR_SUCCESS || ::stat(host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  data->dwFileAttributes = attributes;
  data->ftCreationTime = FileTimeOf(st.st_ctim);
  data->ftLastAccessTime = FileTimeOf(st.st_atim);
  data->ftLastWriteTime = FileTimeOf(st.st_mtim);
  std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL GetFileAttributesExW(const char16_t* path, GET_FILEEX_INFO_LEVELS level, void* info) {
  return AttributesEx(path ? std::u16string(path) : std::u16string(), level, info);
}

BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS level, void* info) {
  return AttributesEx(path ? ToWide(path) : std::u16string(), level, info);
}

}  // namespace win
