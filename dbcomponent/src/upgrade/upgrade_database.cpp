// UpgradeDatabase: the product database brought from its installed release
// to the current schema, on the engine backup (the wizard's trial) or on
// the live database (the install).
#include <cstring>
#include <optional>
#include <string>

#include "boundary.h"
#include "classlib/database_exception.h"
#include "database_error.h"
#include "engine_tools.h"
#include "file_deletions.h"
#include "install_log.h"
#include "kitwright/registry_values.h"
#include "schemora.h"
#include "schemora/database_login.h"
#include "upgrade_ladder.h"
#include "step_runner.h"
#include "trial_batches.h"
#include "upgrade_sql.h"
#include "win/registry.h"
#include "win/text.h"

namespace schemora {

namespace {

constexpr int kReleaseLength = 40;
constexpr const char* kCommitText = "ERROR: Failed to commit All upgrade changes ****";
constexpr const char* kSuccessText = "******** Database has been upgraded successfully ********";

// The failures that answer 2 put their "E" text in the buffer too, so that
// the caller never shows an earlier call's text as the reason.
int Refuse(MessageBuffer& message, const std::string& text) {
  message.Write(text);
  LogError(kUpgradeSource, text);
  return SCHEMORA_FAILED;
}

// "CommLinks" = "SharedMemory" under the copy's data source, written as 40
// bytes: the text, its terminator and zero bytes.
int SetSharedMemoryLink() {
  char16_t value[20] = {};
  std::memcpy(value, u"SharedMemory", sizeof(u"SharedMemory"));
  static_assert(sizeof(value) == 40 && sizeof(u"SharedMemory") <= sizeof(value));
  return QMSI_SetRegKeyValue(HKEY_LOCAL_MACHINE, u"Software\\ODBC\\ODBC.INI\\UpgradeDSN", u"CommLinks", nullptr,
                             win::REG_SZ, reinterpret_cast<const win::BYTE*>(value), sizeof(value), 0);
}


int Upgrade(const UpgradeTables& tables, MessageBuffer& message, short continueOnError, const std::string& release,
            classlib::OdbcConnection& connection, const std::u16string& connect) {
  if (!connection.Open(connect, 0)) return Refuse(message, "ERROR: Failed to login to database, rc=0");
  int lastFailure = 0;
  if (!RunDataFixUps(tables.fixUps, release, connection, message, continueOnError, lastFailure) ||
      !RunSchemaSteps(tables.ladder, release, connection, message, continueOnError, lastFailure))
    return lastFailure;
  if (int rc = RunStatement(connection, message, u"commit", kCommitText)) {
    lastFailure = rc;
    if (!continueOnError) {
      connection.Close();
      return rc;
    }
  }
  if (InSuccessList(tables.successList, release) && !continueOnError) {
    message.Write(kSuccessText);
    LogInfo(kUpgradeSource, kSuccessText);
  }
  connection.Close();
  DeleteFileOfRow(FileDeletion::DBLogFile);
  return lastFailure;
}

}  // namespace

int UpgradeDatabaseWith(const UpgradeTables& tables, MessageBuffer& message, short continueOnError,
                        short onBackupCopy) {
  char releaseText[kReleaseLength] = {};
  QMSI_GetVersionUpgradeFromA(releaseText, kReleaseLength);  // none found: "", which no group holds
  std::string release(releaseText, strnlen(releaseText, kReleaseLength));
  LogInfo(kUpgradeSource, "******* The software version as read from registry= " + release);

  const char16_t* dsn = u"sysops";
  if (onBackupCopy) {
    LogInfo(kUpgradeSource, "******** Performing the Upgrade on backup Database  ********");
    if (!RunEngineCommand(EngineCommand::DbdsnWrite, {}, kUpgradeSource))
      return Refuse(message, "ERROR: Failed to a new ODBC data source");
    if (SetSharedMemoryLink() != 0)
      return Refuse(message, "===> Failed to set the network connections to SharedMemory in the registry");
    dsn = u"UpgradeDSN";
  } else {
    LogInfo(kUpgradeSource, "******** Performing the Upgrade on orignal Database ********");
  }
  std::string refusal;
  std::optional<std::u16string> connect = LoginConnectString(kSchemaOwnerLogin, dsn, &refusal);
  if (!connect) return Refuse(message, refusal);

  // The copy is thrown away after the trial: there the steps' statements go
  // to the engine in batches (trial_batches.h); the live upgrade sends them
  // one by one as written.
  std::optional<ScopedTrialBatches> batches;
  if (onBackupCopy) batches.emplace();
  classlib::OdbcConnection connection;
  try {
    return Upgrade(tables, message, continueOnError, release, connection, *connect);
  } catch (const classlib::DatabaseException& e) {
    LogError(kUpgradeSource, message.Text());
    LogError(kUpgradeSource, DatabaseErrorText(e));
    connection.Close();
    return e.ReturnCode();
  }
}

}  // namespace schemora

using namespace schemora;

SV_API int WINAPI UpgradeDatabase(char* message, short continueOnError, short onBackupCopy) {
  MessageBuffer buffer(message);
  return Boundary("UpgradeDatabase", kUpgradeSource, &buffer,
                  [&] { return UpgradeDatabaseWith(UpgradeTables{}, buffer, continueOnError, onBackupCopy); });
}
