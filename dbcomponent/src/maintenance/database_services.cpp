// The engine service's stop and start: ASANYs_<computer name>_SQLANY, the
// computer name read from the environment variable COMPUTERNAME (at most
// 128 characters).
#include <cstdlib>
#include <string>

#include "boundary.h"
#include "install_log.h"
#include "kitwright/services.h"
#include "schemora.h"
#include "win/format.h"

namespace schemora {
namespace {

// The name is cut to one character less than this, so at most 127 characters of COMPUTERNAME go
// into the service name.
constexpr std::size_t kComputerNameChars = 128;

// When COMPUTERNAME is unset the name is empty and the result is "ASANYs__SQLANY". A 130-character
// name is cut to its first 127 characters.
std::string EngineServiceName() {
  const char* computer = std::getenv("COMPUTERNAME");
  std::string name = computer ? computer : "";
  if (name.size() >= kComputerNameChars) name.resize(kComputerNameChars - 1);
  return "ASANYs_" + name + "_SQLANY";
}

// Only the start-type argument is passed to QMSI_ChangeServiceSettingsA; every other setting
// argument is null. A nonzero return is the error code that callers log and pass on.
int ChangeStartType(const std::string& service, const char* startType) {
  return QMSI_ChangeServiceSettingsA(service.c_str(), nullptr, nullptr, startType, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
}

// The start type becomes DISABLED before the shutdown is asked for. If either step fails, its code
// is logged in hex and returned, and nothing after it runs.
int StopServices() {
  std::string service = EngineServiceName();
  if (int rc = ChangeStartType(service, "DISABLED")) {
    LogError(kBackupSource, win::FormatA("StopDatabaseServices===> Failed to disable the Database Service, rc=%x", rc));
    return rc;
  }
  LogInfo(kBackupSource, "StopDatabaseServices===> Successfully disabled the Database Service");
  if (int rc = QMSI_ServiceShutdownA(service.c_str(), 0, 120, win::TRUE)) {
    LogError(kBackupSource, win::FormatA("StopDatabaseServices===> Failed to stop Database Service, rc=%x", rc));
    return rc;
  }
  LogInfo(kBackupSource, "StopDatabaseServices===> Successfully stopped the Database Service");
  return 0;
}

// The same pattern in reverse: the start type becomes AUTO first, then the service is started. The
// first nonzero code is returned.
int StartServices() {
  std::string service = EngineServiceName();
  if (int rc = ChangeStartType(service, "AUTO")) {
    LogError(kBackupSource,
             win::FormatA("StartDatabaseServices===> Failed to change Database Service to Automatic, rc=%x", rc));
    return rc;
  }
  LogInfo(kBackupSource, "StartDatabaseServices===> Successfully changed Database Service to Automatic");
  if (int rc = QMSI_StartServiceA(service.c_str())) {
    LogError(kBackupSource, win::FormatA("StartDatabaseServices===> Fail to start Database Service, rc=%x", rc));
    return rc;
  }
  LogInfo(kBackupSource, "StartDatabaseServices===> Successfully Started Database Service");
  return 0;
}

}  // namespace
}  // namespace schemora

using namespace schemora;

// Boundary gets the export's name and the backup source tag, and runs the step inside it.
SV_API int WINAPI StopDatabaseServices() { return Boundary("StopDatabaseServices", kBackupSource, StopServices); }

SV_API int WINAPI StartDatabaseServices() { return Boundary("StartDatabaseServices", kBackupSource, StartServices); }
