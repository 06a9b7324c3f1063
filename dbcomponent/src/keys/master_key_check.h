// CheckMasterEncryptionKey: the repair pass's step that makes the first
// master encryption key when the database has no current one. It looks on
// the repair pass's connection (logged in as the security login), then runs
// up to three rotation steps (CCredentialCrypt), each answer deciding
// whether to go on. Its lines go into the caller's buffer and the install
// log ("==> DatabaseUpgrade"); none holds a key or a password.
#pragma once
#include "classlib/odbc_connection.h"
#include "message_buffer.h"

namespace schemora {

// 0 when a current key exists or was made (or every rotation step did its
// work), else the last step's code after "ERROR: Update of Master
// Encryption Key has failed. rc = <code>"; 33810 when anything throws.
int CheckMasterEncryptionKey(classlib::OdbcConnection& connection, MessageBuffer& message);

}  // namespace schemora
