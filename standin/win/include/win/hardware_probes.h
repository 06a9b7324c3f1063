// Memory status, processor information and physical-disk geometry of the
// simulated server, answered from the machine's hardware.json (never from
// the Linux host). Values that Windows keeps in the registry (processor
// speeds under HARDWARE\DESCRIPTION\System\CentralProcessor\N "~MHz", the
// BIOS text "SystemBiosVersion") stay in the machine's registry.
//
// The sections of hardware.json read here (others are ignored):
//
//   "memory": {
//     "totalPhysical": 536870912,      bytes, unsigned 64-bit
//     "availablePhysical": 268435456   bytes, unsigned 64-bit, <= total
//   },
//   "processors": {
//     "count": 2,                      processors the system reports
//     "type": 586,                     processor type (optional, default 586)
//     "revision": 2817                 processor revision (optional, default 0)
//   },
//   "physicalDisks": [                 "\\.\PhysicalDrive<number>"
//     { "number": 0, "cylinders": 2213, "mediaType": 12,
//       "tracksPerCylinder": 255, "sectorsPerTrack": 63, "bytesPerSector": 512,
//       "geometryError": 21 }          optional: the geometry request fails
//   ]                                  with this Windows error code
//
// A section that is missing makes its call fail with ERROR_FILE_NOT_FOUND
// (no memory description, no such disk); a malformed section fails with
// ERROR_INVALID_DATA and DescribeProbeSections names the field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "win/types.h"

namespace win {

using LONGLONG = std::int64_t;

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);
static_assert(offsetof(MEMORYSTATUSEX, ullTotalPhys) == 8);
static_assert(offsetof(MEMORYSTATUSEX, ullAvailPhys) == 16);

// dwLength must be sizeof(MEMORYSTATUSEX) (else ERROR_INVALID_PARAMETER).
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// The processor fields of the system information.
struct ProcessorInfo {
  DWORD numberOfProcessors;
  DWORD processorType;
  WORD processorRevision;
};
// FALSE with the last error set when the machine describes no processors.
BOOL GetProcessorInfo(ProcessorInfo* info);

// Devices: only "\\.\PhysicalDrive<n>" opens here.
struct DeviceObject;
using HDEVICE = DeviceObject*;

enum : DWORD {
  DEVICE_SHARE_READ = 0x1,
  DEVICE_SHARE_WRITE = 0x2,
  DEVICE_OPEN_EXISTING = 3,
  IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x00070000,
};

struct DISK_GEOMETRY {
  LONGLONG Cylinders;
  DWORD MediaType;
  DWORD TracksPerCylinder;
  DWORD SectorsPerTrack;
  DWORD BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8);
static_assert(offsetof(DISK_GEOMETRY, TracksPerCylinder) == 12);
static_assert(offsetof(DISK_GEOMETRY, SectorsPerTrack) == 16);
static_assert(offsetof(DISK_GEOMETRY, BytesPerSector) == 20);

// Opens a device as CreateFile does with OPEN_EXISTING; null with the last
// error set (ERROR_FILE_NOT_FOUND: no such disk; ERROR_INVALID_PARAMETER:
// any other disposition).
HDEVICE CreateDeviceW(const char16_t* path, DWORD desiredAccess, DWORD shareMode,
                      DWORD creationDisposition);
// The one request disks answer here is IOCTL_DISK_GET_DRIVE_GEOMETRY
// (ERROR_INSUFFICIENT_BUFFER below 24 bytes, ERROR_INVALID_FUNCTION for any
// other code). Fault hook operation: "DeviceIoControl".
BOOL DeviceIoControl(HDEVICE device, DWORD ioControlCode, const void* inBuffer, DWORD inSize,
                     void* outBuffer, DWORD outSize, DWORD* bytesReturned);
BOOL CloseDevice(HDEVICE device);

// Checks the sections above in a hardware description text: "" when they are
// well formed (or absent), else the path of the first bad field and why.
std::string DescribeProbeSections(const std::string& hardwareJson);

}  // namespace win
