// A system backup to a device (see system_backup.cpp for what goes in).
// Answers the status it ended with: 4 all stored, 6 some items skipped, 7
// none stored, 5 the destination could not be written, 3 canceled.
#pragma once
#include <cstdint>

#include "operation_run.h"

namespace backupserver {

// Fault hook (win/fault.h) of a file the backup cannot read: the name alone
// for every file, the name, ':' and the file's Windows path for one.
inline constexpr const char* kReadItemFault = "BackupReadItem";
// Fault hook of a catalog entry that does not fit on the device.
inline constexpr const char* kCatalogEntryFault = "BackupCatalogEntry";

std::int32_t RunSystemBackup(OperationRun& run);

}  // namespace backupserver
