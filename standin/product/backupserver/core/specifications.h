// Backup specifications, one key each under HKLM
// SOFTWARE\Orvane\Base\Backup\Specifications\<name>: "Class" (the backup
// class its backups are listed under), "Drives" (the drives it covers,
// "C:;D:"), "Registry" and "Database" (1: the registry's export and the
// product database's dump go in too).
//
// BackupSpecification is the record GetBackupSpec hands a client (task
// memory) and StartBackup takes back; only its name matters on the way
// back, the rest is read again from the registry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rescuvault/backup_server.h"

struct rescuvault::BackupSpecification {
  char16_t name[82];
  char16_t backupClass[64];
  char16_t drives[64];
  std::uint32_t withRegistry;
  std::uint32_t withDatabase;
};
static_assert(offsetof(rescuvault::BackupSpecification, backupClass) == 164);
static_assert(offsetof(rescuvault::BackupSpecification, drives) == 292);
static_assert(offsetof(rescuvault::BackupSpecification, withRegistry) == 420);
static_assert(sizeof(rescuvault::BackupSpecification) == 428);

namespace backupserver {

struct Specification {
  std::u16string name;
  std::u16string backupClass;
  std::vector<char> drives;  // upper-case letters
  bool withRegistry = false;
  bool withDatabase = false;
};

std::optional<Specification> FindSpecification(const std::u16string& name);
// Throws BR_E_NO_SUCH_SPECIFICATION.
Specification RequireSpecification(const std::u16string& name);

}  // namespace backupserver
