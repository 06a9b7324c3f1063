// A system restore of a listed backup from a device: the registry's export
// imported, the database's logins and dump brought back into the running
// engine, the drives' folders and files written back (sparse ones sparse).
//
// An upgrade restore (id + "#upgraderestore") imports the backup's
// HKLM\SOFTWARE\Orvane as HKLM\SOFTWARE\Orvane_upgraderestore, where the
// upgraded product reads the release it comes from, and may go onto a
// newer release; a plain restore needs the same release. A server whose
// release does not fit ends with 8 and nothing changed.
//
// Answers 4, 6 (some items not restored), 5 (the backup cannot be read),
// 8 or 3 (canceled; what was restored so far stays).
#pragma once
#include <cstdint>
#include <string>

#include "operation_run.h"

namespace backupserver {

std::int32_t RunSystemRestore(OperationRun& run);

// The export with HKLM\SOFTWARE\Orvane and its subkeys renamed to
// HKLM\SOFTWARE\Orvane_upgraderestore.
std::string RedirectProductKeys(const std::string& regText);

}  // namespace backupserver
