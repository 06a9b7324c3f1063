// The product's hardware layer (vuzor.dll, here libvuzor.so): the six
// entries the system calls and the records they fill. All entries use the
// plain C convention; an answer of 0 is success. Callers load the library
// by name and bind the entries with the *Proc types below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sv_export.h"

using VUZOR_HANDLE = void*;

// Answers of the layer besides 0.
enum : std::int32_t {
  VUZOR_E_BAD_HANDLE = 34801,   // not a handle of VUzor_cfgAcquireInterface
  VUZOR_E_NO_DATA = 34802,      // the machine does not describe this
  VUZOR_E_MORE_DATA = 34803,    // board count given (no list, or list too short)
  VUZOR_E_DESCRIPTION = 34804,  // the hardware description is malformed
};

// Platform information: at most 688 bytes.
struct VUZOR_PLATFORM_INFO {
  std::uint32_t dwSize;              // 0: sizeof the record
  std::uint32_t dwPlatformFamily;    // 4: 1 or 2
  std::uint32_t dwPlatformVersion;   // 8
  std::uint32_t dwPlatformType;      // 12: model number (2618, 5317, ...)
  char16_t szDescription[64];        // 16
  std::uint8_t reserved1[532];       // 144
  std::uint32_t dwCacheOption;       // 676: the engine's cache option
  std::uint32_t reserved2[2];        // 680
};
static_assert(offsetof(VUZOR_PLATFORM_INFO, dwPlatformFamily) == 4);
static_assert(offsetof(VUZOR_PLATFORM_INFO, dwPlatformType) == 12);
static_assert(offsetof(VUZOR_PLATFORM_INFO, szDescription) == 16);
static_assert(offsetof(VUZOR_PLATFORM_INFO, dwCacheOption) == 676);
static_assert(sizeof(VUZOR_PLATFORM_INFO) == 688);

// One KORD volume of the volume table: 96 bytes.
struct VUZOR_VOLUME_ENTRY {
  std::uint16_t wVolumeNumber;  // 0
  std::uint16_t wFlags;         // 2
  std::uint32_t dwSizeMB;       // 4
  char16_t szLabel[40];         // 8
  std::uint32_t reserved[2];    // 88
};
static_assert(offsetof(VUZOR_VOLUME_ENTRY, dwSizeMB) == 4);
static_assert(offsetof(VUZOR_VOLUME_ENTRY, szLabel) == 8);
static_assert(sizeof(VUZOR_VOLUME_ENTRY) == 96);

constexpr std::size_t VUZOR_MAX_VOLUMES = 15;

// The volume table: 1448 bytes, zeroed by the caller.
struct VUZOR_VOLUME_TABLE {
  std::uint32_t dwSize;                           // 0
  std::uint32_t dwCount;                          // 4
  VUZOR_VOLUME_ENTRY entries[VUZOR_MAX_VOLUMES];  // 8
};
static_assert(offsetof(VUZOR_VOLUME_TABLE, dwCount) == 4);
static_assert(offsetof(VUZOR_VOLUME_TABLE, entries) == 8);
static_assert(sizeof(VUZOR_VOLUME_TABLE) == 1448);

// One board of the board list: 108 bytes.
struct VUZOR_BOARD_INFO {
  std::uint32_t dwBoardNumber;       // 0
  std::uint32_t dwBoardId;           // 4
  std::uint32_t dwSerialNumber;      // 8
  std::uint32_t dwBusNumber;         // 12
  std::uint32_t bBusTypePCI;         // 16: 1 PCI, 0 ISA
  std::uint32_t dwReserved;          // 20
  std::uint16_t usSlot;              // 24: PCI slot
  std::uint16_t wReserved;           // 26
  std::uint32_t dwIrq;               // 28
  std::uint32_t dwIoBase;            // 32
  std::uint32_t dwMemBase;           // 36
  char16_t szBoardDescription[32];   // 40
  std::uint32_t tBoardFamily;        // 104
};
static_assert(offsetof(VUZOR_BOARD_INFO, bBusTypePCI) == 16);
static_assert(offsetof(VUZOR_BOARD_INFO, usSlot) == 24);
static_assert(offsetof(VUZOR_BOARD_INFO, szBoardDescription) == 40);
static_assert(offsetof(VUZOR_BOARD_INFO, tBoardFamily) == 104);
static_assert(sizeof(VUZOR_BOARD_INFO) == 108);

// (0, 0) -> a handle; a null handle is a failure.
SV_API VUZOR_HANDLE VUzor_cfgAcquireInterface(std::uint32_t reserved1, std::uint32_t reserved2);
SV_API void VUzor_cfgReleaseInterface(VUZOR_HANDLE handle);
SV_API std::int32_t VUzor_cfgPlatformGetInfo(VUZOR_HANDLE handle, VUZOR_PLATFORM_INFO* info);
SV_API std::int32_t VUzor_cfgPlatformGetVolConfig(VUZOR_HANDLE handle, std::uint32_t reserved,
                                                  VUZOR_VOLUME_TABLE* table);
// (handle, 7, 0, 0, 0): detects the boards.
SV_API std::int32_t VUzor_cfgDetect(VUZOR_HANDLE handle, std::uint32_t what, std::uint32_t arg1,
                                    std::uint32_t arg2, std::uint32_t arg3);
// A null list sets *count and answers VUZOR_E_MORE_DATA when boards exist
// (0 when there are none); a list of *count records is filled (0), or, when
// it is too short, *count is set to the need (VUZOR_E_MORE_DATA).
SV_API std::int32_t VUzor_cfgGetBoardInfo(VUZOR_HANDLE handle, std::uint32_t reserved,
                                          VUZOR_BOARD_INFO* boards, std::uint32_t* count);

using VUzor_cfgAcquireInterfaceProc = VUZOR_HANDLE (*)(std::uint32_t, std::uint32_t);
using VUzor_cfgReleaseInterfaceProc = void (*)(VUZOR_HANDLE);
using VUzor_cfgPlatformGetInfoProc = std::int32_t (*)(VUZOR_HANDLE, VUZOR_PLATFORM_INFO*);
using VUzor_cfgPlatformGetVolConfigProc = std::int32_t (*)(VUZOR_HANDLE, std::uint32_t,
                                                           VUZOR_VOLUME_TABLE*);
using VUzor_cfgDetectProc = std::int32_t (*)(VUZOR_HANDLE, std::uint32_t, std::uint32_t,
                                             std::uint32_t, std::uint32_t);
using VUzor_cfgGetBoardInfoProc = std::int32_t (*)(VUZOR_HANDLE, std::uint32_t, VUZOR_BOARD_INFO*,
                                                   std::uint32_t*);
