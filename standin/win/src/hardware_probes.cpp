// Memory, processor and disk-geometry probes over the machine's hardware.json.
// The description is read at every call, so a test that rewrites it sees the
// new values at once.
#include "win/hardware_probes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "drive_letters.h"
#include "hardware_json.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"

namespace win {

// One handle type serves both physical disks and volumes. The volume flag decides which of the two
// control codes a handle answers; the other is refused with ERROR_INVALID_FUNCTION.
struct DeviceObject {
  DISK_GEOMETRY geometry{};
  DWORD geometryError = 0;
  bool volume = false;
  std::vector<DISK_EXTENT> extents;  // a volume's; none: it names no disks
};

namespace {

using hw::json;

// A physicalDisks entry, kept until CreateDeviceW copies its geometry and error into a
// DeviceObject.
struct DiskDescription {
  DWORD number = 0;
  DISK_GEOMETRY geometry{};
  DWORD geometryError = 0;
};

// Each section is absent, or empty for disks, when hardware.json lacks it. Callers tell "not
// described" apart from "malformed" this way.
struct ProbeSections {
  std::optional<MEMORYSTATUSEX> memory;
  std::optional<ProcessorInfo> processors;
  std::vector<DiskDescription> disks;
};

constexpr ULONGLONG kDwordMax = 0xFFFFFFFFull;

std::optional<MEMORYSTATUSEX> ParseMemory(const json& doc) {
  if (!doc.contains("memory")) return std::nullopt;
  // doc is const, so operator[] would not insert a missing key. The contains test above ensures
  // the key exists.
  const json& section = hw::RequireObject(doc["memory"], "memory");
  hw::OnlyFields(section, "memory", {"totalPhysical", "availablePhysical"});
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  status.ullTotalPhys = hw::Unsigned(section, "memory", "totalPhysical", true);
  status.ullAvailPhys = hw::Unsigned(section, "memory", "availablePhysical", true);
  if (status.ullAvailPhys > status.ullTotalPhys)
    throw hw::FieldError("memory.availablePhysical", "larger than totalPhysical");
  // The load is the used share in whole percent, with integer division: total 3 and available 1
  // give 1 * 100 / 3 = 33, so the load is 67. A zero total would divide by zero and so reports 0.
  status.dwMemoryLoad =
      status.ullTotalPhys == 0
          ? 0
          : static_cast<DWORD>(100 - (status.ullAvailPhys * 100 / status.ullTotalPhys));
  // The page-file figures copy the physical ones, and the virtual figures are a fixed constant
  // independent of the description.
  status.ullTotalPageFile = status.ullTotalPhys;
  status.ullAvailPageFile = status.ullAvailPhys;
  status.ullTotalVirtual = 0x7FFE0000ull;
  status.ullAvailVirtual = 0x7FFE0000ull;
  return status;
}

std::optional<ProcessorInfo> ParseProcessors(const json& doc) {
  if (!doc.contains("processors")) return std::nullopt;
  const json& section = hw::RequireObject(doc["processors"], "processors");
  hw::OnlyFields(section, "processors", {"count", "type", "revision"});
  ProcessorInfo info{};
  info.numberOfProcessors =
      static_cast<DWORD>(hw::Unsigned(section, "processors", "count", true, 0, 64));
  info.processorType =
      static_cast<DWORD>(hw::Unsigned(section, "processors", "type", false, 586, kDwordMax));
  info.processorRevision =
      static_cast<WORD>(hw::Unsigned(section, "processors", "revision", false, 0, 0xFFFF));
  return info;
}

std::vector<DiskDescription> ParseDisks(const json& doc) {
  std::vector<DiskDescription> disks;
  if (!doc.contains("physicalDisks")) return disks;
  const json& section = hw::RequireArray(doc["physicalDisks"], "physicalDisks");
  for (std::size_t i = 0; i < section.size(); ++i) {
    const std::string path = hw::Index("physicalDisks", i);
    const json& disk = hw::RequireObject(section[i], path);
    hw::OnlyFields(disk, path,
                   {"number", "cylinders", "mediaType", "tracksPerCylinder", "sectorsPerTrack",
                    "bytesPerSector", "geometryError"});
    DiskDescription d;
    // The limit of 99 matches PhysicalDriveNumber, which accepts at most two digits, so every
    // described disk can be opened by path.
    d.number = static_cast<DWORD>(hw::Unsigned(disk, path, "number", true, 0, 99));
    // Cylinders is a signed LONGLONG, so the maximum is INT64_MAX to keep the cast lossless.
    d.geometry.Cylinders = static_cast<LONGLONG>(hw::Unsigned(
        disk, path, "cylinders", true, 0, static_cast<ULONGLONG>(INT64_MAX)));
    d.geometry.MediaType = static_cast<DWORD>(hw::Unsigned(disk, path, "mediaType", false, 12, kDwordMax));
    d.geometry.TracksPerCylinder =
        static_cast<DWORD>(hw::Unsigned(disk, path, "tracksPerCylinder", true, 0, kDwordMax));
    d.geometry.SectorsPerTrack =
        static_cast<DWORD>(hw::Unsigned(disk, path, "sectorsPerTrack", true, 0, kDwordMax));
    d.geometry.BytesPerSector =
        static_cast<DWORD>(hw::Unsigned(disk, path, "bytesPerSector", true, 0, kDwordMax));
    d.geometryError =
        static_cast<DWORD>(hw::Unsigned(disk, path, "geometryError", false, 0, kDwordMax));
    // The duplicate check runs after the entry is fully parsed, so a field error in the repeated
    // entry is reported first.
    for (const DiskDescription& other : disks)
      if (other.number == d.number) throw hw::FieldError(hw::Member(path, "number"), "disk given twice");
    disks.push_back(d);
  }
  return disks;
}

ProbeSections ParseSections(const json& doc) {
  // Elements of a braced initializer are evaluated left to right, so a memory error is reported
  // before a processors error, and that before a disks error.
  return ProbeSections{ParseMemory(doc), ParseProcessors(doc), ParseDisks(doc)};
}

// The machine's description; a machine without hardware.json describes
// nothing. A malformed description sets ERROR_INVALID_DATA.
std::optional<ProbeSections> LoadSections() {
  try {
    // A missing file gives an empty object, so every section comes back absent rather than the
    // whole load failing. Exceptions other than FieldError are not caught here.
    return ParseSections(hw::LoadHardwareJson());
  } catch (const hw::FieldError&) {
    SetLastError(ERROR_INVALID_DATA);
    return std::nullopt;
  }
}

// "\\.\PhysicalDrive<n>" (either slash, any case) → n.
std::optional<DWORD> PhysicalDriveNumber(const char16_t* path) {
  if (path == nullptr) return std::nullopt;
  std::u16string p(path);
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  const std::u16string prefix = u"\\\\.\\physicaldrive";
  // The path must be the 17-character prefix plus one or two characters, so "\\.\PhysicalDrive100"
  // is refused. "//./PHYSICALDRIVE07" normalises and yields 7.
  if (p.size() <= prefix.size() || p.size() > prefix.size() + 2) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = p[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return std::nullopt;
  }
  DWORD n = 0;
  for (std::size_t i = prefix.size(); i < p.size(); ++i) {
    // Any non-digit after the prefix rejects the whole path. Two digits cannot overflow the DWORD.
    if (p[i] < u'0' || p[i] > u'9') return std::nullopt;
    n = n * 10 + static_cast<DWORD>(p[i] - u'0');
  }
  return n;
}

// "\\.\X:" (either slash, any case) -> 'X'.
char VolumeLetter(const char16_t* path) {
  // A result of 0 means "not a volume path", and CreateDeviceW relies on it to try the
  // physical-drive form next.
  if (path == nullptr) return 0;
  std::u16string p(path);
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  // Six characters are exactly the "\\.\" prefix plus a two-character "X:". What that remainder
  // gives is left to detail::RootLetter.
  if (p.size() != 6 || p.compare(0, 4, u"\\\\.\\") != 0) return 0;
  return detail::RootLetter(p.c_str() + 4);
}

// The first extent placed on any disk starts at this byte offset; later extents on the same disk
// follow it with no gap.
constexpr LONGLONG kFirstExtentOffset = 32256;

// The extents of the volume at `letter`, laid out over the described
// volumes in letter order.
std::vector<DISK_EXTENT> ExtentsOf(char letter, const HardwareDescription& description) {
  // Offsets are carried per disk across all drives in letter order, so the target drive's extents
  // sit after those of every earlier letter that shares its disks.
  std::map<DWORD, LONGLONG> nextOffset;
  for (const auto& [at, drive] : description.drives) {
    std::vector<DISK_EXTENT> extents;
    const auto n = static_cast<ULONGLONG>(drive.disks.size());
    for (std::size_t i = 0; i < drive.disks.size(); ++i) {
      // The size is split evenly, and the last disk takes the remainder: totalBytes 10 over disks
      // {0, 1, 2} gives 3, 3 and 4. A drive naming no disks yields no extents.
      ULONGLONG share = drive.totalBytes / n + (i + 1 == n ? drive.totalBytes % n : 0);
      // A disk's first use starts at kFirstExtentOffset. Each share then pushes that disk's next
      // offset forward, so a later drive on disk 0 begins at 32256 plus the earlier share.
      LONGLONG& offset = nextOffset.try_emplace(drive.disks[i], kFirstExtentOffset).first->second;
      extents.push_back({drive.disks[i], offset, static_cast<LONGLONG>(share)});
      offset += static_cast<LONGLONG>(share);
    }
    if (at == letter) return extents;
  }
  return {};
}

HDEVICE OpenVolume(char letter) {
  std::vector<detail::LogicalDrive> drives;
  HardwareDescription description;
  if (!detail::LogicalDrives(&drives, &description)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const detail::LogicalDrive* drive = detail::DriveAt(drives, letter);
  // Remote drives have no device to open and report ERROR_FILE_NOT_FOUND, like a letter that is
  // not described at all.
  if (drive == nullptr || drive->type == DRIVE_REMOTE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The caller owns the new object until CloseDevice deletes it. Its extents are fixed when it is
  // opened and do not follow later edits to hardware.json.
  auto* device = new DeviceObject;
  device->volume = true;
  device->extents = ExtentsOf(letter, description);
  SetLastError(ERROR_SUCCESS);
  return device;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

BOOL AnswerGeometry(const DeviceObject& device, void* outBuffer, DWORD outSize, DWORD* bytesReturned) {
  if (device.volume) return Fail(ERROR_INVALID_FUNCTION);
  // A described geometry error is returned before the buffer is checked, so it wins even when no
  // buffer is passed.
  if (device.geometryError != 0) return Fail(device.geometryError);
  if (outBuffer == nullptr || outSize < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  *static_cast<DISK_GEOMETRY*>(outBuffer) = device.geometry;
  if (bytesReturned != nullptr) *bytesReturned = sizeof(DISK_GEOMETRY);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL AnswerExtents(const DeviceObject& device, void* outBuffer, DWORD outSize, DWORD* bytesReturned) {
  // A volume whose drive names no disks has no extents and is refused, just like a physical-disk
  // handle.
  if (!device.volume || device.extents.empty()) return Fail(ERROR_INVALID_FUNCTION);
  if (outBuffer == nullptr || outSize < sizeof(VOLUME_DISK_EXTENTS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  constexpr std::size_t kHead = offsetof(VOLUME_DISK_EXTENTS, Extents);
  // room counts the whole extents that fit after the header. The earlier size check guarantees at
  // least one fits, so outSize - kHead cannot underflow.
  std::size_t room = (outSize - kHead) / sizeof(DISK_EXTENT);
  std::size_t written = std::min(room, device.extents.size());
  auto* bytes = static_cast<unsigned char*>(outBuffer);
  // The count written is always the full number of extents, even when fewer are copied. With 3
  // extents and room for 1, the caller reads 3, gets one extent and ERROR_MORE_DATA, and can size
  // a larger buffer.
  DWORD count = static_cast<DWORD>(device.extents.size());
  std::memcpy(bytes, &count, sizeof count);
  std::memcpy(bytes + kHead, device.extents.data(), written * sizeof(DISK_EXTENT));
  if (bytesReturned != nullptr) *bytesReturned = static_cast<DWORD>(kHead + written * sizeof(DISK_EXTENT));
  // On ERROR_MORE_DATA the buffer and bytesReturned still hold the partial result written above.
  if (written < device.extents.size()) return Fail(ERROR_MORE_DATA);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  // The caller must set dwLength to the structure size before the call, as with the Windows
  // function of this name.
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An injected fault is checked before hardware.json is read, so it applies even when the file is
  // missing or malformed.
  if (auto code = fault::Check("GlobalMemoryStatusEx")) {
    SetLastError(*code);
    return FALSE;
  }
  std::optional<ProbeSections> sections = LoadSections();
  // LoadSections has already set ERROR_INVALID_DATA for a malformed description.
  if (!sections) return FALSE;
  if (!sections->memory) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  *status = *sections->memory;
  return TRUE;
}

BOOL GetProcessorInfo(ProcessorInfo* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<ProbeSections> sections = LoadSections();
  if (!sections) return FALSE;
  // A description without a processors section reports ERROR_FILE_NOT_FOUND, the same code
  // GlobalMemoryStatusEx uses for a missing memory section.
  if (!sections->processors) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  *info = *sections->processors;
  return TRUE;
}

HDEVICE CreateDeviceW(const char16_t* path, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                      DWORD creationDisposition) {
  // Only opening an existing device is supported. Access and share modes are accepted and ignored.
  if (creationDisposition != DEVICE_OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The volume form is tried first. For either form, the fault check runs only after the path has
  // been recognised, so an unrecognised path always reports ERROR_FILE_NOT_FOUND.
  if (char letter = VolumeLetter(path)) {
    if (auto code = fault::Check("CreateDevice")) {
      SetLastError(*code);
      return nullptr;
    }
    return OpenVolume(letter);
  }
  std::optional<DWORD> number = PhysicalDriveNumber(path);
  if (!number) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (auto code = fault::Check("CreateDevice")) {
    SetLastError(*code);
    return nullptr;
  }
  std::optional<ProbeSections> sections = LoadSections();
  if (!sections) return nullptr;
  // The disk number from the path must match a described physicalDisks entry. The handle copies
  // its geometry and geometry error at open time.
  for (const DiskDescription& disk : sections->disks) {
    if (disk.number == *number) {
      SetLastError(ERROR_SUCCESS);
      auto* device = new DeviceObject;
      device->geometry = disk.geometry;
      device->geometryError = disk.geometryError;
      return device;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

BOOL DeviceIoControl(HDEVICE device, DWORD ioControlCode, const void* /*inBuffer*/,
                     DWORD /*inSize*/, void* outBuffer, DWORD outSize, DWORD* bytesReturned) {
  if (device == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The count is cleared first, so every failure below reports zero bytes returned.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  // Unsupported codes are refused before the fault check, so an injected fault only affects the
  // two codes handled here.
  if (ioControlCode != IOCTL_DISK_GET_DRIVE_GEOMETRY &&
      ioControlCode != IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS)
    return Fail(ERROR_INVALID_FUNCTION);
  if (auto code = fault::Check("DeviceIoControl")) return Fail(*code);
  return ioControlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY
             ? AnswerGeometry(*device, outBuffer, outSize, bytesReturned)
             : AnswerExtents(*device, outBuffer, outSize, bytesReturned);
}

BOOL CloseDevice(HDEVICE device) {
  if (device == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The handle comes from new in OpenVolume or CreateDeviceW and is invalid after this call.
  delete device;
  return TRUE;
}

std::string DescribeProbeSections(const std::string& hardwareJson) {
  // Only the memory, processors and physicalDisks sections are checked here. An empty result means
  // they are valid.
  try {
    ParseSections(hw::ParseHardwareJson(hardwareJson));
    return "";
  } catch (const hw::FieldError& e) {
    return e.what();
  }
}

}  // namespace win
