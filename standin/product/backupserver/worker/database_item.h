// The product database in a backup: found through the registry (the file
// HKLM SOFTWARE\Orvane\Database "DBPath" + "DBFileName" names the cluster
// database in its header) and the running engine, which must be the one
// the backup configuration names. It goes into the archive as the engine's
// own dump (custom format, with its database-level settings and grants)
// beside its logins (name, password verifier, DBA authority); a restore
// brings the logins back first, then replaces the database with the dump.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dump_contents.h"

namespace backupserver {

struct ProductDatabase {
  std::u16string file;    // the Windows path of its database file
  std::string cluster;    // the cluster database it stands for
  std::string socketDir;  // the running engine's
};

// Called while a tool runs; may throw to stop it (the tool is ended).
using WhileWaiting = std::function<void()>;

// False with the reason in *why.
bool LocateProductDatabase(ProductDatabase* database, std::u16string* why);
// The socket of the engine serving this machine now.
bool RunningEngine(std::string* socketDir, std::u16string* why);

std::uint64_t DatabaseBytes(const ProductDatabase& database);
bool DumpDatabase(const ProductDatabase& database, const std::string& dumpFile, const WhileWaiting& waiting,
                  std::string* error);
// The logins that may connect to the database, as JSON.
bool DumpLogins(const ProductDatabase& database, std::string* logins, std::string* error);

// The logins of the backup made or brought up to date; `restored` names
// them (the engine's own roles are never touched).
bool RestoreLogins(const std::string& socketDir, const std::string& logins, std::vector<std::string>* restored,
                   std::string* error);
// A dump's table of contents, read without running any of it.
bool ReadDump(const std::string& dumpFile, DumpContents* contents, std::string* error);
// The dump restored, as a role that is no superuser, into a new product
// database, which then replaces `cluster`; until then `cluster` stays as it
// was. `grantees` may connect to it.
bool RestoreDatabase(const std::string& socketDir, const std::string& cluster, const std::u16string& databaseFile,
                     const DumpContents& contents, const std::string& dumpFile,
                     const std::vector<std::string>& grantees, const WhileWaiting& waiting, std::string* error);

}  // namespace backupserver
