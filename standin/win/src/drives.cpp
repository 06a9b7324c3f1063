// Drive letters, drive types and DOS device names from the hardware
// description (drives.h).
#include "win/drives.h"

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "internal.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

struct LogicalDrive {
  char letter;
  DWORD type;
};

bool MachineHasDriveFolder(char letter) {
  std::string root = detail::MachineRootNoThrow();
  if (root.empty()) return false;
  struct stat info {};
  std::string folder = root + "/drives/" + letter;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The logical drives in letter order; false for a malformed description.
bool LogicalDrives(std::vector<LogicalDrive>* drives, HardwareDescription* description) {
  std::string error;
  if (!LoadHardwareDescription(description, &error)) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto it = description->drives.find(letter);
    if (it != description->drives.end())
      drives->push_back({letter, it->second.type});
    else if (MachineHasDriveFolder(letter))
      drives->push_back({letter, DRIVE_FIXED});
  }
  return true;
}

char RootLetter(const char16_t* path) {
  if (!path) return 0;
  std::u16string root(path);
  bool ok = (root.size() == 2 || (root.size() == 3 && (root[2] == u'\\' || root[2] == u'/'))) &&
            root[1] == u':' && root[0] < 0x80 && std::isalpha(root[0]);
  return ok ? static_cast<char>(std::toupper(root[0])) : 0;
}

std::u16string VolumeDevice(const LogicalDrive& drive, std::map<DWORD, int>& counts) {
  int n = counts[drive.type]++;
  std::u16string letter(1, static_cast<char16_t>(drive.letter));
  switch (drive.type) {
    case DRIVE_FIXED: return u"\\Device\\HarddiskVolume" + ToWide(std::to_string(n + 1));
    case DRIVE_CDROM: return u"\\Device\\CdRom" + ToWide(std::to_string(n));
    case DRIVE_REMOVABLE: return u"\\Device\\Floppy" + ToWide(std::to_string(n));
    case DRIVE_RAMDISK: return u"\\Device\\Ramdisk" + ToWide(std::to_string(n));
    default: return u"\\Device\\LanmanRedirector\\;" + letter + u":0";
  }
}

// Every DOS device with its targets: the drive letters first, then the
// described names.
std::vector<std::pair<std::u16string, std::vector<std::u16string>>> DosDevices(bool* ok) {
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> devices;
  std::vector<LogicalDrive> drives;
  HardwareDescription description;
  *ok = LogicalDrives(&drives, &description);
  std::map<DWORD, int> counts;
  for (const auto& drive : drives)
    devices.push_back({std::u16string{static_cast<char16_t>(drive.letter), u':'},
                       {VolumeDevice(drive, counts)}});
  for (const auto& [name, targets] : description.dosDevices) devices.push_back({name, targets});
  return devices;
}

DWORD Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

}  // namespace

DWORD GetLogicalDrives() {
  std::vector<LogicalDrive> drives;
  HardwareDescription description;
  if (!LogicalDrives(&drives, &description)) return Fail(ERROR_INVALID_DATA);
  DWORD mask = 0;
  for (const auto& drive : drives) mask |= 1u << (drive.letter - 'A');
  SetLastError(ERROR_SUCCESS);
  return mask;
}

DWORD GetDriveTypeW(LPCWSTR rootPath) {
  char letter = RootLetter(rootPath);
  if (!letter) return DRIVE_NO_ROOT_DIR;
  std::vector<LogicalDrive> drives;
  HardwareDescription description;
  if (!LogicalDrives(&drives, &description)) return DRIVE_UNKNOWN;
  for (const auto& drive : drives)
    if (drive.letter == letter) return drive.type;
  return DRIVE_NO_ROOT_DIR;
}

DWORD GetDriveTypeA(LPCSTR rootPath) {
  if (!rootPath) return DRIVE_NO_ROOT_DIR;
  std::u16string wide = ToWide(rootPath);
  return GetDriveTypeW(wide.c_str());
}

DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD maxChars) {
  if (auto code = fault::Check("QueryDosDevice")) return Fail(*code);
  bool ok = false;
  auto devices = DosDevices(&ok);
  if (!ok) return Fail(ERROR_INVALID_DATA);
  std::u16string list;
  if (!deviceName) {
    for (const auto& device : devices) list += device.first + u'\0';
  } else {
    const std::vector<std::u16string>* targets = nullptr;
    for (const auto& device : devices)
      if (detail::EqualNoCase(device.first, deviceName)) targets = &device.second;
    if (!targets) return Fail(ERROR_FILE_NOT_FOUND);
    for (const auto& target : *targets) list += target + u'\0';
  }
  list += u'\0';
  if (!targetPath || list.size() > maxChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
  list.copy(targetPath, list.size());
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(list.size());
}

}  // namespace win
