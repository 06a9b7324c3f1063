// Drive letters, drive types and DOS device names from the hardware
// description (drives.h).
#include "win/drives.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "drive_letters.h"
#include "hardware_json.h"
#include "internal.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace detail {

// The host path is plain concatenation, so with no machine root it becomes "/drives/X".
std::string DriveFolder(char letter) { return MachineRootNoThrow() + "/drives/" + letter; }

bool MachineHasDriveFolder(char letter) {
  if (MachineRootNoThrow().empty()) return false;
  struct stat info {};
  // Only a directory counts; a plain file named drives/X does not.
  return stat(DriveFolder(letter).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Appends to drives without clearing it, and returns false before adding anything if the
// description fails to load. A described letter takes its type from the description; an
// undescribed letter with a folder becomes DRIVE_FIXED.
bool LogicalDrives(std::vector<LogicalDrive>* drives, HardwareDescription* description) {
  std::string error;
  if (!LoadHardwareDescription(description, &error)) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto it = description->drives.find(letter);
    if (it != description->drives.end())
      drives->push_back({letter, it->second.type, true});
    else if (MachineHasDriveFolder(letter))
      drives->push_back({letter, DRIVE_FIXED, false});
  }
  return true;
}

char RootLetter(const char16_t* path) {
  if (!path) return 0;
  std::u16string root(path);
  // Accepts "c:", "C:\" and "C:/". The root[0] < 0x80 test keeps isalpha within ASCII. "CC:" and
  // "C:\x" give 0.
  bool ok = (root.size() == 2 || (root.size() == 3 && (root[2] == u'\\' || root[2] == u'/'))) &&
            root[1] == u':' && root[0] < 0x80 && std::isalpha(root[0]);
  return ok ? static_cast<char>(std::toupper(root[0])) : 0;
}

const LogicalDrive* DriveAt(const std::vector<LogicalDrive>& drives, char letter) {
  // A linear scan that returns a pointer into the vector, so the pointer is only usable while that
  // vector lives.
  for (const auto& drive : drives)
    if (drive.letter == letter) return &drive;
  return nullptr;
}

std::u16string VolumeGuid(char letter, const HardwareDescription& description) {
  auto it = description.drives.find(letter);
  // A non-empty described "volume" wins. Otherwise the letter's code fills the last two hex
  // digits, so 'C' ends in "43}" and each letter gets its own GUID.
  if (it != description.drives.end() && !it->second.volume.empty()) return it->second.volume;
  char made[40];
  std::snprintf(made, sizeof made, "{5d1e7a00-0000-11d0-8000-0000000000%02x}", letter);
  return ToWide(made);
}

}  // namespace detail

namespace {

using detail::LogicalDrive;
using detail::LogicalDrives;
using detail::RootLetter;

std::u16string VolumeDevice(const LogicalDrive& drive, std::map<DWORD, int>& counts) {
  // counts is shared across one pass and kept per type, so numbers follow letter order: fixed C
  // and D become HarddiskVolume1 and HarddiskVolume2, and the first CD-ROM becomes CdRom0.
  // Unlisted types map to a redirector path built from the letter.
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
  // Described names follow the drive letters. QueryDosDeviceW keeps the last match, so a described
  // "D:" overrides the letter's own target.
  for (const auto& [name, targets] : description.dosDevices) devices.push_back({name, targets});
  return devices;
}

DWORD Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// A device name other than a drive letter, as "dosDevices" holds it.
bool PlainDeviceName(const std::u16string& name) {
  if (name.empty()) return false;
  // Rejects slashes, backslashes, spaces and control characters, which also keeps "C:\" out of
  // "dosDevices".
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c <= u' ') return false;
  return true;
}

// The key of "dosDevices" that names the device (without regard to case).
std::string DeviceKey(const hw::json& devices, const std::u16string& name) {
  // Reusing an existing key makes "Foo" and "FOO" edit the same entry. Otherwise the name as given
  // becomes a new key.
  for (const auto& item : devices.items())
    if (detail::EqualNoCase(FromUtf8(item.key()), name)) return item.key();
  return ToUtf8(name);
}

// Removes the first mapping that matches the target (all of it, or its
// beginning); a null target takes the first mapping.
DWORD RemoveMapping(hw::json& targets, const char16_t* target, bool exact) {
  for (auto it = targets.begin(); it != targets.end(); ++it) {
    std::u16string mapping = FromUtf8(it->get<std::string>());
    bool match = !target || !*target ||
                 (exact ? detail::EqualNoCase(mapping, target)
                        : detail::EqualNoCase(mapping.substr(0, std::u16string(target).size()), target));
    if (match) {
      targets.erase(it);
      return ERROR_SUCCESS;
    }
  }
  // This nonzero code makes DefineDevice return without saving.
  return ERROR_FILE_NOT_FOUND;
}

DWORD DefineDevice(DWORD flags, const std::u16string& name, const char16_t* target) {
  // A two-character drive-letter name gets special handling. A letter the machine has is refused,
  // removing an absent letter succeeds, and defining a new letter is not supported.
  if (char letter = RootLetter(name.c_str()); letter && name.size() == 2) {
    std::vector<LogicalDrive> drives;
    HardwareDescription description;
    if (!LogicalDrives(&drives, &description)) return ERROR_INVALID_DATA;
    if (detail::DriveAt(drives, letter)) return ERROR_ACCESS_DENIED;
    return flags & DDD_REMOVE_DEFINITION ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
  }
  if (!PlainDeviceName(name)) return ERROR_INVALID_PARAMETER;
  HardwareDescription check;
  std::string error;
  // The description is parsed first, so a malformed file is refused before the raw JSON is edited.
  if (!LoadHardwareDescription(&check, &error)) return ERROR_INVALID_DATA;
  hw::json doc = hw::LoadHardwareJson();
  hw::json& devices = doc["dosDevices"];
  // operator[] creates a null member when the section is missing, so it is made an object first.
  if (devices.is_null()) devices = hw::json::object();
  std::string key = DeviceKey(devices, name);
  if (flags & DDD_REMOVE_DEFINITION) {
    if (!devices.contains(key)) return ERROR_SUCCESS;
    if (DWORD code = RemoveMapping(devices[key], target, flags & DDD_EXACT_MATCH_ON_REMOVE)) return code;
    // An emptied array is erased so that no device is left without targets.
    if (devices[key].empty()) devices.erase(key);
  } else {
    if (!target || !*target) return ERROR_INVALID_PARAMETER;
    std::u16string mapping = flags & DDD_RAW_TARGET_PATH ? std::u16string(target)
                                                         : u"\\??\\" + std::u16string(target);
    hw::json& targets = devices[key];
    if (targets.is_null()) targets = hw::json::array();
    // The newest mapping goes first, so it becomes the current target and older ones stay beneath
    // it. Removal without a target takes them back off from the front.
    targets.insert(targets.begin(), ToUtf8(mapping));
  }
  // The file is written only here, so every earlier return leaves it unchanged.
  return hw::StoreHardwareJson(doc) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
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
  // A malformed description gives DRIVE_UNKNOWN, which callers can tell apart from a letter with
  // no drive.
  if (!LogicalDrives(&drives, &description)) return DRIVE_UNKNOWN;
  const LogicalDrive* drive = detail::DriveAt(drives, letter);
  return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

DWORD GetDriveTypeA(LPCSTR rootPath) {
  if (!rootPath) return DRIVE_NO_ROOT_DIR;
  std::u16string wide = ToWide(rootPath);
  return GetDriveTypeW(wide.c_str());
}

DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD maxChars) {
  // An injected fault code is set as the last error before anything is read.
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
  // Letters C and D alone give "C:\0D:\0\0", which is 7 chars and the returned count.
  list += u'\0';
  if (!targetPath || list.size() > maxChars) return Fail(ERROR_INSUFFICIENT_BUFFER);
  list.copy(targetPath, list.size());
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(list.size());
}

}  // namespace win

namespace win {

BOOL DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath) {
  if (auto code = fault::Check("DefineDosDevice")) return Fail(*code);
  if (!deviceName) return Fail(ERROR_INVALID_PARAMETER);
  DWORD code = ERROR_SUCCESS;
  try {
    // A FieldError from DefineDevice becomes invalid data; other exceptions propagate to the
    // caller.
    code = DefineDevice(flags, deviceName, targetPath);
  } catch (const hw::FieldError&) {
    code = ERROR_INVALID_DATA;
  }
  if (code != ERROR_SUCCESS) return Fail(code);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
