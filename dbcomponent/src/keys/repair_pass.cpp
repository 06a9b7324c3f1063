// UpdateDatabase and ComponentInstallPreCheck: the repair pass the wizard
// runs on the live database before the trial upgrade (see repair_pass.h).
#include "repair_pass.h"

#include <cstring>
#include <optional>
#include <string>

#include "boundary.h"
#include "classlib/database_exception.h"
#include "database_error.h"
#include "install_log.h"
#include "kitwright/registry_values.h"
#include "master_key_check.h"
#include "schemora.h"
#include "schemora/database_login.h"
#include "upgrade_sql.h"

namespace schemora {

namespace {

constexpr int kReleaseLength = 40;
constexpr char16_t kRepairDataSource[] = u"vorn";

// Opens the connection as the login of `row`: false, with the reason in
// `why`, when it ends without a connection (a refused one throws).
bool Login(classlib::OdbcConnection& connection, int row, std::string* why) {
  std::optional<std::u16string> connect = LoginConnectString(row, kRepairDataSource, why);
  return connect && connection.Open(*connect, 0);
}

int Repair(std::span<const DataFixUp> fixUps, MessageBuffer& message, short continueOnError, const std::string& release,
           classlib::OdbcConnection& connection) {
  std::string why;
  if (!Login(connection, kSchemaOwnerLogin, &why)) {
    if (!why.empty()) LogError(kUpgradeSource, why);
    LogError(kUpgradeSource, "UpdateDatabase===>Failed to login to database, rc=0");
    return SCHEMORA_FAILED;
  }
  int lastFailure = 0;
  if (!RunDataFixUps(fixUps, release, connection, message, continueOnError, lastFailure)) return lastFailure;

  connection.Close();
  if (!Login(connection, kSecurityLogin, &why)) {
    if (!why.empty()) LogError(kUpgradeSource, why);
    std::string text = "UpdateDatabase===>Failed to re-login to database, rc=" + std::to_string(lastFailure);
    message.Write(text);
    LogError(kUpgradeSource, text);
    return SCHEMORA_FAILED;
  }
  int rc = CheckMasterEncryptionKey(connection, message);
  connection.Close();
  return rc;
}

}  // namespace

int UpdateDatabaseWith(std::span<const DataFixUp> fixUps, MessageBuffer& message, short continueOnError) {
  char releaseText[kReleaseLength] = {};
  QMSI_GetVersionUpgradeFromA(releaseText, kReleaseLength);  // only to choose the fix-ups
  std::string release(releaseText, strnlen(releaseText, kReleaseLength));
  LogInfo(kUpgradeSource, "UpdateDatabase===> Updating the Original Database to overcome any known problems");
  classlib::OdbcConnection connection;
  try {
    return Repair(fixUps, message, continueOnError, release, connection);
  } catch (const classlib::DatabaseException& e) {
    LogError(kUpgradeSource, DatabaseErrorText(e));
    connection.Close();
    return e.ReturnCode();
  }
}

}  // namespace schemora

using namespace schemora;

SV_API int WINAPI UpdateDatabase(char* message, short continueOnError) {
  MessageBuffer buffer(message);
  return Boundary("UpdateDatabase", kUpgradeSource, &buffer,
                  [&] { return UpdateDatabaseWith(DataFixUpOrder(), buffer, continueOnError); });
}

// The install component's pre-check entry: nothing to check before the
// repair pass and the trial upgrade.
SV_API int WINAPI ComponentInstallPreCheck(char* message, unsigned int request) {
  (void)message;
  (void)request;
  return SCHEMORA_OK;
}
