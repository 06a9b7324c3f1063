// A test-only fault hook: makes a named operation fail with a given code, for
// failures a real temporary machine cannot produce. Faults are set in-process
// (SetFault) or, for child processes, through the machine file "faults.ini"
// ("name=code" a line). Each stand-in names its operations: the registry
// "RegOpenKeyEx", "RegCreateKeyEx", "RegQueryValueEx", "RegSetValueEx",
// "RegDeleteValue", "RegDeleteKey", "RegDeleteTree", "RegEnumKeyEx",
// "RegEnumValue", "RegQueryInfoKey", "RegCopyTree" (A and W alike); files
// "CreateDirectory", "RemoveDirectory", "DeleteFile", "CopyFile", "MoveFile",
// "GetFileAttributes", "SetFileAttributes", "OpenFile"; the engine tools
// "DatabaseCopy" (dbbackup, once the new database exists), "IndexListing",
// "TableListing", "ForeignKeyListing", "ConstraintListing" (dbvalid's lists),
// "BaseBackupRate" (not a failure: the kB/s to which dbbackup slows the base
// backup of a database in use, so that a test meets it half-way);
// the backup server's worker "BackupReadItem" and "BackupReadItem:<Windows
// path>" (a file it cannot read) and "BackupCatalogEntry" (a catalog entry
// that does not fit on the device); the RAID library its two commands
// (megalib.h); the process starter "SpawnRegistration" (not a failure: the
// code is how many ms the parent waits before it registers its child).
#pragma once
#include <optional>
#include <string>

#include "win/types.h"

namespace win::fault {

// The code a named operation must fail with now, if any. `times` limits how
// often a fault fires (0 = always); the first `skip` checks of the operation
// pass, so that the n-th call of a kind can be made to fail.
std::optional<DWORD> Check(const std::string& operation);
void SetFault(const std::string& operation, DWORD code, unsigned times = 0, unsigned skip = 0);
void ClearFaults();

// Counts one pass of a kill point and kills the process when faults.ini
// names this pass.
void PassKillPoint(const std::string& point);

}  // namespace win::fault
