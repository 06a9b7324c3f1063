// The fixed files and folders of the maintenance exports (the install takes
// the database's folder and file from the registry instead).
#pragma once

namespace schemora {

struct MaintenanceFiles {
  const char* liveDatabase;    // the live database file
  const char* liveLog;         // its transaction log
  const char* plainCopy;       // BackupDatabaseFile's copy
  const char* backupFolder;    // the engine backup's folder
  const char* backupDatabase;  // the engine backup: the upgrade trial's copy
  const char* backupLog;
  const char* backupMessages;  // dbbackup's message file
  const char* validationReport;
};

inline constexpr MaintenanceFiles kFiles{
    "D:\\Orvane\\database\\vorndat1.db",
    "D:\\Orvane\\database\\vornlog1.log",
    "D:\\Orvane\\backup\\Backupvorndat1.db",
    "D:\\Orvane\\backup",
    "D:\\Orvane\\backup\\vorndat1.db",
    "D:\\Orvane\\backup\\vornlog1.log",
    "D:\\temp\\backup.txt",
    "D:\\orvane\\database\\dbvalidate.log",
};

}  // namespace schemora
