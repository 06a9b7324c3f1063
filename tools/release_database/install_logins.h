// The built-in logins of a product database, set up as the database install
// sets them up: rows 0 to 9 of the login table (schemora/database_login.h)
// with their full names and authorities, the schema owner made a group with
// the other nine as its members, and the table privilege of each row on
// every table. The engine's DBA (rows 10 and 11) exists with the engine.
//
// Passwords come from the machine's secrets store; none is ever printed.
#pragma once
#include <string>
#include <vector>

#include "engine_connection.h"
#include "schemora/database_login.h"
#include "schemora/database_user_attributes.h"

namespace svtool {

// Every row's password, read once.
struct LoginPasswords {
  std::vector<std::string> byRow;  // kDatabaseLoginCount entries

  bool Read(std::string* error);
  const std::string& Of(int row) const { return byRow[static_cast<std::size_t>(row)]; }
  std::string UserId(int row) const;
  // Every password, to keep them out of messages.
  const std::vector<std::string>& All() const { return byRow; }
};

// Rows 0 to 9 as users of the database with their authorities, and the
// schema owner's group; on a connection of a DBA.
bool MakeInstallLogins(EngineConnection& dba, const LoginPasswords& passwords, std::string* error);

// The table privilege of each row on every table of `owner`, on the owner's
// own connection (the engine lets a DBA grant only on tables of users who
// are not DBAs themselves, and the security login is one).
bool GrantTableAccess(EngineConnection& ownerSession, const std::string& owner, std::string* error);

}  // namespace svtool
