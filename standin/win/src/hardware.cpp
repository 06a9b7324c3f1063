// The machine's hardware description (hardware.h): the platform record, the
// volume table, free space per drive, boards and hardware-layer failures.
#include "win/hardware.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "hardware_json.h"
#include "internal.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace hw {

// The message always starts with "hardware.json: "; an empty path drops the path and its colon, so
// FieldError("", "expected an object of sections") reads "hardware.json: expected an object of
// sections".
FieldError::FieldError(const std::string& path, const std::string& what)
    : std::runtime_error("hardware.json: " + (path.empty() ? std::string() : path + ": ") + what) {}

json ParseHardwareJson(const std::string& text) {
  json root;
  try {
    // A syntax error from the JSON library is rethrown as a FieldError with an empty path, so
    // callers only need to catch FieldError for a malformed file.
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    throw FieldError("", std::string("not valid JSON (") + e.what() + ")");
  }
  // Only the root's type is checked here. Which sections it holds, and what is inside them, is
  // left to each parser that reads them.
  if (!root.is_object()) throw FieldError("", "expected an object of sections");
  return root;
}

json LoadHardwareJson() {
  std::ifstream in(MachinePath("hardware.json"), std::ios::binary);
  // A missing or unopenable file is not an error: it yields an empty object, so every section is
  // absent and every parser falls back to its defaults.
  if (!in) return json::object();
  std::ostringstream text;
  text << in.rdbuf();
  return ParseHardwareJson(text.str());
}

bool StoreHardwareJson(const json& description) {
  // The description is dumped with two-space indentation and a trailing newline. The result is
  // whatever detail::WriteFileAtomic reports.
  return detail::WriteFileAtomic(MachinePath("hardware.json"), description.dump(2) + "\n");
}

std::string Member(const std::string& path, const std::string& name) {
  // A name is plain only when it is non-empty and made of letters, digits and underscores.
  // Anything else, including an empty name, is shown in quotes, so Member("hal.results", "x y")
  // gives hal.results."x y" and Member("", "platform") gives platform.
  bool plain = !name.empty();
  for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  std::string shown = plain ? name : "\"" + name + "\"";
  return path.empty() ? shown : path + "." + shown;
}

std::string Index(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

const json& RequireObject(const json& value, const std::string& path) {
  if (!value.is_object()) throw FieldError(path, "expected an object");
  return value;
}

const json& RequireArray(const json& value, const std::string& path) {
  if (!value.is_array()) throw FieldError(path, "expected an array");
  return value;
}

void OnlyFields(const json& object, const std::string& path,
                std::initializer_list<const char*> allowed) {
  // Every member of the object is checked against the allowed list, so a misspelt field fails here
  // instead of being silently ignored.
  for (const auto& item : object.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || item.key() == name;
    if (!known) throw FieldError(Member(path, item.key()), "unknown field");
  }
}

ULONGLONG Unsigned(const json& object, const std::string& path, const char* field, bool required,
                   ULONGLONG fallback, ULONGLONG maximum) {
  std::string at = Member(path, field);
  auto it = object.find(field);
  if (it == object.end()) {
    if (required) throw FieldError(at, "missing");
    return fallback;
  }
  // The JSON library stores non-negative integers as unsigned, so this rejects negative numbers,
  // fractions such as 1.5, and integral floats such as 1.0 alike.
  if (!it->is_number_unsigned()) throw FieldError(at, "expected an unsigned integer");
  ULONGLONG value = it->get<ULONGLONG>();
  // The maximum is checked after the type, so a value such as 70000 for a 0xFFFF field gives "at
  // most 65535" rather than being truncated by the caller's cast.
  if (value > maximum) throw FieldError(at, "at most " + std::to_string(maximum));
  return value;
}

LONG Signed32(const json& value, const std::string& path) {
  // Both signed and unsigned JSON integers pass this test. The explicit range check that follows
  // keeps the cast to LONG lossless for values read as long long.
  if (!value.is_number_integer()) throw FieldError(path, "expected an integer");
  long long number = value.get<long long>();
  if (number < INT32_MIN || number > INT32_MAX) throw FieldError(path, "out of 32-bit range");
  return static_cast<LONG>(number);
}

std::u16string Text(const json& object, const std::string& path, const char* field, bool required,
                    std::size_t maxChars) {
  std::string at = Member(path, field);
  auto it = object.find(field);
  if (it == object.end()) {
    if (required) throw FieldError(at, "missing");
    return {};
  }
  if (!it->is_string()) throw FieldError(at, "expected a string");
  // The length limit counts char16_t units of the converted text, not UTF-8 bytes.
  std::u16string text = FromUtf8(it->get<std::string>());
  if (text.size() > maxChars) throw FieldError(at, "at most " + std::to_string(maxChars) + " characters");
  return text;
}

// Unlike Unsigned and Text, there is no required form: a missing flag always yields the fallback,
// and only a present non-boolean value is an error.
bool Flag(const json& object, const std::string& path, const char* field, bool fallback) {
  auto it = object.find(field);
  if (it == object.end()) return fallback;
  if (!it->is_boolean()) throw FieldError(Member(path, field), "expected true or false");
  return it->get<bool>();
}

}  // namespace hw

namespace {

using hw::json;

// Zero is rejected by the first test. For non-zero v, v & (v - 1) clears the lowest set bit, so 8
// gives 8 & 7 = 0 (true) and 6 gives 6 & 5 = 4 (false).
bool PowerOfTwo(ULONGLONG v) { return v && !(v & (v - 1)); }

HardwarePlatform ParsePlatform(const json& section) {
  const std::string path = "platform";
  hw::RequireObject(section, path);
  hw::OnlyFields(section, path, {"family", "type", "cacheOption", "description"});
  HardwarePlatform p;
  // family and type are required; cacheOption defaults to 0 and description to empty text of at
  // most 63 characters.
  p.family = static_cast<DWORD>(hw::Unsigned(section, path, "family", true, 0, 0xFFFFFFFF));
  p.type = static_cast<DWORD>(hw::Unsigned(section, path, "type", true, 0, 0xFFFFFFFF));
  p.cacheOption = static_cast<DWORD>(hw::Unsigned(section, path, "cacheOption", false, 0, 0xFFFFFFFF));
  p.description = hw::Text(section, path, "description", false, 63);
  return p;
}

std::vector<HardwareVolume> ParseVolumes(const json& section) {
  hw::RequireArray(section, "volumes");
  // The entry count is checked before any entry is parsed, so a 16-entry list fails on the count
  // even if its entries are also malformed.
  if (section.size() > 15) throw hw::FieldError("volumes", "at most 15 entries");
  std::vector<HardwareVolume> volumes;
  for (std::size_t i = 0; i < section.size(); ++i) {
    std::string path = hw::Index("volumes", i);
    const json& entry = hw::RequireObject(section[i], path);
    hw::OnlyFields(entry, path, {"number", "label", "sizeMB"});
    HardwareVolume v;
    // Only number is required. Duplicate numbers are not refused here.
    v.number = static_cast<WORD>(hw::Unsigned(entry, path, "number", true, 0, 0xFFFF));
    v.label = hw::Text(entry, path, "label", false, 39);
    v.sizeMB = static_cast<DWORD>(hw::Unsigned(entry, path, "sizeMB", false, 0, 0xFFFFFFFF));
    volumes.push_back(v);
  }
  return volumes;
}

char DriveLetter(const std::string& key, const std::string& path) {
  // The key must be "X:" or "X:\" with X a letter: "d:" and "D:\" both give 'D', while "d:/" or
  // "DD:" are refused.
  bool ok = (key.size() == 2 || (key.size() == 3 && key[2] == '\\')) &&
            std::isalpha(static_cast<unsigned char>(key[0])) && key[1] == ':';
  if (!ok) throw hw::FieldError(path, "expected a drive root such as \"D:\\\"");
  return static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
}

struct DriveTypeName {
  const char* name;
  DWORD type;
};
// The names are matched exactly and case-sensitively, so "Fixed" is refused.
constexpr DriveTypeName kDriveTypes[] = {
    {"removable", DRIVE_REMOVABLE}, {"fixed", DRIVE_FIXED},   {"remote", DRIVE_REMOTE},
    {"cdrom", DRIVE_CDROM},         {"ramdisk", DRIVE_RAMDISK},
};

DWORD DriveType(const json& entry, const std::string& path) {
  auto it = entry.find("type");
  // A drive without a type counts as fixed. That type also makes freeBytes and totalBytes required
  // in ParseDriveEntry.
  if (it == entry.end()) return DRIVE_FIXED;
  std::string at = hw::Member(path, "type");
  if (!it->is_string()) throw hw::FieldError(at, "expected a string");
  for (const auto& t : kDriveTypes)
    if (it->get<std::string>() == t.name) return t.type;
  throw hw::FieldError(at, "expected removable, fixed, remote, cdrom or ramdisk");
}

std::vector<DWORD> DiskNumbers(const json& entry, const std::string& path) {
  std::vector<DWORD> disks;
  auto it = entry.find("disks");
  if (it == entry.end()) return disks;
  std::string at = hw::Member(path, "disks");
  hw::RequireArray(*it, at);
  for (std::size_t i = 0; i < it->size(); ++i) {
    // Each element must be a non-negative integer that fits a DWORD. Order and duplicates are kept
    // as given, and ExtentsOf splits a drive's size over them in this order.
    if (!(*it)[i].is_number_unsigned() || (*it)[i].get<ULONGLONG>() > 0xFFFFFFFFull)
      throw hw::FieldError(hw::Index(at, i), "expected a physical disk number");
    disks.push_back(static_cast<DWORD>((*it)[i].get<ULONGLONG>()));
  }
  return disks;
}

std::map<std::u16string, std::vector<std::u16string>> ParseDosDevices(const json& section) {
  hw::RequireObject(section, "dosDevices");
  std::map<std::u16string, std::vector<std::u16string>> devices;
  for (const auto& item : section.items()) {
    std::string path = hw::Member("dosDevices", item.key());
    bool plain = !item.key().empty();
    // Bytes at or below a space (blanks and control characters) and both slashes make a name not
    // plain. Bytes above 127, as in UTF-8 text, are allowed.
    for (char c : item.key()) plain = plain && c != '\\' && c != '/' && static_cast<unsigned char>(c) > ' ';
    // Any two-character name ending in a colon is refused as a drive letter, whatever its first
    // character.
    if (!plain || (item.key().size() == 2 && item.key()[1] == ':'))
      throw hw::FieldError(path, "expected a device name without blanks or backslashes, not a drive letter");
    hw::RequireArray(item.value(), path);
    std::vector<std::u16string> targets;
    for (std::size_t i = 0; i < item.value().size(); ++i) {
      const json& target = item.value()[i];
      if (!target.is_string() || target.get<std::string>().empty())
        throw hw::FieldError(hw::Index(path, i), "expected a target path");
      targets.push_back(FromUtf8(target.get<std::string>()));
    }
    if (targets.empty()) throw hw::FieldError(path, "expected at least one target path");
    // The map is keyed by the converted name, so the devices come out sorted by that UTF-16 name
    // rather than in file order.
    devices[FromUtf8(item.key())] = targets;
  }
  return devices;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in hexadecimal digits.
bool VolumeGuid(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    // Index 0 is the opening brace, so dashes sit after groups of 8, 4, 4 and 4 hex digits, and 12
    // more digits run up to index 36 before the closing brace.
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::u16string VolumeOf(const json& entry, const std::string& path, bool required) {
  auto it = entry.find("volume");
  if (it == entry.end()) {
    if (required) throw hw::FieldError(hw::Member(path, "volume"), "missing");
    // An empty result means "no volume", and RequireDistinctVolumes skips such drives.
    return {};
  }
  if (!it->is_string() || !VolumeGuid(it->get<std::string>()))
    throw hw::FieldError(hw::Member(path, "volume"), "expected a GUID in braces");
  return FromUtf8(it->get<std::string>());
}

HardwareDrive ParseDriveEntry(const json& value, const std::string& path, bool volumeRequired) {
  const json& entry = hw::RequireObject(value, path);
  hw::OnlyFields(entry, path, {"type", "disks", "freeBytes", "totalBytes", "bytesPerSector",
                               "sectorsPerCluster", "error", "volume"});
  HardwareDrive d;
  d.type = DriveType(entry, path);
  d.disks = DiskNumbers(entry, path);
  bool fixed = d.type == DRIVE_FIXED;
  // A non-fixed drive counts as holding a medium only when totalBytes is given. A removable entry
  // without it has no medium and reports 0 free and 0 total bytes.
  d.hasMedium = fixed || entry.contains("totalBytes");
  // freeBytes and totalBytes are required only for fixed drives; elsewhere they default to 0, so
  // the comparison below passes when both are missing.
  d.freeBytes = hw::Unsigned(entry, path, "freeBytes", fixed);
  d.totalBytes = hw::Unsigned(entry, path, "totalBytes", fixed);
  if (d.freeBytes > d.totalBytes)
    throw hw::FieldError(hw::Member(path, "freeBytes"), "larger than totalBytes");
  // Unsigned caps the value at 65536. The test below then adds the lower bound of 512 and the
  // power-of-two rule, so 4096 passes while 1000 and 256 fail.
  d.bytesPerSector = static_cast<DWORD>(hw::Unsigned(entry, path, "bytesPerSector", false, 512, 65536));
  if (d.bytesPerSector < 512 || !PowerOfTwo(d.bytesPerSector))
    throw hw::FieldError(hw::Member(path, "bytesPerSector"), "expected a power of two from 512 to 65536");
  d.sectorsPerCluster = static_cast<DWORD>(hw::Unsigned(entry, path, "sectorsPerCluster", false, 8, 256));
  // Unsigned already caps the value at 256, and PowerOfTwo refuses 0, giving the range 1 to 256
  // named in the message.
  if (!PowerOfTwo(d.sectorsPerCluster))
    throw hw::FieldError(hw::Member(path, "sectorsPerCluster"), "expected a power of two from 1 to 256");
  d.error = static_cast<DWORD>(hw::Unsigned(entry, path, "error", false, 0, 0xFFFFFFFF));
  // A remote drive is refused for having a volume member at all, before its value is validated.
  if (d.type == DRIVE_REMOTE && entry.contains("volume"))
    throw hw::FieldError(hw::Member(path, "volume"), "a remote drive has no volume");
  // Unmounted drives pass true here, so each of them must name its volume.
  d.volume = VolumeOf(entry, path, volumeRequired);
  return d;
}

std::map<char, HardwareDrive> ParseDrives(const json& section) {
  hw::RequireObject(section, "drives");
  std::map<char, HardwareDrive> drives;
  for (const auto& item : section.items()) {
    std::string path = hw::Member("drives", item.key());
    char letter = DriveLetter(item.key(), path);
    HardwareDrive d = ParseDriveEntry(item.value(), path, false);
    // "d:" and "D:\" map to the same letter, so this catches one drive written both ways. The
    // entry is parsed first, so an error inside the second entry is reported before the duplicate.
    if (drives.count(letter)) throw hw::FieldError(path, "drive given twice");
    drives[letter] = d;
  }
  return drives;
}

std::vector<HardwareDrive> ParseUnmountedDrives(const json& section) {
  hw::RequireArray(section, "unmountedDrives");
  std::vector<HardwareDrive> drives;
  for (std::size_t i = 0; i < section.size(); ++i)
    drives.push_back(ParseDriveEntry(section[i], hw::Index("unmountedDrives", i), true));
  return drives;
}

// A volume named twice would be two volumes under one name.
void RequireDistinctVolumes(const HardwareDescription& d) {
  std::vector<std::u16string> seen;
  auto add = [&](const HardwareDrive& drive, const std::string& path) {
    if (drive.volume.empty()) return;
    for (const auto& other : seen)
      if (detail::EqualNoCase(other, drive.volume)) throw hw::FieldError(hw::Member(path, "volume"), "volume given twice");
    seen.push_back(drive.volume);
  };
  // The path is rebuilt as "X:", whatever form the key had in the file, so Member quotes it as
  // drives."D:".
  for (const auto& [letter, drive] : d.drives) add(drive, hw::Member("drives", std::string(1, letter) + ":"));
  for (std::size_t i = 0; i < d.unmountedDrives.size(); ++i)
    add(d.unmountedDrives[i], hw::Index("unmountedDrives", i));
}

std::vector<HardwareBoard> ParseBoards(const json& section) {
  hw::RequireArray(section, "boards");
  std::vector<HardwareBoard> boards;
  for (std::size_t i = 0; i < section.size(); ++i) {
    std::string path = hw::Index("boards", i);
    const json& entry = hw::RequireObject(section[i], path);
    hw::OnlyFields(entry, path, {"pci", "slot", "description", "family"});
    HardwareBoard b;
    // Every board field is optional: pci defaults to false, slot and family to 0, and description
    // to empty text of at most 31 characters.
    b.pci = hw::Flag(entry, path, "pci", false);
    b.slot = static_cast<WORD>(hw::Unsigned(entry, path, "slot", false, 0, 0xFFFF));
    b.description = hw::Text(entry, path, "description", false, 31);
    b.family = static_cast<DWORD>(hw::Unsigned(entry, path, "family", false, 0, 0xFFFFFFFF));
    boards.push_back(b);
  }
  return boards;
}

HardwareLayerFaults ParseHal(const json& section) {
  hw::RequireObject(section, "hal");
  hw::OnlyFields(section, "hal", {"acquireFails", "results"});
  HardwareLayerFaults faults;
  faults.acquireFails = hw::Flag(section, "hal", "acquireFails", false);
  if (auto it = section.find("results"); it != section.end()) {
    const std::string path = "hal.results";
    hw::RequireObject(*it, path);
    for (const auto& item : it->items()) {
      std::string at = hw::Member(path, item.key());
      // A key of hal.results must be one of the names in HardwareLayerEntries, and its value must
      // be a 32-bit signed integer.
      const auto& known = HardwareLayerEntries();
      if (std::find(known.begin(), known.end(), item.key()) == known.end())
        throw hw::FieldError(at, "unknown hardware layer entry");
      faults.results[item.key()] = hw::Signed32(item.value(), at);
    }
  }
  return faults;
}

// An adapter's texts are 8-bit in its replies: each must have a form in the
// ANSI code page.
std::u16string AdapterText(const json& entry, const std::string& path, const char* field,
                           std::size_t maxChars) {
  // Text checks type and length first, so an over-long value is reported as too long before its
  // code page is examined.
  std::u16string text = hw::Text(entry, path, field, false, maxChars);
  if (!ToNarrow(text, CodePage::Ansi1252))
    throw hw::FieldError(hw::Member(path, field), "expected text of the ANSI code page");
  return text;
}

std::vector<HardwareRaidAdapter> ParseRaid(const json& section) {
  hw::RequireObject(section, "raid");
  hw::OnlyFields(section, "raid", {"adapters"});
  std::vector<HardwareRaidAdapter> adapters;
  auto it = section.find("adapters");
  // A raid section without adapters gives an empty list. The 255-entry limit applies only when the
  // list is present.
  if (it == section.end()) return adapters;
  const std::string list = "raid.adapters";
  hw::RequireArray(*it, list);
  if (it->size() > 255) throw hw::FieldError(list, "at most 255 entries");
  for (std::size_t i = 0; i < it->size(); ++i) {
    std::string path = hw::Index(list, i);
    const json& entry = hw::RequireObject((*it)[i], path);
    hw::OnlyFields(entry, path, {"card", "firmware", "driver"});
    HardwareRaidAdapter a;
    a.card = static_cast<DWORD>(hw::Unsigned(entry, path, "card", true, 0, 0xFFFFFFFF));
    a.firmware = AdapterText(entry, path, "firmware", 121);
    a.driver = AdapterText(entry, path, "driver", 79);
    adapters.push_back(a);
  }
  return adapters;
}

// Every section is optional, and the root's other keys are not checked here, so sections that
// other parsers read (such as memory or physicalDisks) pass through this one.
HardwareDescription Parse(const json& root) {
  HardwareDescription d;
  if (auto it = root.find("platform"); it != root.end()) d.platform = ParsePlatform(*it);
  if (auto it = root.find("volumes"); it != root.end()) d.volumes = ParseVolumes(*it);
  if (auto it = root.find("drives"); it != root.end()) d.drives = ParseDrives(*it);
  if (auto it = root.find("boards"); it != root.end()) d.boards = ParseBoards(*it);
  if (auto it = root.find("hal"); it != root.end()) d.hal = ParseHal(*it);
  if (auto it = root.find("raid"); it != root.end()) d.raidAdapters = ParseRaid(*it);
  if (auto it = root.find("dosDevices"); it != root.end()) d.dosDevices = ParseDosDevices(*it);
  if (auto it = root.find("unmountedDrives"); it != root.end())
    d.unmountedDrives = ParseUnmountedDrives(*it);
  // This check comes last because it needs both the drives and the unmountedDrives, which are
  // parsed in the two steps before it.
  RequireDistinctVolumes(d);
  return d;
}

}  // namespace

const std::vector<std::string>& HardwareLayerEntries() {
  // The list is built once, on first call, and the same vector is returned on every later call.
  static const std::vector<std::string> entries = {
      "VUzor_cfgPlatformGetInfo", "VUzor_cfgPlatformGetVolConfig", "VUzor_cfgDetect",
      "VUzor_cfgGetBoardInfo"};
  return entries;
}

bool ParseHardwareDescription(const std::string& jsonText, HardwareDescription* out,
                              std::string* error) {
  try {
    *out = Parse(hw::ParseHardwareJson(jsonText));
    return true;
  } catch (const hw::FieldError& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool LoadHardwareDescription(HardwareDescription* out, std::string* error) {
  try {
    *out = Parse(hw::LoadHardwareJson());
    return true;
  } catch (const hw::FieldError& e) {
    if (error) *error = e.what();
    return false;
  } catch (const MachineError& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace win
