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

// Devices: the disks "\\.\PhysicalDrive<n>" and the volumes "\\.\X:" (the
// logical drives of drives.h but the remote ones).
struct DeviceObject;
using HDEVICE = DeviceObject*;

enum : DWORD {
  DEVICE_SHARE_READ = 0x1,
  DEVICE_SHARE_WRITE = 0x2,
  DEVICE_OPEN_EXISTING = 3,
  IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x00070000,
  IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS = 0x00560000,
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

// Where a volume lies: one extent on each of its disks ("disks" of its
// drive entry, in that order), its size shared out among them, each
// starting after the extents of the volumes described before it on that
// disk (the first at 32256, the end of the first track).
struct DISK_EXTENT {
  DWORD DiskNumber;
  LONGLONG StartingOffset;
  LONGLONG ExtentLength;
};
static_assert(sizeof(DISK_EXTENT) == 24);
static_assert(offsetof(DISK_EXTENT, StartingOffset) == 8);
static_assert(offsetof(DISK_EXTENT, ExtentLength) == 16);

// Room for one extent; a volume on several disks needs a larger answer.
struct VOLUME_DISK_EXTENTS {
  DWORD NumberOfDiskExtents;
  DISK_EXTENT Extents[1];
};
static_assert(sizeof(VOLUME_DISK_EXTENTS) == 32);
static_assert(offsetof(VOLUME_DISK_EXTENTS, Extents) == 8);

// Opens a device as CreateFile does with OPEN_EXISTING; null with the last
// error set (ERROR_FILE_NOT_FOUND: no such disk; ERROR_INVALID_PARAMETER:
// any other disposition).
HDEVICE CreateDeviceW(const char16_t* path, DWORD desiredAccess, DWORD shareMode,
                      DWORD creationDisposition);
// Disks answer IOCTL_DISK_GET_DRIVE_GEOMETRY (ERROR_INSUFFICIENT_BUFFER
// below 24 bytes). Volumes answer IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: below
// 32 bytes ERROR_INSUFFICIENT_BUFFER; when the extents do not all fit, the
// count and the extents that fit are written and the call fails with
// ERROR_MORE_DATA; a volume whose entry names no disks (CD-ROM drives, RAM
// disks, drives only the machine's folders make) answers
// ERROR_INVALID_FUNCTION. Any other request: ERROR_INVALID_FUNCTION. Fault
// hook operation: "DeviceIoControl".
BOOL DeviceIoControl(HDEVICE device, DWORD ioControlCode, const void* inBuffer, DWORD inSize,
                     void* outBuffer, DWORD outSize, DWORD* bytesReturned);
BOOL CloseDevice(HDEVICE device);

// Checks the sections above in a hardware description text: "" when they are
// well formed (or absent), else the path of the first bad field and why.
std::string DescribeProbeSections(const std::string& hardwareJson);

}  // namespace win
