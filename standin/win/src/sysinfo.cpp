// Free disk space from the hardware description, and system message texts.
#include "win/sysinfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "win/hardware.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The drive letter of a root ("D:\", "D:") or, when anyPath, of any drive path.
char DriveOf(const std::u16string& path, bool anyPath) {
  // For example, "d:\" and "D:" give 'D'; "D:\Games" gives 'D' only when anyPath is set; "D:x" and
  // a non-ASCII first character give 0.
  if (path.size() < 2 || path[1] != u':' || path[0] > 0x7F || !std::isalpha(path[0])) return 0;
  bool root = path.size() == 2 || (path.size() == 3 && (path[2] == u'\\' || path[2] == u'/'));
  if (!root && !(anyPath && (path[2] == u'\\' || path[2] == u'/'))) return 0;
  return static_cast<char>(std::toupper(path[0]));
}

// Checks that drives/<letter> is a folder of the machine, as opposed to a file or nothing.
bool MachineHasDrive(char letter) {
  struct stat info {};
  std::string folder = MachinePath(std::string("drives/") + letter);
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The description of the drive, or the error to fail with.
DWORD FindDrive(const char16_t* path, bool anyPath, HardwareDrive* drive) {
  if (!path) return ERROR_INVALID_PARAMETER;
  char letter = DriveOf(path, anyPath);
  if (!letter) return ERROR_INVALID_NAME;
  HardwareDescription description;
  std::string error;
  if (!LoadHardwareDescription(&description, &error)) return ERROR_INVALID_DATA;
  auto it = description.drives.find(letter);
  if (it == description.drives.end()) {
    try {
      // For a drive with no description, a folder under drives means the drive exists but is not
      // ready; no folder means the path is not found. A MachineError also yields not ready.
      return MachineHasDrive(letter) ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND;
    } catch (const MachineError&) {
      return ERROR_NOT_READY;
    }
  }
  // The drive's own error code wins, then a missing medium; *drive is written only on success.
  if (it->second.error) return it->second.error;
  if (!it->second.hasMedium) return ERROR_NOT_READY;
  *drive = it->second;
  return ERROR_SUCCESS;
}

// For example, 0x100000000 becomes 0xFFFFFFFF; smaller values pass through unchanged.
DWORD Clamp32(ULONGLONG value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value); }

struct Message {
  DWORD code;
  const char* text;
};
// The system's English texts for the codes the system and its stand-ins use.
constexpr Message kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {32, "The process cannot access the file because it is being used by another process."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {1056, "An instance of the service is already running."},
    {1060, "The specified service does not exist as an installed service."},
    {1062, "The service has not been started."},
};

const char* MessageText(DWORD code) {
  // This is a linear search in which the first match wins. An unknown code gives nullptr, which
  // both FormatMessage functions turn into ERROR_MR_MID_NOT_FOUND.
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return nullptr;
}

}  // namespace

BOOL GetDiskFreeSpaceW(LPCWSTR rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters) {
  HardwareDrive drive;
  if (DWORD rc = FindDrive(rootPath, false, &drive)) return Fail(rc);
  // The cluster size is computed in 64 bits. For example, 512 bytes × 8 sectors = 4096, so 1 GiB
  // free gives 262144 free clusters.
  ULONGLONG cluster = static_cast<ULONGLONG>(drive.bytesPerSector) * drive.sectorsPerCluster;
  if (sectorsPerCluster) *sectorsPerCluster = drive.sectorsPerCluster;
  if (bytesPerSector) *bytesPerSector = drive.bytesPerSector;
  if (freeClusters) *freeClusters = Clamp32(drive.freeBytes / cluster);
  if (totalClusters) *totalClusters = Clamp32(drive.totalBytes / cluster);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters, DWORD* totalClusters) {
  // A null narrow path is rejected before ToWide, which takes the text as a string view.
  if (!rootPath) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string wide = ToWide(rootPath);
  return GetDiskFreeSpaceW(wide.c_str(), sectorsPerCluster, bytesPerSector, freeClusters,
                           totalClusters);
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
  HardwareDrive drive;
  // With anyPath set, any path on the drive is accepted, not only its root.
  if (DWORD rc = FindDrive(directory, true, &drive)) return Fail(rc);
  // Both free counts get the same freeBytes value; no per-caller quota is applied.
  if (freeBytesAvailable) *freeBytesAvailable = drive.freeBytes;
  if (totalBytes) *totalBytes = drive.totalBytes;
  if (totalFreeBytes) *totalFreeBytes = drive.freeBytes;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
  if (!directory) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string wide = ToWide(directory);
  return GetDiskFreeSpaceExW(wide.c_str(), freeBytesAvailable, totalBytes, totalFreeBytes);
}

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     void*) {
  // Only FORMAT_MESSAGE_FROM_SYSTEM is served; source, language and arguments are ignored, and
  // without that flag the call fails.
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? MessageText(messageId) : nullptr;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // The text ends with CR LF; for example, code 5 gives "Access is denied.\r\n", which is 19
  // characters.
  std::u16string message = ToWide(text) + u"\r\n";
  // size counts the terminator too, so it must exceed the text length: 19 characters need a size
  // of at least 20.
  if (!buffer || size <= message.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(message.begin(), message.end(), buffer);
  buffer[message.size()] = u'\0';
  SetLastError(ERROR_SUCCESS);
  // The count returned excludes the terminator.
  return static_cast<DWORD>(message.size());
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     void*) {
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? MessageText(messageId) : nullptr;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::string message = std::string(text) + "\r\n";
  if (!buffer || size <= message.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The copy takes size() + 1 bytes, terminator included, which the size check left room for.
  std::memcpy(buffer, message.c_str(), message.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(message.size());
}

}  // namespace win
