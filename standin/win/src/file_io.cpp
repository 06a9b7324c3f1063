#include "win/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "internal.h"
#include "processes_internal.h"
#include "win/hardware.h"
#include "win/last_error.h"
#include "win/machine.h"

namespace win {
namespace {

// The Win32 error of a failed open, transfer or close of a file.
DWORD ErrorOf(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_WRITE_FAULT;
  }
}

// FILE_APPEND_DATA without GENERIC_WRITE: every write goes to the end.
bool AppendsOnly(DWORD access) { return (access & FILE_APPEND_DATA) != 0 && (access & GENERIC_WRITE) == 0; }

class FileObject : public detail::HostObject {
 public:
  FileObject(int fd, DWORD access, DWORD sectorSize, bool unbuffered)
      : fd(fd), access(access), sectorSize(sectorSize), unbuffered(unbuffered), appends(AppendsOnly(access)) {}
  ~FileObject() override { Close(); }
  DWORD Close() override {
    if (fd < 0) return ERROR_SUCCESS;
    const int rc = ::close(fd);  // also drops the lock
    fd = -1;
    return rc == 0 ? ERROR_SUCCESS : ErrorOf(errno);
  }

  int fd;
  DWORD access;
  DWORD sectorSize;
  bool unbuffered;
  bool appends;  // every write goes to the end (the descriptor is O_APPEND)
  std::uint64_t pointer = 0;
};

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

HANDLE FailOpen(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// The sector size of the drive of a path "X:\...".
DWORD SectorSizeOf(const std::u16string& path) {
  if (path.size() < 2 || path[1] != u':') return 512;
  HardwareDescription hardware;
  std::string error;
  if (!LoadHardwareDescription(&hardware, &error)) return 512;
  const char letter = static_cast<char>(path[0] >= u'a' && path[0] <= u'z' ? path[0] - 32 : path[0]);
  auto it = hardware.drives.find(letter);
  return it == hardware.drives.end() || it->second.bytesPerSector == 0 ? 512 : it->second.bytesPerSector;
}

FileObject* FileOf(HANDLE handle) { return dynamic_cast<FileObject*>(detail::FindHostObject(handle)); }

bool Aligned(const FileObject* file, const void* buffer, DWORD length) {
  if (!file->unbuffered) return true;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(buffer);
  return address % file->sectorSize == 0 && length % file->sectorSize == 0 &&
         file->pointer % file->sectorSize == 0;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, const void*, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (path == nullptr) return FailOpen(ERROR_INVALID_PARAMETER);
  if (disposition != CREATE_NEW && disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS)
    return FailOpen(ERROR_NOT_SUPPORTED);
  const std::u16string windowsPath(path);
  std::string host;
  if (DWORD rc = MapPath(windowsPath, host)) return FailOpen(rc);
  const bool writing = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
  int flags = O_CLOEXEC | (writing ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY);
  if (AppendsOnly(access)) flags |= O_APPEND;
  // The read-only attribute holds for every opener, root included.
  struct stat existing {};
  const bool exists = ::stat(host.c_str(), &existing) == 0;
  if (writing && disposition != CREATE_NEW && exists && (existing.st_mode & S_IWUSR) == 0)
    return FailOpen(ERROR_ACCESS_DENIED);
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == OPEN_ALWAYS) flags |= O_CREAT;
  const int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) {
    DWORD code = ErrorOf(errno);
    if (code == ERROR_FILE_NOT_FOUND) {  // a missing folder on the way
      const std::string parent = host.substr(0, host.find_last_of('/'));
      struct stat st {};
      if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = ERROR_PATH_NOT_FOUND;
    }
    return FailOpen(code);
  }
  const bool shared = (shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == (FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    const DWORD code = ErrorOf(errno);
    ::close(fd);
    return FailOpen(code);
  }
  const bool unbuffered = (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0;
  HANDLE handle = detail::AddHostObject(
      std::make_unique<FileObject>(fd, access, unbuffered ? SectorSizeOf(windowsPath) : 1, unbuffered));
  SetLastError(disposition == OPEN_ALWAYS && exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD length, DWORD* read, void*) {
  if (read != nullptr) *read = 0;
  FileObject* file = FileOf(handle);
  if (file == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if ((file->access & GENERIC_READ) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (!Aligned(file, buffer, length)) return Fail(ERROR_INVALID_PARAMETER);
  auto* bytes = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < length) {
    const ssize_t n = ::pread(file->fd, bytes + done, length - done, static_cast<off_t>(file->pointer + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ERROR_READ_FAULT);
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  file->pointer += done;
  if (read != nullptr) *read = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD length, DWORD* written, void*) {
  if (written != nullptr) *written = 0;
  FileObject* file = FileOf(handle);
  if (file == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if ((file->access & (GENERIC_WRITE | FILE_APPEND_DATA)) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (!Aligned(file, buffer, length)) return Fail(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < length) {
    // An appending handle writes at the end as it is at each write (the
    // descriptor's O_APPEND), so writers in between never lose a line.
    const ssize_t n = file->appends ? ::write(file->fd, bytes + done, length - done)
                                    : ::pwrite(file->fd, bytes + done, length - done,
                                               static_cast<off_t>(file->pointer + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrorOf(errno));
    done += static_cast<DWORD>(n);
  }
  if (file->appends) {
    const off_t end = ::lseek(file->fd, 0, SEEK_CUR);
    file->pointer = end < 0 ? file->pointer + done : static_cast<std::uint64_t>(end);
  } else {
    file->pointer += done;
  }
  if (written != nullptr) *written = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD method) {
  FileObject* file = FileOf(handle);
  if (file == nullptr) return Fail(ERROR_INVALID_HANDLE);
  std::int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = static_cast<std::int64_t>(file->pointer);
  } else if (method == FILE_END) {
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return Fail(ErrorOf(errno));
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::int64_t target = base + distance.QuadPart;
  if (target < 0) return Fail(131);  // ERROR_NEGATIVE_SEEK
  file->pointer = static_cast<std::uint64_t>(target);
  if (newPointer != nullptr) newPointer->QuadPart = target;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  FileObject* file = FileOf(handle);
  if (file == nullptr || size == nullptr) return Fail(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return Fail(ErrorOf(errno));
  size->QuadPart = st.st_size;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
