// "svmachine database <release | schema.sql> [--population N] [--faults a,b]":
// the product database of the machine named by SV_MACHINE, made as the
// install makes it on a server, with the engine tools of D:\SQLANY\win32:
//
//   1. an engine that serves the machine already (its service, or dbsrv7
//      started directly) is used as it is; only when none serves is the
//      engine service ASANYs_<computer name>_SQLANY started;
//   2. dbinit makes the file and its log from HKLM Software\Orvane\Database
//      "DBPath", "DBFileName" and "DBPageSize", with the install's command
//      line, from the working folder d:\sqlany\win32 (a file already there
//      is refused, never touched);
//   3. logged in as the engine's DBA with its factory password, the built-in
//      logins are made with their authorities (install_logins.h), and the
//      release's chain of baseline scripts runs through the engine's driver
//      (release_builder.h; a release names its chain in the ledger
//      machines/schemas/README.md, a script of that folder its own release's
//      chain, any other script runs alone); the first failure names its
//      file and line;
//   4. --population N adds N mailboxes with their data (population.h), and
//      --faults lays the named fault overlays over the data (fault_overlays.h);
//   5. a checkpoint makes the database file as large as the database, the
//      DBA's password changes from the factory one to the installed one,
//      and the logins 0 to 10 are stored in the registry for tabulor;
//   6. the engine service is stopped again if step 1 started it; an engine
//      that served before goes on serving.
// Any failure stops the work with a message, erases a database this run
// made, and stops the engine if it started it; the exit code is then
// non-zero.
//
// The logins are rows of the product's login table (schemora/database_login.h);
// their passwords, and the settings the scripts name, come from the machine's
// secrets store, with the product's shipped values as defaults; none is ever
// printed. The scripts hold no password.
#pragma once
#include <string>
#include <vector>

namespace svtool {

// The install's command lines of the tools, for the database file
// <folder>\<file> (the collation option is empty: these servers are not
// Japanese, hence the two blanks after "-j").
std::string DbinitCommandLine(const std::string& folder, const std::string& file, unsigned pageSize);
std::string DberaseCommandLine(const std::string& folder, const std::string& file);

// What the verb is asked to make.
struct DatabaseRequest {
  std::string what;                 // the release or the script as given
  std::string release;              // the ladder release made ("" for a lone script)
  std::vector<std::string> files;   // the scripts, in order
  int population = 0;
  std::vector<std::string> faults;
};

// The verb's arguments; false with a message for a bad argument, an unknown
// release or fault, or a ledger that does not read.
bool ParseDatabaseRequest(const std::vector<std::string>& args, DatabaseRequest* request, std::string* error);

// Answers the exit code: 0 with its lines on stdout, else 1 with the message
// on stderr.
int DatabaseVerb(const std::vector<std::string>& args);

}  // namespace svtool
