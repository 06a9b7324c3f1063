// The platform check record that vettora fills for the wizard, the server
// models it knows and the export that fills it. The record crosses
// deliverables, so its layout is pinned field by field below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sv_export.h"

// The server model code kept in the registry.
enum PlatformSeries : std::int32_t {
  PLATFORM_SERIES_2617K = 2617,
  PLATFORM_SERIES_2618K = 2618,
  PLATFORM_SERIES_5317M = 5317,
  PLATFORM_SERIES_5318M = 5318,
  PLATFORM_SERIES_7391QD = 7391,
  PLATFORM_SERIES_7392QD = 7392,
  PLATFORM_SERIES_7395X = 7395,
};

// One physical drive item. Packed to 10 bytes: the record places the three
// entries without a common stride (the last one has no tail padding).
struct __attribute__((packed, aligned(2))) PlatformDriveCheck {
  std::uint32_t sizeRequiredMB;
  std::uint32_t sizeCurrentMB;
  std::int16_t ok;
};
static_assert(sizeof(PlatformDriveCheck) == 10);
static_assert(alignof(PlatformDriveCheck) == 2);
static_assert(offsetof(PlatformDriveCheck, sizeRequiredMB) == 0);
static_assert(offsetof(PlatformDriveCheck, sizeCurrentMB) == 4);
static_assert(offsetof(PlatformDriveCheck, ok) == 8);

// Text fields are UTF-16 arrays; a text that fills its array has no NUL.
// Ok flags: 1 ok, 0 not ok. Memory in bytes, speeds in MHz, sizes in MB.
struct PlatformCheckResult {
  std::int32_t series;
  std::int16_t migrationRequired;
  char16_t swVersionRequired[24];
  char16_t swVersionCurrent[24];
  std::int16_t swVersionOk;
  std::uint32_t availMemRequired;
  std::uint32_t availMemCurrent;
  std::int16_t availMemOk;
  std::uint8_t pad114[2];
  std::uint32_t reserved1;
  std::uint32_t reserved2;
  std::int16_t cpuChecked;
  std::uint8_t pad126[2];
  std::uint32_t cpuCountRequired;
  std::uint32_t cpuCountCurrent;
  std::int16_t cpuCountOk;
  std::uint8_t pad138[2];
  std::uint32_t cpuMhzRequired;
  std::uint32_t cpuMhzCurrent;
  std::int16_t cpuMhzOk;
  char16_t biosRequired[64];
  char16_t biosCurrent[64];
  std::int16_t biosOk;
  std::uint32_t ramRequired;
  std::uint32_t ramCurrent;
  std::int16_t ramOk;
  std::int16_t raidPresent;
  char16_t raidCardType[64];
  std::int16_t raidCardOk;
  char16_t raidFirmwareRequired[64];
  char16_t raidFirmwareCurrent[64];
  std::int16_t raidFirmwareOk;
  char16_t raidDriverRequired[64];
  char16_t raidDriverCurrent[64];
  std::int16_t raidDriverOk;
  char16_t powerConsoleRequired[64];
  char16_t powerConsoleCurrent[64];
  std::int16_t powerConsoleOk;
  std::uint32_t driveCountRequired;
  std::uint32_t driveCountCurrent;
  std::int16_t driveCountOk;
  std::uint8_t pad1334[2];
  PlatformDriveCheck drive1;
  std::uint8_t pad1346[2];
  PlatformDriveCheck drive2;
  std::uint8_t pad1358[2];
  PlatformDriveCheck drive3;
  char16_t suRequired[64];
  char16_t suCurrent[64];
  std::int16_t suOk;
  char16_t driveLettersRequired[512];
  char16_t driveLettersCurrent[512];
  std::int16_t driveLettersOk;
  std::int16_t preventUpgrade;
};

#define SV_PCR_AT(field, offset) \
  static_assert(offsetof(PlatformCheckResult, field) == (offset), #field)
SV_PCR_AT(series, 0);
SV_PCR_AT(migrationRequired, 4);
SV_PCR_AT(swVersionRequired, 6);
SV_PCR_AT(swVersionCurrent, 54);
SV_PCR_AT(swVersionOk, 102);
SV_PCR_AT(availMemRequired, 104);
SV_PCR_AT(availMemCurrent, 108);
SV_PCR_AT(availMemOk, 112);
SV_PCR_AT(reserved1, 116);
SV_PCR_AT(reserved2, 120);
SV_PCR_AT(cpuChecked, 124);
SV_PCR_AT(cpuCountRequired, 128);
SV_PCR_AT(cpuCountCurrent, 132);
SV_PCR_AT(cpuCountOk, 136);
SV_PCR_AT(cpuMhzRequired, 140);
SV_PCR_AT(cpuMhzCurrent, 144);
SV_PCR_AT(cpuMhzOk, 148);
SV_PCR_AT(biosRequired, 150);
SV_PCR_AT(biosCurrent, 278);
SV_PCR_AT(biosOk, 406);
SV_PCR_AT(ramRequired, 408);
SV_PCR_AT(ramCurrent, 412);
SV_PCR_AT(ramOk, 416);
SV_PCR_AT(raidPresent, 418);
SV_PCR_AT(raidCardType, 420);
SV_PCR_AT(raidCardOk, 548);
SV_PCR_AT(raidFirmwareRequired, 550);
SV_PCR_AT(raidFirmwareCurrent, 678);
SV_PCR_AT(raidFirmwareOk, 806);
SV_PCR_AT(raidDriverRequired, 808);
SV_PCR_AT(raidDriverCurrent, 936);
SV_PCR_AT(raidDriverOk, 1064);
SV_PCR_AT(powerConsoleRequired, 1066);
SV_PCR_AT(powerConsoleCurrent, 1194);
SV_PCR_AT(powerConsoleOk, 1322);
SV_PCR_AT(driveCountRequired, 1324);
SV_PCR_AT(driveCountCurrent, 1328);
SV_PCR_AT(driveCountOk, 1332);
SV_PCR_AT(drive1.sizeRequiredMB, 1336);
SV_PCR_AT(drive1.sizeCurrentMB, 1340);
SV_PCR_AT(drive1.ok, 1344);
SV_PCR_AT(drive2.sizeRequiredMB, 1348);
SV_PCR_AT(drive2.sizeCurrentMB, 1352);
SV_PCR_AT(drive2.ok, 1356);
SV_PCR_AT(drive3.sizeRequiredMB, 1360);
SV_PCR_AT(drive3.sizeCurrentMB, 1364);
SV_PCR_AT(drive3.ok, 1368);
SV_PCR_AT(suRequired, 1370);
SV_PCR_AT(suCurrent, 1498);
SV_PCR_AT(suOk, 1626);
SV_PCR_AT(driveLettersRequired, 1628);
SV_PCR_AT(driveLettersCurrent, 2652);
SV_PCR_AT(driveLettersOk, 3676);
SV_PCR_AT(preventUpgrade, 3678);
#undef SV_PCR_AT
static_assert(sizeof(PlatformCheckResult) == 3680);
static_assert(alignof(PlatformCheckResult) == 4);

// A text field as a reader takes it: up to its first NUL, at most its length.
template <std::size_t N>
std::u16string RecordText(const char16_t (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != u'\0') ++n;
  return std::u16string(field, n);
}

// Fills the record for the wizard (mode 0) or the setup wizard (nonzero:
// drive-letter check, BIOS and RAID failures block). Answers 0 or a
// PreCheckResultCode.
SV_API std::int32_t WINAPI getPlatformValidationStatus(std::int32_t setupWizardMode,
                                                       PlatformCheckResult* record);
using getPlatformValidationStatus_fn = std::int32_t(WINAPI*)(std::int32_t, PlatformCheckResult*);
