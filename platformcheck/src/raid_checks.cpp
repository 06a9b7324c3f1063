#include "raid_checks.h"

#include "vettora/codes.h"

namespace vettora {

std::int32_t presetNoRaid(PlatformCheckResult& record) {
  record.raidPresent = 0;
  record.raidCardOk = 1;
  record.raidFirmwareOk = 1;
  record.raidDriverOk = 1;
  record.powerConsoleOk = 1;
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
