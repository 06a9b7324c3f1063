// The RAID step of the sequences. The RAID models must run on exactly one
// supported RAID controller with the required firmware, driver and
// management console; the adapters are asked of the vendor's RAID library
// (megalib.h), the console's version is read from the registry. The model
// without a controller has its RAID items preset instead.
//
// A failed RAID item is no error: it clears the item's flag, and blocks the
// upgrade only in setup mode. Codes end the sequence: 10017 when the
// adapters cannot be read or their configuration is not supported, 10000 or
// 10001 when no console version can be read.
#pragma once
#include <cstdint>

#include "vettora/platform_check.h"

namespace vettora {

// No controller expected: the RAID items read ok, `raidPresent` 0. Always 0.
std::int32_t presetNoRaid(PlatformCheckResult& record);

// The step of the RAID models (by `record.series`): the adapters, then
// card, firmware, driver and console. Answers 0, PRECHECK_RAID_INFO_UNREADABLE,
// PRECHECK_REGISTRY_KEY_OPEN_FAILED or PRECHECK_REGISTRY_VALUE_READ_FAILED.
std::int32_t checkRaid(PlatformCheckResult& record);

// Lists the adapters and fills `raidPresent`, `raidCardType`,
// `raidFirmwareCurrent` and `raidDriverCurrent` from the one RAID controller.
// No adapter at all answers 0 with `raidPresent` 0; a configuration other
// than one controller (beside which only a 7395x may carry further adapters)
// answers PRECHECK_RAID_INFO_UNREADABLE, as does a failing command.
std::int32_t GetLSIRAIDInformation(PlatformCheckResult& record);

// The item checks, each setting its required text and ok flag; always 0.
// The card check remembers an LSI 1600, whose firmware requirement differs;
// the driver requirement follows the installed release line.
std::int32_t checkRaidCard(PlatformCheckResult& record);
std::int32_t checkRaidFirmware(PlatformCheckResult& record);
std::int32_t checkRaidDriver(PlatformCheckResult& record);
// Answers 0, or the registry reader's code when neither console key holds a
// readable version.
std::int32_t checkPowerConsole(PlatformCheckResult& record);

}  // namespace vettora
