// Volume mount points over hardware.json (volumes.h).
#include "win/volumes.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "drive_letters.h"
#include "hardware_json.h"
#include "internal.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

namespace fs = std::filesystem;
using detail::LogicalDrive;
using hw::json;

constexpr std::u16string_view kVolumePrefix = u"\\\\?\\Volume";
// A full volume name is 10 + 38 + 1 = 49 characters, counting the trailing backslash.
constexpr std::size_t kGuidChars = 38;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

BOOL Answer(DWORD code) {
  if (code != ERROR_SUCCESS) return Fail(code);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// "X:\" only.
char MountPointLetter(const char16_t* mountPoint) {
  // "X:" and "X:\dir" are rejected; only three characters ending in a backslash pass, and the
  // letter itself is checked by RootLetter.
  if (!mountPoint || std::u16string_view(mountPoint).size() != 3 || mountPoint[2] != u'\\') return 0;
  return detail::RootLetter(mountPoint);
}

// "\\?\Volume{GUID}\" -> "{GUID}"; empty when it is no volume name.
std::u16string GuidOfName(const char16_t* name) {
  if (!name) return {};
  std::u16string_view text(name);
  // The prefix is compared without regard to case; the GUID part is kept as given and its form is
  // not checked.
  if (text.size() != kVolumePrefix.size() + kGuidChars + 1 || text.back() != u'\\' ||
      !detail::EqualNoCase(text.substr(0, kVolumePrefix.size()), kVolumePrefix))
    return {};
  return std::u16string(text.substr(kVolumePrefix.size(), kGuidChars));
}

std::string UnmountedFolder(const std::u16string& guid) {
  // The folder where an unmounted drive's files wait, named by its GUID.
  return detail::MachineRootNoThrow() + "/volumes/Volume" + ToUtf8(guid);
}

// The key of "drives" that describes the letter ("X:" or "X:\", any case).
std::string KeyOfLetter(const json& drives, char letter) {
  for (const auto& item : drives.items())
    if (!item.key().empty() && std::toupper(static_cast<unsigned char>(item.key()[0])) == letter)
      return item.key();
  return {};
}

// Moves a drive's folder, when it has one; false when it cannot be moved.
bool MoveFolder(const std::string& from, const std::string& to) {
  std::error_code error;
  // A drive without a folder counts as moved.
  if (!fs::exists(from, error)) return true;
  fs::create_directories(fs::path(to).parent_path(), error);
  fs::rename(from, to, error);
  return !error;
}

// Writes the edited description; on failure the folder goes back.
DWORD Store(const json& doc, const std::string& movedFrom, const std::string& movedTo) {
  if (hw::StoreHardwareJson(doc)) return ERROR_SUCCESS;
  // Moves the folder back so disk and description agree again; the result of this move is not
  // checked.
  MoveFolder(movedTo, movedFrom);
  return ERROR_WRITE_FAULT;
}

struct Drives {
  std::vector<LogicalDrive> letters;
  HardwareDescription description;
};

bool Load(Drives* drives) { return detail::LogicalDrives(&drives->letters, &drives->description); }

DWORD VolumeName(char letter, char16_t* out, DWORD bufferLength) {
  Drives drives;
  if (!Load(&drives)) return ERROR_INVALID_DATA;
  const LogicalDrive* drive = detail::DriveAt(drives.letters, letter);
  if (!drive) return ERROR_FILE_NOT_FOUND;
  if (drive->type == DRIVE_REMOTE) return ERROR_INVALID_PARAMETER;
  std::u16string name =
      std::u16string(kVolumePrefix) + detail::VolumeGuid(letter, drives.description) + u'\\';
  // bufferLength counts the terminator, so the 49-character name needs 50.
  if (!out || name.size() + 1 > bufferLength) return ERROR_FILENAME_EXCED_RANGE;
  name.copy(out, name.size());
  out[name.size()] = u'\0';
  return ERROR_SUCCESS;
}

DWORD Unmount(char letter) {
  Drives drives;
  if (!Load(&drives)) return ERROR_INVALID_DATA;
  const LogicalDrive* drive = detail::DriveAt(drives.letters, letter);
  if (!drive) return ERROR_FILE_NOT_FOUND;
  if (drive->type == DRIVE_REMOTE) return ERROR_INVALID_PARAMETER;
  // Only drives described in the hardware description can be unmounted.
  if (!drive->described) return ERROR_NOT_SUPPORTED;
  std::u16string guid = detail::VolumeGuid(letter, drives.description);

  json doc = hw::LoadHardwareJson();
  std::string key = KeyOfLetter(doc["drives"], letter);
  json entry = doc["drives"][key];
  // The entry keeps its GUID so that Mount can find it again in unmountedDrives.
  entry["volume"] = ToUtf8(guid);
  doc["drives"].erase(key);
  if (!doc["unmountedDrives"].is_array()) doc["unmountedDrives"] = json::array();
  doc["unmountedDrives"].push_back(entry);

  std::string from = detail::DriveFolder(letter), to = UnmountedFolder(guid);
  // The folder moves before the description is stored. If the move fails, nothing is written; if
  // the store fails, Store moves the folder back.
  if (!MoveFolder(from, to)) return ERROR_ACCESS_DENIED;
  return Store(doc, from, to);
}

DWORD Mount(char letter, const std::u16string& guid) {
  Drives drives;
  if (!Load(&drives)) return ERROR_INVALID_DATA;
  // A letter already in use gives ERROR_DIR_NOT_EMPTY, and a GUID already mounted at another
  // letter gives ERROR_INVALID_PARAMETER.
  if (detail::DriveAt(drives.letters, letter)) return ERROR_DIR_NOT_EMPTY;
  for (const LogicalDrive& drive : drives.letters)
    if (detail::EqualNoCase(detail::VolumeGuid(drive.letter, drives.description), guid))
      return ERROR_INVALID_PARAMETER;
  const auto& unmounted = drives.description.unmountedDrives;
  std::size_t index = 0;
  while (index < unmounted.size() && !detail::EqualNoCase(unmounted[index].volume, guid)) ++index;
  if (index == unmounted.size()) return ERROR_FILE_NOT_FOUND;

  json doc = hw::LoadHardwareJson();
  json& list = doc["unmountedDrives"];
  json entry = list[index];
  list.erase(index);
  // An emptied list is removed, so no empty unmountedDrives key remains.
  if (list.empty()) doc.erase("unmountedDrives");
  if (!doc["drives"].is_object()) doc["drives"] = json::object();
  // The new key is always written in the "X:\" form.
  doc["drives"][std::string{letter, ':', '\\'}] = entry;

  // unmounted belongs to drives, not to doc, so its entry stays readable after list.erase.
  std::string from = UnmountedFolder(unmounted[index].volume), to = detail::DriveFolder(letter);
  if (!MoveFolder(from, to)) return ERROR_ACCESS_DENIED;
  return Store(doc, from, to);
}

// The edits read the description as JSON after it was checked; a file
// changed in between still ends in a clear code.
template <typename Edit>
DWORD Guarded(Edit edit) {
  try {
    return edit();
  } catch (const hw::FieldError&) {
    return ERROR_INVALID_DATA;
  } catch (const json::exception&) {
    return ERROR_INVALID_DATA;
  }
}

}  // namespace

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mountPoint, LPWSTR volumeName, DWORD bufferLength) {
  // When fault::Check yields a code, the call fails with it before any argument is looked at.
  if (auto code = fault::Check("GetVolumeNameForVolumeMountPoint")) return Fail(*code);
  char letter = MountPointLetter(mountPoint);
  if (!letter) return Fail(ERROR_INVALID_NAME);
  return Answer(Guarded([&] { return VolumeName(letter, volumeName, bufferLength); }));
}

BOOL DeleteVolumeMountPointW(LPCWSTR mountPoint) {
  if (auto code = fault::Check("DeleteVolumeMountPoint")) return Fail(*code);
  char letter = MountPointLetter(mountPoint);
  if (!letter) return Fail(ERROR_INVALID_NAME);
  return Answer(Guarded([&] { return Unmount(letter); }));
}

BOOL SetVolumeMountPointW(LPCWSTR mountPoint, LPCWSTR volumeName) {
  if (auto code = fault::Check("SetVolumeMountPoint")) return Fail(*code);
  char letter = MountPointLetter(mountPoint);
  std::u16string guid = GuidOfName(volumeName);
  // Either a bad mount point or a bad volume name gives ERROR_INVALID_NAME.
  if (!letter || guid.empty()) return Fail(ERROR_INVALID_NAME);
  return Answer(Guarded([&] { return Mount(letter, guid); }));
}

}  // namespace win
