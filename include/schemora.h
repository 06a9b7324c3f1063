// schemora: the database component's exports (stdcall, 8-bit texts).
// The upgrade of the product database, and its maintenance: its plain file
// copy and restore, the engine backup the upgrade trial runs on and its
// removal, deleting log files, the engine service's stop and start, and the
// integrity validation. Each logs its progress and outcome to the install
// log with its source tag ("==> DatabaseUpgrade", "==> DatabaseBackup",
// "==> DatabaseRestore", "==> DatabaseDelete", "==> DatabaseValidate") and
// answers 0 or a code (schemora/codes.h).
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

// Brings the product database from its installed release to the current
// schema: the data fix-ups, then the schema step of the group that holds
// the release and every later one, then a commit. onBackupCopy nonzero works
// on the engine backup in D:\Orvane\backup through the data source
// "UpgradeDSN" (made here; DeleteDSNandBackupFiles removes it), 0 on the
// live database through "sysops". continueOnError 0 stops at the first
// failure; nonzero runs everything and answers the last failure. `message`
// (400 bytes) receives the failing statement's "ERROR: ..." text, or the
// success text. Answers 0, 2 (the data source, the login or a part not built
// yet), or the failing statement's ODBC return code (normally -1).
SV_API int WINAPI UpgradeDatabase(char* message, short continueOnError, short onBackupCopy);

// The repair pass over the live database, before the trial upgrade: the
// upgrade's data fix-ups as the schema owner on the data source "vorn",
// then, logged in as the security login, the master encryption key made
// when the database has no current one. continueOnError 0 stops at the
// first failure; nonzero runs everything and answers the key check's answer.
// `message` (400 bytes) receives the failing statement's "ERROR: ..." text
// or the key check's. Answers 0, 2 (a login ended without a connection),
// a fix-up's code or the failing statement's ODBC return code, or a
// master-key code (schemora/codes.h, 33800 to 33835).
SV_API int WINAPI UpdateDatabase(char* message, short continueOnError);
// The install component's pre-check entry (request: a ComponentRequest):
// answers 0 and leaves the buffer as it is.
SV_API int WINAPI ComponentInstallPreCheck(char* message, unsigned int request);

// The install component's entry: creates the product database (request 0,
// INSTALL), upgrades it in place (1, UPGRADE), erases it (2, UNINSTALL) or
// upgrades and rebuilds it (3, REINSTALL), in numbered stages. The stage
// being worked on is stored in HKLM "Software\Orvane\Database" value
// "DBInstallStage" when it is entered, so a call that stopped (a failure or
// a kill) is repeated and resumes there; 20 is installed. Answers 0, or 2
// with the failure's message in `message` (400 bytes) and the install log.
SV_API int WINAPI ComponentInstall(char* message, unsigned int request);

// What the installer calls after ComponentInstall: requires stage 20 (0 for
// UNINSTALL, which then does nothing), writes the engine service's options
// (the hardware layer's cache size and "DBParameters"), grows the database
// file to 500,000,000 bytes and records its size and fill thresholds
// (except on platform types 2618 and 5317), sets the service to start
// automatically and starts it, and records "DBQFXVersion". Answers 0 with
// "Successfully change Database Service to Automatic" in `message`; 1 when
// only the patch level could not be recorded; 2 with the failure's message.
SV_API int WINAPI ComponentPostInstallCheck(char* message, unsigned int request);
