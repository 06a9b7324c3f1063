// The "dosDevices" section of hardware.json and the machine's drives
// (dos_devices.h).
#include "win/dos_devices.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hardware_json.h"
#include "internal.h"
#include "win/hardware.h"
#include "win/last_error.h"
#include "win/text.h"

namespace win {
namespace {

// Error codes this file passes to SetLastError: invalid data when "dosDevices" cannot be parsed,
// insufficient buffer when the list does not fit, and file not found for an unknown device name.
constexpr DWORD kErrorInvalidData = 13;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorFileNotFound = 2;

// Drive letters the machine has as folders, upper case.
std::vector<char> MachineDriveFolders() {
  std::vector<char> letters;
  std::string root = detail::MachineRootNoThrow();
  std::error_code ec;
  if (root.empty()) return letters;
  // The error_code overload means a missing or unreadable drives folder ends the loop with no
  // entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(root + "/drives", ec)) {
    std::string name = entry.path().filename().string();
    // Only one-letter directories count. Folders "c" and "C" both give 'C', so a letter can appear
    // twice, which the OR in Letters absorbs.
    if (entry.is_directory(ec) && name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
      letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  }
  return letters;
}

std::map<char, HardwareDrive> DescribedDrives() {
  HardwareDescription description;
  std::string error;
  // When the description cannot be loaded, the error text is dropped and no drives count as
  // described, so callers see only folder drives.
  if (!LoadHardwareDescription(&description, &error)) return {};
  return description.drives;
}

// The "dosDevices" section: name -> targets, in name order.
std::map<std::u16string, std::vector<std::u16string>> ParseDosDevices(const hw::json& root) {
  std::map<std::u16string, std::vector<std::u16string>> devices;
  // A missing section means no devices. A present section must be an object, or RequireObject
  // throws.
  auto section = root.find("dosDevices");
  if (section == root.end()) return devices;
  const hw::json& object = hw::RequireObject(*section, "dosDevices");
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string path = hw::Member("dosDevices", it.key());
    // Names must be 1 to 63 bytes of UTF-8, and each target a string of at most 259 bytes.
    // Anything else throws FieldError with the member's path, which QueryDosDeviceW turns into
    // kErrorInvalidData.
    if (it.key().empty() || it.key().size() > 63) throw hw::FieldError(path, "expected a device name");
    const hw::json& targets = hw::RequireArray(it.value(), path);
    std::vector<std::u16string> list;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (!targets[i].is_string() || targets[i].get<std::string>().size() > 259)
        throw hw::FieldError(hw::Index(path, i), "expected a target path");
      list.push_back(FromUtf8(targets[i].get<std::string>()));
    }
    devices[FromUtf8(it.key())] = std::move(list);
  }
  return devices;
}

DWORD Letters() {
  DWORD mask = 0;
  // Bit n stands for letter 'A'+n. A folder C and a described D give bits 2 and 3, mask 0xC.
  for (char c : MachineDriveFolders()) mask |= 1u << (c - 'A');
  for (const auto& [c, drive] : DescribedDrives()) mask |= 1u << (c - 'A');
  return mask;
}

// Stores the texts as a NUL-separated list ending in a second NUL.
DWORD Store(const std::vector<std::u16string>& texts, LPWSTR out, DWORD max) {
  std::u16string list;
  for (const auto& t : texts) {
    list += t;
    list += u'\0';
  }
  list += u'\0';
  // The size counts both kinds of NUL. {"C:", "D:"} needs 3+3+1 = 7 chars, so max must be at least
  // 7. A null out fails even when max is large enough.
  if (!out || list.size() > max) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  std::copy(list.begin(), list.end(), out);
  // The returned count includes the final NUL.
  return static_cast<DWORD>(list.size());
}

}  // namespace

DWORD GetLogicalDrives() { return Letters(); }

UINT GetDriveTypeW(LPCWSTR rootPath) {
  if (!rootPath) return DRIVE_NO_ROOT_DIR;
  std::u16string root(rootPath);
  if (root.size() < 2 || root.size() > 3 || root[1] != u':' || (root.size() == 3 && root[2] != u'\\'))
    return DRIVE_NO_ROOT_DIR;
  // Lower-case letters become upper case by subtracting 32, so "c:" and "C:\" name the same drive.
  char16_t c = root[0] >= u'a' && root[0] <= u'z' ? static_cast<char16_t>(root[0] - 32) : root[0];
  if (c < u'A' || c > u'Z') return DRIVE_NO_ROOT_DIR;
  std::map<char, HardwareDrive> described = DescribedDrives();
  // A described drive reports DRIVE_FIXED whatever type the description gives. A letter found only
  // as a folder reports DRIVE_CDROM.
  if (described.count(static_cast<char>(c))) return DRIVE_FIXED;
  return (Letters() & (1u << (c - u'A'))) ? DRIVE_CDROM : DRIVE_NO_ROOT_DIR;
}

DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD max) {
  std::map<std::u16string, std::vector<std::u16string>> devices;
  try {
    devices = ParseDosDevices(hw::LoadHardwareJson());
  } catch (const std::exception&) {
    SetLastError(kErrorInvalidData);
    return 0;
  }
  DWORD mask = Letters();
  int volume = 0;
  // Letters C through Z that the machine has become "X:" devices, numbered in letter order: with C
  // and E present, C: maps to HarddiskVolume1 and E: to HarddiskVolume2. They replace any
  // "dosDevices" entry with the same name, and A and B never get an entry.
  for (char c = 'C'; c <= 'Z'; ++c)
    if (mask & (1u << (c - 'A')))
      devices[std::u16string(1, static_cast<char16_t>(c)) + u":"] = {u"\\Device\\HarddiskVolume" +
                                                                     ToWide(std::to_string(++volume))};
  // A null name lists every device name, in the map's code-unit order, through Store.
  if (!deviceName) {
    std::vector<std::u16string> names;
    for (const auto& [name, targets] : devices) names.push_back(name);
    return Store(names, targetPath, max);
  }
  // The match ignores case, and the first name in map order that matches wins.
  for (const auto& [name, targets] : devices)
    if (detail::EqualNoCase(name, deviceName)) return Store(targets, targetPath, max);
  SetLastError(kErrorFileNotFound);
  return 0;
}

}  // namespace win
