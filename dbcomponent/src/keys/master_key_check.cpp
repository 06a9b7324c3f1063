#include "master_key_check.h"

#include <string>

#include "credential_crypt.h"
#include "install_log.h"
#include "upgrade_sql.h"

namespace schemora {

namespace {

constexpr int kRotationAttempts = 3;

void Tell(MessageBuffer& message, const std::string& text, bool error = false) {
  message.Write(text);
  if (error)
    LogError(kUpgradeSource, text);
  else
    LogInfo(kUpgradeSource, text);
}

// The rotation steps and how each answer decides: 0 (some accounts
// failed) and 33800 go on, 33801 (a new key) ends unless accounts are left
// to move, 33817 is tried again without counting, anything else is a
// failure and ends once failures and attempts pass three.
int RotateUntilDone(CCredentialCrypt& crypt, int* lastCode) {
  bool ok = false, madeKey = false;
  int attempts = 0, failures = 0;
  while (attempts < kRotationAttempts) {
    ++attempts;
    int count = 0;
    int code = *lastCode = crypt.UpdateMasterEncryptionKey(&count);
    if (code == MASTERKEY_OK) {
      ok = true;
    } else if (code == MASTERKEY_ACCOUNTS_MOVED) {
      ok = true;
      if (count <= 0 && madeKey) break;
    } else if (code == MASTERKEY_NEW_KEY) {
      ok = madeKey = true;
      if (count <= 0) break;
    } else if (code != MASTERKEY_PASSWORD_TOO_LONG) {
      ++failures;
      ok = false;
      if (failures + attempts > kRotationAttempts) break;
    }
  }
  return ok ? MASTERKEY_OK : *lastCode;
}

}  // namespace

int CheckMasterEncryptionKey(classlib::OdbcConnection& connection, MessageBuffer& message) {
  Tell(message, "Checking if Master Encryption Key exists");
  try {
    if (Found(connection, u"SELECT 1 FROM vxss.QMMasterKey WHERE Type='Latest'")) return MASTERKEY_OK;
    Tell(message, "Master Encryption Key not found. Updating...");
    CCredentialCrypt crypt;
    int lastCode = MASTERKEY_OK;
    int rc = RotateUntilDone(crypt, &lastCode);
    if (rc != MASTERKEY_OK)
      Tell(message, "ERROR: Update of Master Encryption Key has failed. rc = " + std::to_string(rc), true);
    return rc;
  } catch (...) {
    Tell(message, "ERROR: Unexpected exception has occurred while calling UpdateMasterEncryptionKey()", true);
    return MASTERKEY_LEVEL_UNREADABLE;
  }
}

}  // namespace schemora
