// The delete exports as one table: each row a file, whether it is made
// writable first, and its lines. A file is deleted by starting
// "cmd.exe /c "del <path>" " hidden (RunProgramAndWait, no working folder);
// the shell is started from the system folder, never found through the
// search path. A deletion has failed only when the file is still there
// afterwards: a file that was already gone counts as deleted, and so does
// the live log while the engine serves its database (the engine holds it
// open, and it goes once the engine stops).
#pragma once

namespace schemora {

enum class FileDeletion : int {
  BackupDBFile,     // DeleteBackupDBFile: the plain copy
  DBLogFile,        // DeleteDBLogFile: the live transaction log
  DbValidLogFile,   // DeletedbValidlogFile: the validation report
  UpgradeCopyLog,   // DeleteDSNandBackupFiles: the engine backup's log
  UpgradeCopyFile,  // DeleteDSNandBackupFiles: the engine backup
  Count,
};

struct FileDeletionRow {
  FileDeletion deletion;
  const char* path;
  bool makeWritable;
  bool inUseCountsAsDeleted;  // a file the engine holds open is its working state
  const char* deletedLine;  // "I"
  const char* failedLine;   // "E", with "%x"
  const char* banner;       // printed after success
};

const FileDeletionRow& DeletionOf(FileDeletion deletion);

// Deletes the row's file under the delete exports' source tag: true when it
// is gone, with the "I" line and the banner; false with the "E" line.
bool DeleteFileOfRow(FileDeletion deletion);

}  // namespace schemora
