// What a dump in an archive holds, read from its table of contents
// (pg_restore --list) before any of it runs: the database it names, and the
// entries a restore into a new product database runs. A dump on a backup
// device is data others may have written, so nothing in it decides where
// it goes.
#pragma once
#include <string>
#include <vector>

namespace backupserver {

struct DumpContents {
  // The databases the dump names: its header's and its database entries'.
  std::vector<std::string> databases;
  // The entries to restore, lines of a list for pg_restore --use-list.
  std::vector<std::string> productEntries;
  // Its schemas among them: a new database that has one already (the
  // compatibility schema makes some) takes the dump's owner instead.
  struct Schema {
    std::string name, owner;
    std::size_t entry;  // in productEntries
  };
  std::vector<Schema> schemas;
  // The lengths of the engine's character types its tables use
  // (svcompat.sa_varchar_<n>), which the new database must have first.
  std::vector<int> characterLengths;
  // The roles that own what it restores.
  std::vector<std::string> owners;
};

// From the text of pg_restore --list. A new product database carries the
// compatibility schema already, so what the engine's own role owns in the
// dump (the schemas, views, procedures, operators, event triggers and the
// extension) is left out; the data of its tables (the database's groups and
// authorities) goes in.
DumpContents ReadDumpContents(const std::string& listing, const std::string& engineRole);

// Whether the dump names `database`, and only it; false with the name it
// names instead in *why.
bool DumpIsOf(const DumpContents& contents, const std::string& database, std::string* why);

}  // namespace backupserver
