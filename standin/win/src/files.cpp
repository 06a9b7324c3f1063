// Files and folders by Windows path. The read-only attribute is the host
// file's owner write bit: set means the bit is clear. Because the tests may
// run as root, for whom the host ignores the bit, writing, deleting and
// overwriting check it here. Hidden, system and archive are not kept: a file
// reads as ARCHIVE (as a fresh Windows file does), a folder as DIRECTORY.
// A file is deleted only once the machine's file-system filters let it go
// (file_filters.h).
#include "win/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "internal.h"
#include "win/fault.h"
#include "win/file_filters.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {

namespace {

std::u16string Wide(const char* s) { return s ? ToWide(s) : std::u16string(); }
std::u16string Wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Success answers as Win32 does: TRUE with the last error ERROR_SUCCESS.
BOOL ClearErrorAndSucceed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Maps with the last error set on failure.
bool Map(const std::u16string& path, std::string& host) {
  if (DWORD rc = MapPath(path, host)) {
    SetLastError(rc);
    return false;
  }
  return true;
}

bool ParentExists(const std::string& host) {
  auto slash = host.rfind('/');
  if (slash == std::string::npos) return false;
  struct stat st{};
  return ::stat(host.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT is "file not found" when the folder is there, else "path not found";
// the root of a drive the machine lacks is no file of a folder but a path
// that is not there.
DWORD Missing(const std::string& host) {
  const std::string drives = MachinePath("drives/");
  if (host.rfind(drives, 0) == 0 && host.find('/', drives.size()) == std::string::npos) return ERROR_PATH_NOT_FOUND;
  return ParentExists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD FromErrno(int err, const std::string& host) {
  return err == ENOENT ? Missing(host) : detail::ErrnoToWin(err);
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool Faulted(const char* operation) {
  if (auto code = fault::Check(operation)) {
    SetLastError(*code);
    return true;
  }
  return false;
}

BOOL CreateDir(const std::u16string& path) {
  if (Faulted("CreateDirectory")) return FALSE;
  std::string host;
  if (!Map(path, host)) return FALSE;
  if (::mkdir(host.c_str(), 0755) == 0) return ClearErrorAndSucceed();
  int err = errno;
  return Fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : detail::ErrnoToWin(err));
}

BOOL DeleteOne(const std::u16string& path) {
  if (Faulted("DeleteFile")) return FALSE;
  std::string host;
  if (!Map(path, host)) return FALSE;
  struct stat st{};
  if (::lstat(host.c_str(), &st) != 0) return Fail(FromErrno(errno, host));
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (DWORD refused = FiltersAllowDelete(path, host)) return Fail(refused);
  if (::unlink(host.c_str()) != 0) return Fail(FromErrno(errno, host));
  return ClearErrorAndSucceed();
}

BOOL Copy(const std::u16string& from, const std::u16string& to, BOOL failIfExists) {
  if (Faulted("CopyFile")) return FALSE;
  std::string src, dst;
  if (!Map(from, src) || !Map(to, dst)) return FALSE;
  struct stat st{};
  if (::stat(src.c_str(), &st) != 0) return Fail(FromErrno(errno, src));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  struct stat dt{};
  if (::stat(dst.c_str(), &dt) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(dt.st_mode) || ReadOnly(dt)) return Fail(ERROR_ACCESS_DENIED);
  } else if (!ParentExists(dst)) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  {
    std::ifstream in(src, std::ios::binary);
    if (!in) return Fail(ERROR_ACCESS_DENIED);
    // An existing target may be read-only for the host; make it writable first.
    ::chmod(dst.c_str(), 0644);
    std::ofstream out(dst, std::ios::binary | std::ios::trunc);
    if (!out) return Fail(ERROR_ACCESS_DENIED);
    out << in.rdbuf();
    if (!out) return Fail(ERROR_WRITE_FAULT);
  }
  // Windows copies the attributes, read-only included.
  ::chmod(dst.c_str(), st.st_mode & 07777);
  return ClearErrorAndSucceed();
}

DWORD Attributes(const std::u16string& path) {
  if (Faulted("GetFileAttributes")) return INVALID_FILE_ATTRIBUTES;
  std::string host;
  if (!Map(path, host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st{};
  if (::stat(host.c_str(), &st) != 0) {
    SetLastError(FromErrno(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (ReadOnly(st)) attrs |= FILE_ATTRIBUTE_READONLY;
  SetLastError(ERROR_SUCCESS);
  return attrs;
}

BOOL SetAttributes(const std::u16string& path, DWORD attributes) {
  if (Faulted("SetFileAttributes")) return FALSE;
  std::string host;
  if (!Map(path, host)) return FALSE;
  struct stat st{};
  if (::stat(host.c_str(), &st) != 0) return Fail(FromErrno(errno, host));
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(host.c_str(), mode) != 0) return Fail(FromErrno(errno, host));
  return ClearErrorAndSucceed();
}

std::FILE* Open(const std::u16string& path, const char* mode) {
  if (Faulted("OpenFile")) return nullptr;
  std::string host;
  if (!Map(path, host)) return nullptr;
  std::string m;
  for (const char* p = mode ? mode : "r"; *p && *p != ','; ++p)
    if (*p != 't' && *p != 'b') m.push_back(*p);
  m.push_back('b');
  bool writes = m.find_first_of("wa+") != std::string::npos;
  struct stat st{};
  if (::stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (writes && ReadOnly(st))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  std::FILE* f = std::fopen(host.c_str(), m.c_str());
  if (!f) {
    SetLastError(FromErrno(errno, host));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return f;
}

}  // namespace

BOOL CreateDirectoryW(const char16_t* path, const void*) { return CreateDir(Wide(path)); }
BOOL CreateDirectoryA(const char* path, const void*) { return CreateDir(Wide(path)); }

BOOL RemoveDirectoryW(const char16_t* path) {
  if (Faulted("RemoveDirectory")) return FALSE;
  std::string host;
  if (!Map(Wide(path), host)) return FALSE;
  struct stat st{};
  if (::lstat(host.c_str(), &st) != 0) return Fail(FromErrno(errno, host));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (::rmdir(host.c_str()) != 0) return Fail(FromErrno(errno, host));
  return ClearErrorAndSucceed();
}

BOOL DeleteFileW(const char16_t* path) { return DeleteOne(Wide(path)); }
BOOL DeleteFileA(const char* path) { return DeleteOne(Wide(path)); }

BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists) {
  return Copy(Wide(from), Wide(to), failIfExists);
}
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
  return Copy(Wide(from), Wide(to), failIfExists);
}

BOOL MoveFileW(const char16_t* from, const char16_t* to) {
  if (Faulted("MoveFile")) return FALSE;
  std::string src, dst;
  if (!Map(Wide(from), src) || !Map(Wide(to), dst)) return FALSE;
  struct stat st{};
  if (::lstat(src.c_str(), &st) != 0) return Fail(FromErrno(errno, src));
  if (::lstat(dst.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (!ParentExists(dst)) return Fail(ERROR_PATH_NOT_FOUND);
  if (::rename(src.c_str(), dst.c_str()) != 0) return Fail(FromErrno(errno, src));
  return ClearErrorAndSucceed();
}

DWORD GetFileAttributesW(const char16_t* path) { return Attributes(Wide(path)); }
DWORD GetFileAttributesA(const char* path) { return Attributes(Wide(path)); }
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
  return SetAttributes(Wide(path), attributes);
}
BOOL SetFileAttributesA(const char* path, DWORD attributes) {
  return SetAttributes(Wide(path), attributes);
}

std::FILE* OpenFileA(const char* path, const char* mode) { return Open(Wide(path), mode); }
std::FILE* OpenFileW(const char16_t* path, const char* mode) { return Open(Wide(path), mode); }

}  // namespace win
