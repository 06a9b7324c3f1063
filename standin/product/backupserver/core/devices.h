// The server's backup devices, one key each under HKLM
// SOFTWARE\Orvane\Base\Backup\Devices\<name>: "Type" (1 tape, 2 disk),
// "Path", and the two extra texts a client gave ("Extra1", "Extra2").
//
// A tape device's path is the device path of a drive of hardware.json
// ("\\.\Tape0"); its backups live on the drive's medium. A disk device's
// path is a folder on a share of another host ("\\host\share\folder"),
// which a backup creates when it is missing; its backups are files there.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "win/tape_drives.h"
#include "win/types.h"

namespace backupserver {

inline constexpr win::DWORD kTapeDevice = 1;
inline constexpr win::DWORD kDiskDevice = 2;

struct Device {
  std::u16string name;
  win::DWORD type = 0;
  std::u16string path;
  std::u16string extra1, extra2;
};

std::vector<Device> ListDevices();
std::optional<Device> FindDevice(const std::u16string& name);
// Throw ServerFault: BR_E_BAD_DEVICE (no name, a name that is no key name,
// an unknown type, a path that is no Windows path), BR_E_DEVICE_EXISTS.
void AddDevice(const Device& device);
// Throws BR_E_NO_SUCH_DEVICE.
void DeleteDevice(const std::u16string& name);

// The share "\\host\share" a UNC path lies on ("" when it is none).
std::u16string ShareOf(const std::u16string& path);

// Throws BR_E_DEVICE_NOT_READY unless the device can take or give a backup
// now: a disk device's share is reachable; a tape drive is described and
// holds a cartridge.
void PrepareDevice(const Device& device);
// Whether the device meets the server's requirements: a disk device on a
// share of another host, or a tape device whose drive the machine has.
bool MeetsRequirements(const Device& device);

// The host folder of a disk device (its path mapped into the machine).
std::string DiskFolder(const Device& device);
// The drive of a tape device, when the machine has it.
std::optional<win::TapeDrive> TapeDriveOf(const Device& device);
// The host file of a drive's medium.
std::string MediumFile(const win::TapeDrive& drive);

}  // namespace backupserver
