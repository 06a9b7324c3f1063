#include "sector_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "fault_point.h"
#include "win/files.h"
#include "win/hardware.h"
#include "win/last_error.h"
#include "win/machine.h"

namespace mifcall {

struct SectorFile {
  int fd = -1;
  win::DWORD sectorSize = 512;
  std::uint64_t position = 0;
};

namespace {

using win::BOOL;
using win::DWORD;

DWORD ErrorOf(int err) {
  switch (err) {
    case ENOENT:
      return win::ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return win::ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return win::ERROR_ACCESS_DENIED;
    case EEXIST:
      return win::ERROR_FILE_EXISTS;
    case EWOULDBLOCK:
      return win::ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
      return win::ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EINVAL:
      return win::ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return 206;  // file name too long
    default:
      return win::ERROR_WRITE_FAULT;
  }
}

BOOL Fail(DWORD code) {
  win::SetLastError(code);
  return win::FALSE;
}

// An armed fault fails the call with its code.
bool Faulted(const char* operation) {
  if (auto code = InjectedFault(operation)) {
    win::SetLastError(*code);
    return true;
  }
  return false;
}

bool Aligned(const SectorFile* file, const void* buffer, DWORD length) {
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(buffer);
  return address % file->sectorSize == 0 && length % file->sectorSize == 0 &&
         file->position % file->sectorSize == 0;
}

}  // namespace

SectorFile* OpenSectorFile(const std::u16string& path, OpenMode mode, DWORD sectorSize) {
  if (Faulted("CreateFile")) return nullptr;
  std::string host;
  DWORD rc = win::MapPath(path, host);
  if (rc != win::ERROR_SUCCESS) {
    win::SetLastError(rc);
    return nullptr;
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::ReadExisting:
      flags |= O_RDONLY;
      break;
    case OpenMode::ReadWriteExisting:
      flags |= O_RDWR;
      break;
    case OpenMode::CreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  // The read-only attribute is the host file's owner write bit; it holds
  // for every opener, as on Windows.
  struct stat existing {};
  if (mode == OpenMode::ReadWriteExisting && ::stat(host.c_str(), &existing) == 0 &&
      (existing.st_mode & S_IWUSR) == 0) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) {
    // A missing folder on the way is "path not found", as Windows says it.
    DWORD code = ErrorOf(errno);
    if (code == win::ERROR_FILE_NOT_FOUND) {
      std::string parent = host.substr(0, host.find_last_of('/'));
      struct stat st {};
      if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        code = win::ERROR_PATH_NOT_FOUND;
    }
    win::SetLastError(code);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    DWORD code = ErrorOf(errno);
    ::close(fd);
    win::SetLastError(code);
    return nullptr;
  }
  auto* file = new SectorFile;
  file->fd = fd;
  file->sectorSize = sectorSize;
  win::SetLastError(win::ERROR_SUCCESS);
  return file;
}

BOOL SeekSectorFile(SectorFile* file, std::uint64_t offset) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (Faulted("SetFilePointer")) return win::FALSE;
  file->position = offset;
  return win::TRUE;
}

BOOL ReadSectorFile(SectorFile* file, void* buffer, DWORD length, DWORD* read) {
  *read = 0;
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (Faulted("ReadFile")) return win::FALSE;
  if (!Aligned(file, buffer, length)) return Fail(win::ERROR_INVALID_PARAMETER);
  auto* bytes = static_cast<char*>(buffer);
  while (*read < length) {
    ssize_t n = ::pread(file->fd, bytes + *read, length - *read,
                        static_cast<off_t>(file->position + *read));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(win::ERROR_READ_FAULT);
    if (n == 0) break;
    *read += static_cast<DWORD>(n);
  }
  file->position += *read;
  return win::TRUE;
}

BOOL WriteSectorFile(SectorFile* file, const void* buffer, DWORD length) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (Faulted("WriteFile")) return win::FALSE;
  if (!Aligned(file, buffer, length)) return Fail(win::ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD written = 0;
  while (written < length) {
    ssize_t n = ::pwrite(file->fd, bytes + written, length - written,
                         static_cast<off_t>(file->position + written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrorOf(errno));
    written += static_cast<DWORD>(n);
  }
  file->position += written;
  return win::TRUE;
}

BOOL SectorFileSize(SectorFile* file, std::uint64_t* size) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return Fail(ErrorOf(errno));
  *size = static_cast<std::uint64_t>(st.st_size);
  return win::TRUE;
}

BOOL CloseSectorFile(SectorFile* file) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  bool faulted = Faulted("CloseHandle");
  DWORD code = win::GetLastError();
  int rc = ::close(file->fd);  // also drops the lock
  delete file;
  if (faulted) return Fail(code);
  if (rc != 0) return Fail(ErrorOf(errno));
  return win::TRUE;
}

BOOL DeleteSectorFile(const std::u16string& path) { return win::DeleteFileW(path.c_str()); }

BOOL DriveSectorSize(const std::u16string& root, DWORD* bytesPerSector) {
  if (root.size() < 2 || root[1] != u':') return Fail(win::ERROR_BAD_PATHNAME);
  std::string host;
  DWORD rc = win::MapPath(root.substr(0, 2) + u"\\", host);
  struct stat st {};
  if (rc != win::ERROR_SUCCESS || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(win::ERROR_PATH_NOT_FOUND);
  win::HardwareDescription hardware;
  std::string error;
  if (!win::LoadHardwareDescription(&hardware, &error)) return Fail(win::ERROR_INVALID_DATA);
  char letter = static_cast<char>(root[0] >= u'a' && root[0] <= u'z' ? root[0] - 32 : root[0]);
  auto it = hardware.drives.find(letter);
  if (it == hardware.drives.end()) {
    *bytesPerSector = 512;
    return win::TRUE;
  }
  if (it->second.error != 0) return Fail(it->second.error);
  *bytesPerSector = it->second.bytesPerSector;
  return win::TRUE;
}

}  // namespace mifcall
