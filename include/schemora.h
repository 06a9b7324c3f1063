// schemora: the database component's exports (stdcall, 8-bit texts).
// Maintenance of the product database: its plain file copy and restore, the
// engine backup the upgrade trial runs on and its removal, deleting log
// files, the engine service's stop and start, and the integrity validation.
// Each logs its progress and outcome to the install log with its source tag
// ("==> DatabaseBackup", "==> DatabaseRestore", "==> DatabaseDelete",
// "==> DatabaseValidate") and answers 0 or a code (schemora/codes.h).
#pragma once
#include "schemora/codes.h"
#include "sv_export.h"

// Copies D:\Orvane\database\vorndat1.db to D:\Orvane\backup\Backupvorndat1.db
// (made writable first): 0, or the Windows error of the attribute change or
// of the copy.
SV_API int WINAPI BackupDatabaseFile();
// Copies the plain copy back over the live file, then makes it read-only: 0,
// or the Windows error of an attribute change or of the copy.
SV_API int WINAPI RestoreDatabaseFile();
// The engine backup of the running database into D:\Orvane\backup (the copy
// the upgrade trial runs on): checkpoint, dbbackup, dblog. 0, or 2 when a
// tool cannot be started or the copy was not replaced by this run.
SV_API int WINAPI BackupDatabaseFileA();

// Deletes, each through "cmd.exe /c del": 0 once the file is gone (also when
// it was gone before), 2 when it is still there (the log of a database the
// engine serves is; callers that do not care ignore the answer).
SV_API int WINAPI DeleteBackupDBFile();    // the plain copy
SV_API int WINAPI DeleteDBLogFile();       // the live transaction log
SV_API int WINAPI DeletedbValidlogFile();  // the validation report
// Removes what the upgrade trial used: the data source "UpgradeDSN", then the
// copy's log and file. 0 when none is left, else 2.
SV_API int WINAPI DeleteDSNandBackupFiles();

// The engine service ASANYs_<COMPUTERNAME>_SQLANY: disabled and stopped, or
// set to start automatically and started. 0, or kitwright's code.
SV_API int WINAPI StopDatabaseServices();
SV_API int WINAPI StartDatabaseServices();

// dbvalid against the running engine (mode 1) or the database file (mode 0),
// then its report D:\orvane\database\dbvalidate.log: 0 when this run's report
// says "No errors reported" (the report is then deleted), else 2 (the
// report stays for the technician).
SV_API int WINAPI ValidateDatabase(short mode);
