// The database file's plain copy and restore, and the engine backup that the
// upgrade trial runs on.
#include <string>

#include "boundary.h"
#include "engine_tools.h"
#include "file_stamp.h"
#include "install_log.h"
#include "maintenance_files.h"
#include "schemora.h"
#include "win/files.h"
#include "win/format.h"
#include "win/last_error.h"
#include "win/text.h"

namespace schemora {
namespace {

// The same banner is printed after a successful plain backup and after a successful engine backup.
constexpr const char* kBackupDoneBanner = "\n ********** Backup Database is done successfully ***********\n";
// Both backup routines log this same success line, so the log alone does not show which of them
// ran.
constexpr const char* kBackedUpLine = "BackupDatabaseFile===> Successfully backed up original database";

// The Windows error of a failed file call (never 0, so a failure never reads as success).
int LastErrorCode() {
  win::DWORD error = win::GetLastError();
  return error ? static_cast<int>(error) : SCHEMORA_FAILED;
}

int MakeWritable(const std::u16string& path) {
  // Returns 0 on success, so callers can write if (int rc = MakeWritable(...)) and treat any
  // nonzero value as the error.
  return win::SetFileAttributesW(path.c_str(), win::FILE_ATTRIBUTE_NORMAL) ? 0 : LastErrorCode();
}

// The read-only attribute is cleared on the live file first. The live file is then copied over the
// plain copy, and any failure returns the Windows error.
int PlainBackup() {
  std::u16string live = win::ToWide(kFiles.liveDatabase), copy = win::ToWide(kFiles.plainCopy);
  if (int rc = MakeWritable(live)) {
    LogError(kBackupSource,
             win::FormatA("BackupDatabaseFile===> Failed to give vorndat1.db a write permission, rc=%x", rc));
    return rc;
  }
  // Passing FALSE lets CopyFileW overwrite a copy left by an earlier backup instead of failing.
  if (!win::CopyFileW(live.c_str(), copy.c_str(), win::FALSE)) {
    int rc = LastErrorCode();
    LogError(kBackupSource, win::FormatA("BackupDatabaseFile===> Failed to backup database, rc=%x", rc));
    return rc;
  }
  LogInfo(kBackupSource, kBackedUpLine);
  PrintBanner(kBackupDoneBanner);
  return 0;
}

// Reverses PlainBackup. The live file is made writable so the copy can overwrite it, then it is
// set back to read-only.
int PlainRestore() {
  std::u16string live = win::ToWide(kFiles.liveDatabase), copy = win::ToWide(kFiles.plainCopy);
  if (int rc = MakeWritable(live)) {
    LogError(kRestoreSource,
             win::FormatA("RestoreDatabaseFile===> Failed to give vorndat1.db a write permission, rc=%x", rc));
    return rc;
  }
  // The direction here is the plain copy onto the live file, the opposite of PlainBackup.
  if (!win::CopyFileW(copy.c_str(), live.c_str(), win::FALSE)) {
    int rc = LastErrorCode();
    LogError(kRestoreSource, win::FormatA("RestoreDatabaseFile===> Failed to restore orignal database, rc=%x", rc));
    LogInfo(kRestoreSource,
            "Note ===> The backup database file 'Backupvorndat1.db' exists under 'D:\\Orvane\\backup' folder");
    return rc;
  }
  LogInfo(kRestoreSource, "RestoreDatabaseFile===> Successfully Restored the original database");
  // Read-only is set only after a successful copy. If setting it fails, the routine still returns
  // an error even though the data has been restored.
  if (!win::SetFileAttributesW(live.c_str(), win::FILE_ATTRIBUTE_READONLY)) {
    int rc = LastErrorCode();
    LogError(kRestoreSource,
             win::FormatA("RestoreDatabaseFile===> Failed to change vorndat1.db permission to read ONLY, rc=%x", rc));
    return rc;
  }
  PrintBanner("\n ********** Restore Database is done successfully ***********\n");
  return 0;
}

// Checkpoint, dbbackup, dblog, each as the engine administrator. The copy
// must be one this run made: a copy left by an earlier run never passes.
int EngineBackup() {
  // The same administrator values are passed to all three engine commands.
  EngineCommandValues admin;  // row 10
  if (!RunEngineCommand(EngineCommand::DbisqlcCheckpoint, admin, kBackupSource)) {
    LogError(kBackupSource, "BackupDatabaseFileA==> Failed to checkpoint the database");
    return SCHEMORA_FAILED;
  }
  // Both stamps are taken before dbbackup runs, and Written() is asked only after it. This covers
  // the database copy and its log.
  FileStamp copy(kFiles.backupDatabase), copyLog(kFiles.backupLog);
  if (!RunEngineCommand(EngineCommand::Dbbackup, admin, kBackupSource)) {
    LogError(kBackupSource, "BackupDatabaseFileA==>Failed to backup the database");
    return SCHEMORA_FAILED;
  }
  // Either file left unwritten fails the backup, and the message points to the backup messages
  // file.
  if (!copy.Written() || !copyLog.Written()) {
    LogError(kBackupSource, std::string("BackupDatabaseFileA==>Failed to backup the database: ") +
                                kFiles.backupDatabase + " was not replaced by this backup (see " +
                                kFiles.backupMessages + ")");
    return SCHEMORA_FAILED;
  }
  // dblog runs only once both backup files are confirmed as written by this run.
  if (!RunEngineCommand(EngineCommand::Dblog, admin, kBackupSource)) {
    LogError(kBackupSource, "BackupDatabaseFileA==> Failed to change the path of transaction log file ");
    return SCHEMORA_FAILED;
  }
  LogInfo(kBackupSource, kBackedUpLine);
  PrintBanner(kBackupDoneBanner);
  return 0;
}

}  // namespace
}  // namespace schemora

using namespace schemora;

// Exported entry point: it passes its name, log source and routine to Boundary and returns
// Boundary's result.
SV_API int WINAPI BackupDatabaseFile() { return Boundary("BackupDatabaseFile", kBackupSource, PlainBackup); }

// Restore uses its own log source, kRestoreSource, unlike the two backup entry points.
SV_API int WINAPI RestoreDatabaseFile() { return Boundary("RestoreDatabaseFile", kRestoreSource, PlainRestore); }

// The engine backup entry point shares kBackupSource with the plain backup but runs EngineBackup.
SV_API int WINAPI BackupDatabaseFileA() { return Boundary("BackupDatabaseFileA", kBackupSource, EngineBackup); }
