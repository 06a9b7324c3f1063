/*
 * Keeps backup device definitions in the registry, one subkey per device under kDevicesKey holding
 * Type, Path, Extra1 and Extra2, and checks whether a device can be used. Lookups compare names
 * without case and return the subkey's stored spelling, and ListDevices builds each entry through
 * the same lookup. AddDevice checks the name, the type and the path and refuses duplicates before
 * it writes the values. DeleteDevice removes the whole subkey tree. A disk device's Windows path,
 * or for a UNC path its \\host\share root, is mapped to a host folder through win::MapPath, while
 * a tape device is checked through the drive found for its path. Failures are raised through Fail
 * with a BR_E_ code or a converted registry error and a message.
 */
#include "devices.h"

#include <sys/stat.h>

#include <algorithm>

#include "server_config.h"
#include "server_fault.h"
#include "win/machine.h"
#include "win/registry_key.h"

namespace backupserver {
namespace {

std::u16string KeyOf(const std::u16string& name) { return std::u16string(kDevicesKey) + u"\\" + name; }

// True only when the host path exists and is a directory.
bool IsFolder(const std::string& host) {
  struct stat st{};
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A Windows path the machine can map (a drive or a UNC path).
bool Mappable(const std::u16string& path) {
  std::string host;
  return !path.empty() && win::MapPath(path, host) == win::ERROR_SUCCESS;
}

// Uppercases ASCII a–z and Latin-1 à–þ by subtracting 32, leaving ÷ (0xF7) alone; for example é
// (0xE9) becomes É (0xC9). ÿ and every other character stay as they are.
char16_t Upper(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? static_cast<char16_t>(c - 32) : c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Upper(x) == Upper(y); });
}

// A backslash would name a nested subkey, so it is refused along with control characters; the
// length must be 1 to 81.
bool ValidName(const std::u16string& name) {
  if (name.empty() || name.size() > 81) return false;
  for (char16_t c : name)
    if (c == u'\\' || c < 0x20) return false;
  return true;
}

}  // namespace

std::vector<Device> ListDevices() {
  std::vector<Device> devices;
  win::RegistryKey list = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kDevicesKey);
  // Each subkey goes through FindDevice, so subkeys whose names fail ValidName are left out.
  for (const auto& name : list.SubKeys())
    if (auto device = FindDevice(name)) devices.push_back(std::move(*device));
  return devices;
}

std::optional<Device> FindDevice(const std::u16string& name) {
  if (!ValidName(name)) return std::nullopt;
  // The key's own spelling: registry names compare without case.
  for (const auto& stored : win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kDevicesKey).SubKeys()) {
    if (!SameName(stored, name)) continue;
    win::RegistryKey key = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, KeyOf(stored));
    Device device;
    device.name = stored;
    // Missing values read as type 0 and empty strings.
    device.type = key.Dword(u"Type").value_or(0);
    device.path = key.Text(u"Path").value_or(u"");
    device.extra1 = key.Text(u"Extra1").value_or(u"");
    device.extra2 = key.Text(u"Extra2").value_or(u"");
    return device;
  }
  return std::nullopt;
}

void AddDevice(const Device& device) {
  if (!ValidName(device.name)) Fail(BR_E_BAD_DEVICE, u"The device name is empty or not valid.");
  if (device.type != kTapeDevice && device.type != kDiskDevice)
    Fail(BR_E_BAD_DEVICE, u"The device type must be 1 (tape) or 2 (disk).");
  // The path must be 1 to 64 characters long; only disk paths must also map on this machine.
  if (device.path.empty() || device.path.size() > 64 || (device.type == kDiskDevice && !Mappable(device.path)))
    Fail(BR_E_BAD_DEVICE, u"The device path " + device.path + u" is not a valid path.");
  if (FindDevice(device.name)) Fail(BR_E_DEVICE_EXISTS, u"A backup device named " + device.name + u" already exists.");
  win::RegistryKey key = win::RegistryKey::Create(HKEY_LOCAL_MACHINE, KeyOf(device.name));
  // Each value is written only if the one before it succeeded, and the first nonzero code is
  // turned into an HRESULT.
  win::LONG rc = key.SetDword(u"Type", device.type);
  if (rc == 0) rc = key.SetText(u"Path", device.path);
  if (rc == 0) rc = key.SetText(u"Extra1", device.extra1);
  if (rc == 0) rc = key.SetText(u"Extra2", device.extra2);
  if (rc != 0)
    Fail(win::HRESULT_FROM_WIN32(static_cast<win::DWORD>(rc)), u"The backup device " + device.name + u" could not be stored.");
}

void DeleteDevice(const std::u16string& name) {
  if (!FindDevice(name)) Fail(BR_E_NO_SUCH_DEVICE, u"The backup device " + name + u" is not defined.");
  win::RegistryKey list = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kDevicesKey, win::KEY_ALL_ACCESS);
  // The name is used as passed, and the registry matches it without case.
  if (const win::LONG rc = win::RegDeleteTreeW(list.get(), name.c_str()); rc != win::ERROR_SUCCESS)
    Fail(win::HRESULT_FROM_WIN32(static_cast<win::DWORD>(rc)), u"The backup device " + name + u" could not be deleted.");
}

std::u16string ShareOf(const std::u16string& path) {
  if (path.size() < 5 || path[0] != u'\\' || path[1] != u'\\' || path[2] == u'.' || path[2] == u'?') return {};
  const std::size_t hostEnd = path.find(u'\\', 2);
  if (hostEnd == std::u16string::npos || hostEnd == 2) return {};
  const std::size_t shareEnd = path.find(u'\\', hostEnd + 1);
  const std::u16string share = path.substr(0, shareEnd);
  return share.size() > hostEnd + 1 ? share : std::u16string();
}

void PrepareDevice(const Device& device) {
  if (device.type == kTapeDevice) {
    auto drive = TapeDriveOf(device);
    if (!drive) Fail(BR_E_DEVICE_NOT_READY, u"The tape drive " + device.path + u" is not present.");
    if (!drive->loaded) Fail(BR_E_DEVICE_NOT_READY, u"There is no tape in the drive " + device.path + u".");
    return;
  }
  if (device.type != kDiskDevice) Fail(BR_E_BAD_DEVICE, u"The backup device " + device.name + u" has no known type.");
  const std::u16string share = ShareOf(device.path);
  std::string host;
  // For a UNC path only the share root must exist, so a subfolder that is not there yet still
  // passes; any other path must itself be an existing folder.
  const std::u16string place = share.empty() ? device.path : share;
  if (win::MapPath(place, host) != win::ERROR_SUCCESS || !IsFolder(host))
    Fail(BR_E_DEVICE_NOT_READY, u"The network path " + place + u" was not found.");
}

bool MeetsRequirements(const Device& device) {
  if (device.type == kTapeDevice) return TapeDriveOf(device).has_value();
  // A disk device meets the requirements only with a UNC path that has a share and maps; a
  // drive-letter path does not.
  return device.type == kDiskDevice && !ShareOf(device.path).empty() && Mappable(device.path);
}

// Unlike PrepareDevice, this does not check that the folder exists.
std::string DiskFolder(const Device& device) {
  std::string host;
  if (win::MapPath(device.path, host) != win::ERROR_SUCCESS)
    Fail(BR_E_BAD_DEVICE, u"The device path " + device.path + u" is not a valid path.");
  return host;
}

std::optional<win::TapeDrive> TapeDriveOf(const Device& device) {
  if (device.type != kTapeDevice) return std::nullopt;
  return win::FindTapeDrive(device.path);
}

std::string MediumFile(const win::TapeDrive& drive) { return win::MachinePath(drive.medium); }

}  // namespace backupserver
