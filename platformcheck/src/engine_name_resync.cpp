// ResyncDBServiceName: rewrites the database engine's names for the
// computer's configured name through tabulor; the wizard reboots after it.
#include "computer_name_status.h"
#include "precheck_log.h"
#include "tabulor.h"
#include "vettora/codes.h"
#include "vettora/precheck_exports.h"
#include "win/types.h"

using namespace vettora;

SV_API std::int32_t WINAPI ResyncDBServiceName() {
  std::u16string computer;
  // Without the computer's name nothing may be renamed.
  if (const std::int32_t code = ReadComputerName(computer); code != PRECHECK_SUCCESS) {
    Log(kLogInfo, u"Unable to extract computer name, return value = %d", static_cast<int>(code));
    return PRECHECK_COMPUTER_NAME_UNREADABLE;
  }
  Log(kLogInfo, u"Syncing System to ComputerName = %s.", computer.c_str());
  int error = 0;
  if (VXdb_ReSyncDBServiceName(&error, computer.c_str()) == 0) {
    Log(kLogInfo, u"System synchronized to ComputerName = %s.", computer.c_str());
    return PRECHECK_SUCCESS;
  }
  if (error == static_cast<int>(win::ERROR_INVALID_COMPUTERNAME))
    Log(kLogInfo,
        u"ComputerName = %s is not a valid computer name (1 to 15 letters, digits and hyphens); the engine's "
        u"names were left as they are.",
        computer.c_str());
  Log(kLogInfo, u"System failed to synchronize to ComputerName = %s, error returned = %d", computer.c_str(), error);
  return PRECHECK_COMPUTER_NAME_SYNC_FAILED;
}
