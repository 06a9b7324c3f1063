// Makes a product database at a release on an empty database of the
// engine, through the engine's driver and as the install would have left
// it: the built-in logins with their authorities and group (install_logins.h),
// the baseline scripts of the release's chain run statement by statement as
// the schema owner (and, after SETUSER, as the security login), every
// table's privileges, and the release in the service record.
//
// Shared by "svmachine database" and the tests' release databases.
#pragma once
#include <string>
#include <vector>

#include "install_logins.h"
#include "schema_script.h"

namespace svtool {

struct ReleaseBuild {
  std::string database;      // the driver's parameters naming the database (engine_connection.h)
  std::string dbaPassword;   // of the engine's DBA "dba" as it stands now
  std::string release;       // written to the service record ("" to leave it)
  std::vector<std::string> files;  // the scripts, in order
  // A build that goes on from an earlier one on the same database has its
  // logins already, and may leave the grants to its last part.
  bool makeLogins = true;
  bool grantTables = true;
};

struct BuildCount {
  int statements = 0;
  int files = 0;
};

// False with a message naming the file and line of a failing statement.
bool BuildRelease(const ReleaseBuild& build, const LoginPasswords& passwords, BuildCount* count,
                  std::string* error);

// Reads and splits one script with its settings filled; `secrets` gets the
// stored passwords written in.
bool ReadScript(const std::string& file, std::vector<ScriptStatement>* statements,
                std::vector<std::string>* secrets, std::string* error);

}  // namespace svtool
