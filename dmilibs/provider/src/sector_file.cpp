#include "sector_file.h"

#include <cstdint>
#include <string>

#include "fault_point.h"
#include "win/file_io.h"
#include "win/files.h"
#include "win/hardware.h"
#include "win/last_error.h"

namespace mifcall {

struct SectorFile {
  win::HANDLE handle = win::INVALID_HANDLE_VALUE;
};

namespace {

using win::BOOL;
using win::DWORD;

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

}  // namespace

// The sector size is the volume's, which the caller has read with
// DriveSectorSize; CreateFile's no-buffering rules use the same one.
SectorFile* OpenSectorFile(const std::u16string& path, OpenMode mode, DWORD) {
  if (Faulted("CreateFile")) return nullptr;
  DWORD access = win::GENERIC_READ;
  if (mode != OpenMode::ReadExisting) access |= win::GENERIC_WRITE;
  const DWORD disposition = mode == OpenMode::CreateNew ? win::CREATE_NEW : win::OPEN_EXISTING;
  win::HANDLE handle = win::CreateFileW(path.c_str(), access, 0, nullptr, disposition,
                                        win::FILE_FLAG_NO_BUFFERING | win::FILE_FLAG_WRITE_THROUGH, nullptr);
  if (handle == win::INVALID_HANDLE_VALUE) return nullptr;
  auto* file = new SectorFile;
  file->handle = handle;
  win::SetLastError(win::ERROR_SUCCESS);
  return file;
}

BOOL SeekSectorFile(SectorFile* file, std::uint64_t offset) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (Faulted("SetFilePointer")) return win::FALSE;
  win::LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<std::int64_t>(offset);
  return win::SetFilePointerEx(file->handle, distance, nullptr, win::FILE_BEGIN);
}

BOOL ReadSectorFile(SectorFile* file, void* buffer, DWORD length, DWORD* read) {
  *read = 0;
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (Faulted("ReadFile")) return win::FALSE;
  return win::ReadFile(file->handle, buffer, length, read, nullptr);
}

BOOL WriteSectorFile(SectorFile* file, const void* buffer, DWORD length) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (Faulted("WriteFile")) return win::FALSE;
  DWORD written = 0;
  return win::WriteFile(file->handle, buffer, length, &written, nullptr);
}

BOOL SectorFileSize(SectorFile* file, std::uint64_t* size) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  win::LARGE_INTEGER bytes{};
  if (!win::GetFileSizeEx(file->handle, &bytes)) return win::FALSE;
  *size = static_cast<std::uint64_t>(bytes.QuadPart);
  return win::TRUE;
}

BOOL CloseSectorFile(SectorFile* file) {
  if (file == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  bool faulted = Faulted("CloseHandle");
  DWORD code = win::GetLastError();
  BOOL closed = win::CloseHandle(file->handle);
  delete file;
  if (faulted) return Fail(code);
  return closed;
}

BOOL DeleteSectorFile(const std::u16string& path) { return win::DeleteFileW(path.c_str()); }

BOOL DriveSectorSize(const std::u16string& root, DWORD* bytesPerSector) {
  if (root.size() < 2 || root[1] != u':') return Fail(win::ERROR_BAD_PATHNAME);
  const std::u16string driveRoot = root.substr(0, 2) + u"\\";
  const DWORD attributes = win::GetFileAttributesW(driveRoot.c_str());
  if (attributes == win::INVALID_FILE_ATTRIBUTES) return win::FALSE;  // its last error
  if ((attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0) return Fail(win::ERROR_PATH_NOT_FOUND);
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
