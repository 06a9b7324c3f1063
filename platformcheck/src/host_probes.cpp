/*
 * Reads the host facts that the hardware checks compare. Memory comes from GlobalMemoryStatusEx.
 * Processor count and speeds come from the CentralProcessor registry key, and the BIOS text comes
 * through GetRegistryValue. Disk size comes from the drive geometry IOCTL. Return conventions
 * differ: GetMemoryInfo answers a Windows error, the processor and BIOS probes answer precheck
 * codes, and GetPhysicalDiskSize answers 1 or 0. Every registry key or device opened here is
 * closed before the function returns, on success and on failure alike.
 */
#include "host_probes.h"

#include <algorithm>
#include <limits>
#include <string>

#include "precheck_log.h"
#include "registry_reader.h"
#include "vettora/codes.h"
#include "win/format.h"
#include "win/hardware_probes.h"
#include "win/last_error.h"
#include "win/registry.h"

namespace vettora {

namespace {

constexpr const char16_t* kCentralProcessorKey = u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor";
constexpr const char16_t* kSystemKey = u"HARDWARE\\DESCRIPTION\\System";

// Clamps instead of truncating: 6 GiB reads as 0xFFFFFFFF rather than 2 GiB.
std::uint32_t Saturate32(win::ULONGLONG bytes) {
  return static_cast<std::uint32_t>(
      std::min<win::ULONGLONG>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

// Reads "~MHz" of processor `index`: 0, 10008 or 10010.
std::int32_t ReadProcessorSpeed(std::uint32_t index, std::uint32_t* mhz) {
  // Index 1 gives "HARDWARE\DESCRIPTION\System\CentralProcessor\1".
  std::u16string path = win::FormatW(u"%s\\%d", kCentralProcessorKey, static_cast<int>(index));
  win::HKEY key = nullptr;
  win::LONG error =
      win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_QUERY_VALUE, &key);
  if (error != win::ERROR_SUCCESS) {
    Log(kLogError, u"PreCheck failed to open registry key \"%s\" due to WinNT error code %u.",
        path.c_str(), static_cast<unsigned>(error));
    return PRECHECK_CPU_KEY_OPEN_FAILED;
  }
  win::DWORD value = 0;
  win::DWORD type = 0;
  // Size is in and out: the buffer holds one DWORD.
  win::DWORD size = sizeof value;
  error = win::RegQueryValueExW(key, u"~MHz", nullptr, &type,
                                reinterpret_cast<win::BYTE*>(&value), &size);
  // Closed before the result is checked, so both paths release the key.
  win::RegCloseKey(key);
  if (error != win::ERROR_SUCCESS) {
    Log(kLogError,
        u"PreCheck failed to get the value QMcw_cVALUE_CPUSPEEDMH from registry key \"%s\" due "
        u"to WinNT error code %u.",
        path.c_str(), static_cast<unsigned>(error));
    return PRECHECK_CPU_SPEED_UNREADABLE;
  }
  *mhz = value;
  return PRECHECK_SUCCESS;
}

}  // namespace

std::int32_t GetMemoryInfo(std::uint32_t* total, std::uint32_t* available) {
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!win::GlobalMemoryStatusEx(&status)) {
    win::DWORD error = win::GetLastError();
    // GetLastError can be 0 after a failure; -1 keeps the answer nonzero so the caller still sees
    // an error.
    return error != 0 ? static_cast<std::int32_t>(error) : -1;
  }
  *total = Saturate32(status.ullTotalPhys);
  *available = Saturate32(status.ullAvailPhys);
  return 0;
}

std::int32_t GetCPUInfo(CpuInfo* info) {
  *info = CpuInfo{};
  win::HKEY key = nullptr;
  win::LONG error =
      win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCentralProcessorKey, 0, win::KEY_READ, &key);
  if (error != win::ERROR_SUCCESS) {
    Log(kLogError,
        u"PreCheck failed to open registry key QMcw_cKEY_CENTRALPROCESSOR due to WinNT error "
        u"code %u.",
        static_cast<unsigned>(error));
    return PRECHECK_CPU_KEY_OPEN_FAILED;
  }
  win::DWORD subKeys = 0;
  // The number of subkeys is taken as the processor count.
  error = win::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
  win::RegCloseKey(key);
  if (error != win::ERROR_SUCCESS) {
    Log(kLogError,
        u"PreCheck failed to query info key from registry key \"%s\" due to WinNT error code %u.",
        kCentralProcessorKey, static_cast<unsigned>(error));
    return PRECHECK_CPU_KEY_QUERY_FAILED;
  }
  info->count = subKeys;
  // Every processor is read (and can fail the probe); two speeds are kept.
  for (std::uint32_t i = 0; i < subKeys; ++i) {
    std::uint32_t mhz = 0;
    if (std::int32_t rc = ReadProcessorSpeed(i, &mhz); rc != PRECHECK_SUCCESS) return rc;
    // Speeds of processors 2 and up are read only to check they can be read; then they are
    // dropped.
    if (i < 2) info->speedMhz[i] = mhz;
  }
  win::ProcessorInfo system{};
  // Type and revision are optional: if this query fails they stay 0 and the probe still succeeds.
  if (win::GetProcessorInfo(&system)) {
    info->type = system.processorType;
    info->revision = system.processorRevision;
  }
  return PRECHECK_SUCCESS;
}

std::int32_t GetSystemBIOSInfo(BiosInfo* info) {
  win::DWORD type = 0;
  win::DWORD size = BiosInfo::kCapacity;
  win::LONG error = 0;
  if (GetRegistryValue(kSystemKey, u"SystemBiosVersion", &type, info->data, &size, &error) !=
      PRECHECK_SUCCESS) {
    Log(kLogError,
        u"PreCheck failed to get the value  of the system BIOS version from the key \"%s\" due "
        u"to WinNT error code %u.",
        kSystemKey, static_cast<unsigned>(error));
    return PRECHECK_BIOS_VERSION_UNREADABLE;
  }
  // Clamped so that length never exceeds the buffer, even if the reported size is larger.
  info->length = std::min(size, BiosInfo::kCapacity);
  info->type = type;
  return PRECHECK_SUCCESS;
}

int GetPhysicalDiskSize(const char16_t* driveDigit, std::uint32_t* sizeMB) {
  std::u16string path = std::u16string(u"\\\\.\\PhysicalDrive") + driveDigit;
  win::DISK_GEOMETRY geometry{};
  bool read = false;
  win::HDEVICE device = win::CreateDeviceW(path.c_str(), 0,
                                           win::DEVICE_SHARE_READ | win::DEVICE_SHARE_WRITE,
                                           win::DEVICE_OPEN_EXISTING);
  // Captured right after the open, so an open failure reports its own error; after the IOCTL it is
  // replaced.
  win::DWORD error = win::GetLastError();
  if (device != nullptr) {
    win::DWORD returned = 0;
    read = win::DeviceIoControl(device, win::IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0,
                                &geometry, sizeof geometry, &returned) != 0;
    error = win::GetLastError();
    win::CloseDevice(device);
  }
  if (!read) {
    Log(kLogError, u"PreCheck failed to get the drive geometry due to WinNT error code %u.",
        static_cast<unsigned>(error));
    return 0;
  }
  // Unsigned 64-bit arithmetic: a nonsensical geometry wraps instead of
  // overflowing a signed product.
  std::uint64_t bytes = static_cast<std::uint64_t>(geometry.Cylinders) *
                        geometry.TracksPerCylinder * geometry.SectorsPerTrack *
                        geometry.BytesPerSector;
  *sizeMB = static_cast<std::uint32_t>(bytes / 1024 / 1024);
  // Truncating division: 1024 cylinders × 255 tracks × 63 sectors × 512 bytes is 8,422,686,720
  // bytes, which gives 8032 MB.
  return 1;
}

}  // namespace vettora
