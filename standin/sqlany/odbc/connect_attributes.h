// The engine's connection parameters (a data source's values and a
// connection string's "KEY=value" pairs, long or short names) and the
// cluster connection they mean.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace sqlany {

// Canonical parameter names: UID, PWD, DBN, DBF, ENG, DSN, START, ASTOP,
// INT, DBG, LINKS, CS, ENP, ... (unknown keys keep their upper-case name).
std::string CanonicalParameter(std::string_view key);

using ConnectParameters = std::map<std::string, std::string>;

// "UID=dba;PWD={a;b}" (braces quote, "}}" is a brace); a leading "ODBC;" is
// ignored. Later keys win.
ConnectParameters ParseConnectString(std::string_view text);
// Adds the values of the data source (user odbc.ini, then system odbc.ini,
// as the driver manager finds them) that the parameters do not set yet.
// False when no such data source exists.
bool AddDataSourceValues(const std::string& dataSource, ConnectParameters* parameters);

// Where a connection goes in the cluster.
struct ConnectTarget {
  std::string socketDir;
  std::string database;       // cluster database
  std::string user;           // lower case
  std::string password;
  std::string engineName;
  std::string databaseName;   // the engine's name for the database
  std::string databaseFile;   // host path of its file ("" when not known)
  unsigned pageSize = 4096;
};

struct ConnectFailure {
  int native = 0;
  std::string sqlstate;
  std::string message;
  bool needsLogin = false;    // the user would have been asked for a user ID
};

bool ResolveTarget(const ConnectParameters& parameters, ConnectTarget* target,
                   ConnectFailure* failure);

// The psqlODBC connection string (no DSN: every value is given).
std::string PsqlodbcConnectString(const ConnectTarget& target);

}  // namespace sqlany
