// The product's OS abstraction: KORD file cabinets as folders of the machine
// ($SV_MACHINE/kord/<volume>/<level>/...). A volume exists when the hardware
// description lists it; its folder is made on first use.
#include "riviz.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "win/fault.h"
#include "win/hardware.h"
#include "win/machine.h"
#include "win/text.h"

namespace fs = std::filesystem;

// These all-zero values are exported so callers can pass them where a nil FID, client or file info
// is expected; RIviz_UtilStrToFID starts from the caller's nilFid and overwrites only volume, file
// number and generation.
SV_API const RIVIZ_FID RIviz_NilFID = {0, 0, 0};
SV_API const RIVIZ_CLIENT_ID RIviz_NilClientID = {0, 0};
// The template's attribute word carries bits above the kind, which a new
// level keeps.
SV_API const RIVIZ_FILE_INFO RIviz_NilFileInfo = {0, {}, 0x5A5AC000u, {}, {}, {}};

namespace {

struct Cabinet {
  std::string folder;  // host folder of the open level
};

// Every handle given out and not yet closed is in cabinets; Create and Close accept a handle only
// while it is in the set, so an unopened or closed pointer is refused without being dereferenced.
std::mutex cabinetsLock;
std::set<Cabinet*> cabinets;

// A level becomes one host path component, so it may not be empty, "." or "..", nor contain a
// backslash, slash or colon.
bool ValidLevel(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:") == std::u16string::npos;
}

// Splits on backslashes only and keeps empty parts: u"3\\A\\" gives {"3","A",""}, and an empty
// path gives one empty part, so front() is always valid.
std::vector<std::u16string> Split(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (;;) {
    auto slash = path.find(u'\\', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Accepts one to five decimal digits with a value that fits in 16 bits: "00042" gives 42, while
// "65536" passes the loop but fails the final check.
std::optional<unsigned> VolumeNumber(const std::u16string& digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n <= 0xFFFF ? std::optional<unsigned>(n) : std::nullopt;
}

// The description is reloaded on each call; if it cannot be loaded or has no volume list, no
// volume is listed.
bool VolumeListed(unsigned number) {
  win::HardwareDescription d;
  std::string error;
  if (!win::LoadHardwareDescription(&d, &error) || !d.volumes) return false;
  return std::any_of(d.volumes->begin(), d.volumes->end(),
                     [number](const win::HardwareVolume& v) { return v.number == number; });
}

// Host folder of a volume and its levels; nullopt when the volume is not
// listed, a level name is not valid, or a symbolic link lies on the way (it
// could lead out of the machine; refused as MapPath refuses it).
std::optional<std::string> HostFolder(unsigned volume, const std::vector<std::u16string>& levels) {
  if (!VolumeListed(volume)) return std::nullopt;
  std::vector<std::u16string> parts{win::ToWide(std::to_string(volume))};
  for (const auto& level : levels) {
    if (!ValidLevel(level)) return std::nullopt;
    parts.push_back(level);
  }
  std::string volumeFolder, folder;
  try {
    // The volume's own folder is mapped and created before the full path is mapped, so a listed
    // volume gets its folder on first use; level folders are never created here, and callers check
    // that they exist.
    if (win::MapMachineComponents("kord", {parts.front()}, volumeFolder) != 0) return std::nullopt;
    std::error_code ec;
    fs::create_directories(volumeFolder, ec);
    if (win::MapMachineComponents("kord", parts, folder) != 0) return std::nullopt;
  } catch (const win::MachineError&) {
    return std::nullopt;
  }
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Most entries ask this first; Open asks it after clearing *cabinet, and Close asks it last.
std::optional<std::uint32_t> Fault(const char* entry) {
  if (auto code = win::fault::Check(entry)) return *code;
  return std::nullopt;
}

}  // namespace

SV_API std::uint32_t RIviz_UtilStrToFID(const char16_t* fidPath, RIVIZ_FID nilFid, RIVIZ_FID* fid) {
  if (auto code = Fault("RIviz_UtilStrToFID")) return *code;
  // A FID path is a backslash and a bare volume number, then levels: u"\\3\\Main\\Sub" is volume
  // 3, levels Main and Sub.
  if (!fidPath || !fid || fidPath[0] != u'\\') return RIVIZ_E_NOT_FOUND;
  auto parts = Split(fidPath + 1);
  auto volume = VolumeNumber(parts.front());
  if (!volume) return RIVIZ_E_NOT_FOUND;
  auto folder = HostFolder(*volume, {parts.begin() + 1, parts.end()});
  struct stat info {};
  if (!folder || stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return RIVIZ_E_NOT_FOUND;
  *fid = nilFid;
  fid->dwVolume = *volume;
  // The folder's inode, truncated to 32 bits, serves as the file number.
  fid->dwFileNumber = static_cast<std::uint32_t>(info.st_ino);
  fid->dwGeneration = 1;
  return 0;
}

SV_API std::uint32_t RIviz_FileCabinetOpen(const char16_t* cabinetPath, std::uint32_t, std::uint32_t,
                                           RIVIZ_CLIENT_ID, RIVIZ_HCABINET* cabinet) {
  // Cleared first, so every failure leaves the caller with a null handle.
  if (cabinet) *cabinet = nullptr;
  if (auto code = Fault("RIviz_FileCabinetOpen")) return *code;
  if (!cabinetPath || !cabinet) return RIVIZ_E_NOT_FOUND;
  auto parts = Split(cabinetPath);
  const std::u16string& name = parts.front();
  // The first part is "_F" or "_f" and the volume digits: u"_f3\\Main" opens level Main of volume
  // 3, and u"_F3" opens the volume folder itself.
  if (name.size() < 3 || name[0] != u'_' || (name[1] != u'F' && name[1] != u'f'))
    return RIVIZ_E_NOT_FOUND;
  auto volume = VolumeNumber(name.substr(2));
  if (!volume) return RIVIZ_E_NOT_FOUND;
  auto folder = HostFolder(*volume, {parts.begin() + 1, parts.end()});
  if (!folder || !IsFolder(*folder)) return RIVIZ_E_NOT_FOUND;
  auto* open = new Cabinet{*folder};
  std::lock_guard lock(cabinetsLock);
  cabinets.insert(open);
  *cabinet = open;
  return 0;
}

SV_API std::uint32_t RIviz_FileCabinetCreate(RIVIZ_HCABINET* cabinet, std::uint32_t, RIVIZ_CLIENT_ID,
                                             RIVIZ_FILE_INFO* info) {
  if (auto code = Fault("RIviz_FileCabinetCreate")) return *code;
  Cabinet* open = nullptr;
  {
    std::lock_guard lock(cabinetsLock);
    if (cabinet && cabinets.count(static_cast<Cabinet*>(*cabinet))) open = static_cast<Cabinet*>(*cabinet);
  }
  if (!open) return RIVIZ_E_BAD_HANDLE;
  if (!info || info->dwInfoType != RIVIZ_FILE_INFO_CABINET) return RIVIZ_E_BAD_INFO;
  // The name must end with a terminator inside szName; a full buffer without one is
  // RIVIZ_E_BAD_NAME.
  const char16_t* end = std::find(std::begin(info->szName), std::end(info->szName), u'\0');
  if (end == std::end(info->szName)) return RIVIZ_E_BAD_NAME;
  std::u16string name(info->szName, static_cast<std::size_t>(end - info->szName));
  if (!ValidLevel(name)) return RIVIZ_E_BAD_NAME;
  fs::path folder = fs::path(open->folder) / win::ToUtf8(name);
  std::error_code ec;
  // Any existing entry of that name gives RIVIZ_E_EXISTS; a create_directory that still fails
  // gives RIVIZ_E_IO.
  if (fs::exists(folder, ec)) return RIVIZ_E_EXISTS;
  if (!fs::create_directory(folder, ec)) return RIVIZ_E_IO;
  // The attribute word and its kind bits go into a .cabinet file in the new folder; a failed write
  // does not change the result.
  char text[64];
  std::snprintf(text, sizeof text, "attributes=0x%08x kind=%u\n", info->dwAttributes,
                info->dwAttributes & RIVIZ_KIND_MASK);
  std::ofstream(folder / ".cabinet") << text;
  return 0;
}

SV_API std::uint32_t RIviz_FileCabinetClose(RIVIZ_HCABINET* cabinet, std::uint32_t) {
  {
    std::lock_guard lock(cabinetsLock);
    if (!cabinet || !cabinets.erase(static_cast<Cabinet*>(*cabinet))) return RIVIZ_E_BAD_HANDLE;
  }
  // Erased from the set before deletion, so closing the same pointer again gives
  // RIVIZ_E_BAD_HANDLE.
  delete static_cast<Cabinet*>(*cabinet);
  *cabinet = nullptr;
  // A failing close still releases the cabinet.
  if (auto code = Fault("RIviz_FileCabinetClose")) return *code;
  return 0;
}
