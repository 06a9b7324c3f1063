// Backups made by hand in the backup server's format, as anyone who can
// write to a backup device can make them: a pax archive under zstd that
// starts with its manifest, and its catalog entry beside it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "test_machine.h"

namespace rvtest {

struct HandMember {
  std::string name;
  std::string bytes;
  mode_t mode = 0644;
  bool directory = false;
};

struct HandMadeBackup {
  std::string id = "QRASystemBackup_20261217_2140";
  std::string version = "03.03.06.02";
  std::string database;  // the catalog's (and the manifest's) database
  std::string databaseFile;
  std::vector<HandMember> members;  // after the manifest
};

// Writes the backup's archive and catalog entry into the machine's folder
// `windowsFolder` (a device's).
void WriteHandMadeBackup(const svtest::TestMachine& machine, const std::string& windowsFolder,
                         const HandMadeBackup& backup);

// The engine's own dump of a database of the test engine, as a backup
// stores it.
std::string DumpOfDatabase(const std::string& database);

}  // namespace rvtest
