// The small exports of vettora around the platform check: the configured
// database size, memory sufficiency, the computer-name status of the
// database engine's names and their resynchronisation, and the image-CD
// identification file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sv_export.h"

// Filled by IsSufficientMemory for the wizard's memory step.
struct MemoryRequirement {
  std::uint32_t requiredMB;   // always 80
  std::uint32_t availableMB;  // available page-file memory, MB, rounded down
};
static_assert(offsetof(MemoryRequirement, requiredMB) == 0);
static_assert(offsetof(MemoryRequirement, availableMB) == 4);
static_assert(sizeof(MemoryRequirement) == 8);

// Filled by the image-CD export from "Z:\SVCD.ini". Lengths are the
// characters read plus 1.
struct ImageCdInfo {
  char16_t swVersion[24];  // "SVSWVersion", at most 23 characters and a NUL
  std::int32_t swVersionLength;
  char16_t platformType[24];  // "SVPlatformType"
  std::int32_t platformTypeLength;
};
static_assert(offsetof(ImageCdInfo, swVersion) == 0);
static_assert(offsetof(ImageCdInfo, swVersionLength) == 48);
static_assert(offsetof(ImageCdInfo, platformType) == 52);
static_assert(offsetof(ImageCdInfo, platformTypeLength) == 100);
static_assert(sizeof(ImageCdInfo) == 104);

// The database file size in bytes from the configuration record. Answers 0,
// or 10025 with *sizeBytes 0 (unreadable record) or unchanged (unexpected
// failure).
SV_API std::int32_t WINAPI getDatabaseSize(std::uint32_t* sizeBytes);
using getDatabaseSize_fn = std::int32_t(WINAPI*)(std::uint32_t*);

// 1 when at least 80 MB are available, else 0; fills the record either way.
SV_API std::int16_t WINAPI IsSufficientMemory(MemoryRequirement* requirement);
using IsSufficientMemory_fn = std::int16_t(WINAPI*)(MemoryRequirement*);

// Sets *outOfSync to 1 when one of the engine's names no longer carries the
// computer's name. Answers 0, 10021 (no computer name) or 10022 (a name of
// the engine unreadable; the flag then stays 0).
SV_API std::int32_t WINAPI checkComputerNameStatus(std::int16_t* outOfSync);
using checkComputerNameStatus_fn = std::int32_t(WINAPI*)(std::int16_t*);

// Rewrites the engine's names for the computer's configured name (tabulor's
// VXdb_ReSyncDBServiceName); the caller reboots after a 0. Answers 0, 10021
// (no computer name: nothing is renamed) or 10023 (a step failed; its
// Windows error is in the install log).
SV_API std::int32_t WINAPI ResyncDBServiceName();
using ResyncDBServiceName_fn = std::int32_t(WINAPI*)();

// The image-CD export keeps the decorated name of a one-argument stdcall
// function, which no C++ identifier can spell: bind it by this name. Always
// answers 0.
inline constexpr char kGetSVCDInfoExport[] = "_getSVCDInfo@4";
using getSVCDInfo_fn = std::int32_t(WINAPI*)(ImageCdInfo*);
