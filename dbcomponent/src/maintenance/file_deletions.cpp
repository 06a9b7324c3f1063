/*
 * These are the delete exports. Each one runs DeleteFileOfRow on one row of a table indexed by
 * FileDeletion, and the static_assert holds the rows to that index order. A row's flags choose
 * whether the file's attributes are reset first and whether a sharing violation on a file the
 * shell left behind still counts as deleted. DeleteDSNandBackupFiles first runs the engine's
 * data-source removal. It then confirms through the registry that the data source is gone and
 * deletes two rows' files. All three outcomes decide its result.
 */
#include "file_deletions.h"

#include <string>

#include "boundary.h"
#include "engine_tools.h"
#include "install_log.h"
#include "maintenance_files.h"
#include "run_program.h"
#include "schemora.h"
#include "win/files.h"
#include "win/format.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/text.h"

namespace schemora {

namespace {

constexpr const char16_t* kShell = u"C:\\WINNT\\system32\\cmd.exe";

constexpr const char* kLogBanner = "\n ********** Deleting the DB Log File is done successfully ***********\n\n";

// clang-format off
constexpr FileDeletionRow kFileDeletions[] = {
    {FileDeletion::BackupDBFile, kFiles.plainCopy, false, false,
     "DeleteBackupDBFile===> Successfully deleted the Backup DB file",
     "DeleteBackupDBFile===> Failed to delete the Backup DB file, rc=%x",
     "\n ********** Deleting the backup Database is done successfully ***********\n"},
    {FileDeletion::DBLogFile, kFiles.liveLog, true, true,
     "DeleteDBLogFile===> Successfully deleted the DB Log file",
     "DeleteDBLogFile===> Failed to delete the DB Log file, rc=%x",
     kLogBanner},
    {FileDeletion::DbValidLogFile, kFiles.validationReport, true, false,
     "DeletedbValidlogFile===> Successfully deleted the dbvalidate log file",
     "DeletedbValidlogFile===> Failed to delete the dbvalidate log file, rc=%x",
     "\n ********** Deleting the dbvalidate log File is done successfully ***********\n\n"},
    {FileDeletion::UpgradeCopyLog, kFiles.backupLog, true, false,
     "DeleteDSNandBackupFiles===> Successfully deleted the backup DB Log file",
     "DeleteDSNandBackupFiles===> Failed to delete the backup DB Log file, rc=%x",
     kLogBanner},
    {FileDeletion::UpgradeCopyFile, kFiles.backupDatabase, true, false,
     "DeleteDSNandBackupFiles===> Successfully deleted the backup DB file",
     "DeleteDSNandBackupFiles===>Failed to delete the backup DB file, rc=%x",
     "\n ********** Deleting the backup DB File is done successfully ***********\n\n"},
};
// clang-format on

constexpr bool InDeletionOrder() {
  int i = 0;
  for (const auto& row : kFileDeletions)
    if (static_cast<int>(row.deletion) != i++) return false;
  // The loop checks that each row's deletion matches its position. This line then checks that the
  // table has exactly as many rows as FileDeletion::Count, so no deletion is left without a row.
  return i == static_cast<int>(FileDeletion::Count);
}
// DeletionOf indexes the table directly by enum value, so a row out of order would return the
// wrong path and log lines.
static_assert(InDeletionOrder(), "one row per deletion, in the order of FileDeletion");

bool Exists(const std::u16string& path) {
  // A missing file, and any path whose attributes cannot be read, both count as absent.
  return win::GetFileAttributesW(path.c_str()) != win::INVALID_FILE_ATTRIBUTES;
}

// Whether a file the shell left is held open by another process: the shell
// reports nothing we can read, so the delete is tried once more here, and
// only a sharing violation means "in use" (any other refusal is a failure).
bool HeldOpen(const std::u16string& path) {
  // This second delete can succeed and remove the file. It then returns false, but the Exists
  // check that follows finds the file gone and reports success.
  if (win::DeleteFileW(path.c_str())) return false;
  return win::GetLastError() == win::ERROR_SHARING_VIOLATION;
}

constexpr const char16_t* kUpgradeDsnKey = u"SOFTWARE\\ODBC\\ODBC.INI\\UpgradeDSN";

bool UpgradeDsnExists() {
  win::HKEY key = nullptr;
  // A key that opens for reading means the data source is still registered. The key is only opened
  // to test that it exists, and it is closed at once.
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUpgradeDsnKey, 0, win::KEY_READ, &key) != 0) return false;
  win::RegCloseKey(key);
  return true;
}

int DeleteExport(const char* name, FileDeletion deletion) {
  // The row's true or false becomes SCHEMORA_OK or SCHEMORA_FAILED inside Boundary, under the
  // delete source tag.
  return Boundary(name, kDeleteSource, [&] { return DeleteFileOfRow(deletion) ? SCHEMORA_OK : SCHEMORA_FAILED; });
}

}  // namespace

// There is no bounds check. The enum value, including Count, must stay below the number of rows.
const FileDeletionRow& DeletionOf(FileDeletion deletion) { return kFileDeletions[static_cast<int>(deletion)]; }

bool DeleteFileOfRow(FileDeletion deletion) {
  const FileDeletionRow& row = DeletionOf(deletion);
  std::u16string path = win::ToWide(row.path);
  // The attribute reset is tried whether or not the file exists. Its result is ignored.
  if (row.makeWritable) win::SetFileAttributesW(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
  // The shell runs only for a file that exists. The path is quoted, so folders with spaces pass as
  // one argument to del.
  if (Exists(path)) RunProgramAndWait(u"cmd.exe /c \"del " + path + u"\" ", nullptr, kShell);
  // A held-open file is only probed for rows that allow it. For other rows, a file still present
  // after del is a failure.
  bool inUse = Exists(path) && row.inUseCountsAsDeleted && HeldOpen(path);
  if (inUse || !Exists(path)) {
    LogInfo(kDeleteSource, row.deletedLine);
    PrintBanner(row.banner);
    return true;
  }
  // The failed line's %x is filled with SCHEMORA_FAILED, not with a code from the shell or the
  // file system.
  LogError(kDeleteSource, win::FormatA(row.failedLine, SCHEMORA_FAILED));
  return false;
}

}  // namespace schemora

using namespace schemora;

SV_API int WINAPI DeleteBackupDBFile() { return DeleteExport("DeleteBackupDBFile", FileDeletion::BackupDBFile); }

SV_API int WINAPI DeleteDBLogFile() { return DeleteExport("DeleteDBLogFile", FileDeletion::DBLogFile); }

SV_API int WINAPI DeletedbValidlogFile() { return DeleteExport("DeletedbValidlogFile", FileDeletion::DbValidLogFile); }

SV_API int WINAPI DeleteDSNandBackupFiles() {
  return Boundary("DeleteDSNandBackupFiles", kDeleteSource, [] {
    // If the engine command fails, the export returns at once, and neither backup file's row is
    // tried.
    if (!RunEngineCommand(EngineCommand::DbdsnDelete, {}, kDeleteSource)) {
      LogError(kDeleteSource, "DeleteDSNandBackupFiles===> Failed to Delete the new ODBC data source");
      return SCHEMORA_FAILED;
    }
    // The data source, then the copy's log and file: whatever stays is named
    // and fails the export, and the rest still goes.
    bool removed = !UpgradeDsnExists();
    // The registry check decides success even after the engine command reported that it ran.
    if (removed)
      LogInfo(kDeleteSource, "DeleteDSNandBackupFiles===> Successfully deleted the new ODBC data source");
    else
      LogError(kDeleteSource, "DeleteDSNandBackupFiles===> Failed to Delete the new ODBC data source");
    // Both rows run even when the data source is still there, so each leftover is logged on its
    // own.
    bool logGone = DeleteFileOfRow(FileDeletion::UpgradeCopyLog);
    bool fileGone = DeleteFileOfRow(FileDeletion::UpgradeCopyFile);
    return removed && logGone && fileGone ? SCHEMORA_OK : SCHEMORA_FAILED;
  });
}
