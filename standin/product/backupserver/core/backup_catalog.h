// What the server knows of a backup, and where it finds its backups.
//
// Every archive starts with its manifest, the member "SVBACKUP.json": the
// backup's entry (below) as JSON. A disk device's folder holds, for a
// backup with id I, the archive "I.tar.zst" and its catalog entry
// "I.json", written once the archive is complete: only backups with both
// are listed, so an archive being written ("I.tar.zst.partial") or given up
// never is. A tape's medium holds one archive; the catalog of the tape is
// "<medium>.json" beside it (an array of entries, empty for a blank tape),
// which a backup to the tape and a reading of its directory write.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rescuvault/backup_server.h"

namespace backupserver {

inline constexpr const char* kManifestMember = "SVBACKUP.json";
inline constexpr const char* kArchiveExtension = ".tar.zst";

struct BackupEntry {
  std::u16string id;              // "<name>"; its last four characters HHMM
  std::u16string name;            // the operation name
  std::u16string backupClass;     // "QCE_System"
  std::u16string specification;
  std::u16string version;         // the software release that was backed up
  std::u16string date;            // "yyyy/mm/dd"
  std::u16string time;            // "HH:MM"
  std::u16string computer;
  std::u16string database;        // the cluster database of the dump ("" when none)
  std::u16string databaseFile;    // its Windows file
  std::int32_t result = 0;        // the status the backup ended with
  std::uint64_t dataKB = 0;       // what a restore writes
};

std::string EntryJson(const BackupEntry& entry);
std::optional<BackupEntry> ParseEntry(const std::string& json);

// The complete backups in a disk device's folder (by id), of one class
// ("" for every class).
std::vector<BackupEntry> DiskBackups(const std::string& folder, const std::u16string& backupClass);
std::string ArchivePath(const std::string& folder, const std::u16string& id);
std::string EntryPath(const std::string& folder, const std::u16string& id);
// Writes a disk backup's catalog entry (whole or not at all).
bool WriteDiskEntry(const std::string& folder, const BackupEntry& entry);
// Removes a backup's archive and entry from a disk device's folder.
void RemoveDiskBackup(const std::string& folder, const std::u16string& id);

// The tape's catalog ("" backupClass: every class).
std::vector<BackupEntry> TapeBackups(const std::string& mediumFile, const std::u16string& backupClass);
bool WriteTapeCatalog(const std::string& mediumFile, const std::vector<BackupEntry>& entries);

// The list item a client reads.
void FillListItem(const BackupEntry& entry, rescuvault::BackupListItem* item);

}  // namespace backupserver
