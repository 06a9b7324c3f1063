// "svmachine database <schema.sql>": the product database of the machine
// named by SV_MACHINE, made as the install makes it on a server, with the
// engine tools of D:\SQLANY\win32:
//
//   1. the engine service ASANYs_<computer name>_SQLANY is started;
//   2. dbinit makes the file and its log from HKLM Software\Orvane\Database
//      "DBPath", "DBFileName" and "DBPageSize", with the install's command
//      line, from the working folder d:\sqlany\win32 (a file already there
//      is refused, never touched);
//   3. logged in as the engine's DBA with its factory password, the schema
//      owner's login is made (CONNECT and RESOURCE);
//   4. the schema script runs as the schema owner, statement by statement
//      ("go"-separated, schema_script.h); the first failure names its line;
//   5. the DBA's password changes from the factory one to the installed one;
//   6. the engine service is stopped again.
// Any failure stops the work with a message, erases a database this run
// made, and stops the engine; the exit code is then non-zero.
//
// The logins are rows of the product's login table (schemora/database_login.h):
// the engine's DBA with its factory password (row 11), the DBA password the
// install gives (row 10) and the schema owner vorn (row 0). Their passwords
// come from the machine's secrets store, with the product's shipped values as
// defaults; none is ever printed. The script holds no password: the tool
// makes the logins before it runs.
#pragma once
#include <string>

namespace svtool {

// The install's command lines of the tools, for the database file
// <folder>\<file> (the collation option is empty: these servers are not
// Japanese, hence the two blanks after "-j").
std::string DbinitCommandLine(const std::string& folder, const std::string& file, unsigned pageSize);
std::string DberaseCommandLine(const std::string& folder, const std::string& file);

// Answers the exit code: 0 with one line on stdout, else 1 with the message
// on stderr.
int DatabaseVerb(const std::string& schemaFile);

}  // namespace svtool
