// The repair pass (UpdateDatabase) over the live database, data source
// "vorn": the data fix-ups of the upgrade (the same table and runner, for
// the installed release) as the schema owner, then, logged in again as the
// security login, the master-key check.
//
// Where it answers unlike the upgrade:
//   - a login that ends without a connection answers 2 and leaves the
//     buffer as it was; the security login's does write its text there;
//   - a database exception is logged with its error text only (not the
//     buffer's) and answers its ODBC return code;
//   - with continueOnError set, the answer is the master-key check's,
//     whatever the fix-ups answered.
#pragma once
#include <span>

#include "message_buffer.h"
#include "upgrade_ladder.h"

namespace schemora {

// UpdateDatabase on this fix-up table: 0, 2, a fix-up's code or ODBC
// return code, or a master-key code (33800 to 33835).
int UpdateDatabaseWith(std::span<const DataFixUp> fixUps, MessageBuffer& message, short continueOnError);

}  // namespace schemora
