// The "tapeDrives" section of hardware.json (tape_drives.h).
#include <filesystem>

#include "hardware_json.h"
#include "internal.h"
#include "win/tape_drives.h"

namespace win {
namespace {

// A relative path that stays inside the machine.
bool InsideMachine(const std::string& relative) {
  // Rejects empty and absolute paths and any ".." component anywhere. So "tapes/a.img" passes, but
  // "tapes/../x" fails even though it would resolve back inside. The check is purely lexical and
  // never looks at the file system.
  const std::filesystem::path path(relative);
  if (relative.empty() || path.is_absolute()) return false;
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

std::vector<TapeDrive> ParseTapeDrives(const hw::json& root) {
  std::vector<TapeDrive> drives;
  // A missing "tapeDrives" section yields an empty list, not an error. A present one must be an
  // array of objects that use only the five listed fields.
  auto section = root.find("tapeDrives");
  if (section == root.end()) return drives;
  const hw::json& list = hw::RequireArray(*section, "tapeDrives");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = hw::Index("tapeDrives", i);
    const hw::json& entry = hw::RequireObject(list[i], path);
    hw::OnlyFields(entry, path, {"device", "description", "capacityMB", "medium", "loaded"});
    TapeDrive drive;
    drive.device = hw::Text(entry, path, "device", true, 64);
    drive.description = hw::Text(entry, path, "description", false, 63);
    drive.capacityMB = hw::Unsigned(entry, path, "capacityMB", true);
    auto medium = entry.find("medium");
    // "medium" is required and must be a string. A missing field or a wrong type gives the same
    // message as a path that leaves the machine.
    if (medium == entry.end() || !medium->is_string())
      throw hw::FieldError(hw::Member(path, "medium"), "expected a path inside the machine");
    drive.medium = medium->get<std::string>();
    if (!InsideMachine(drive.medium))
      throw hw::FieldError(hw::Member(path, "medium"), "expected a path inside the machine");
    drive.loaded = hw::Flag(entry, path, "loaded", true);
    // Device names must be unique without regard to case, so "TAPE0" after "tape0" fails.
    for (const auto& other : drives)
      if (detail::EqualNoCase(other.device, drive.device))
        throw hw::FieldError(hw::Member(path, "device"), "a second drive of this device");
    drives.push_back(std::move(drive));
  }
  return drives;
}

}  // namespace

// *drives is replaced only on success. On any exception from loading or parsing it is left
// untouched, and the message goes to error when one is given.
bool LoadTapeDrives(std::vector<TapeDrive>* drives, std::string* error) {
  try {
    *drives = ParseTapeDrives(hw::LoadHardwareJson());
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

// Reloads and reparses hardware.json on every call, and treats a load failure the same as an
// absent device.
std::optional<TapeDrive> FindTapeDrive(const std::u16string& device) {
  std::vector<TapeDrive> drives;
  if (!LoadTapeDrives(&drives, nullptr)) return std::nullopt;
  for (auto& drive : drives)
    if (detail::EqualNoCase(drive.device, device)) return drive;
  return std::nullopt;
}

}  // namespace win
