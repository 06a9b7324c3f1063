// An online copy of a product database into a new cluster database: the
// data through a dump of one consistent snapshot (other connections may stay
// open and keep working), the database's own settings and CONNECT grants
// carried over. The copy is independent of the original.
#pragma once
#include <string>

#include "admin_session.h"

namespace sqlany::tools {

// `session` is on the "postgres" database. On failure the copy is dropped
// again. `databaseFile` is the Windows path of the copy's file.
bool CopyDatabase(AdminSession& session, const std::string& socketDir, const std::string& source,
                  const std::string& copy, const std::string& databaseFile, std::string* error);

}  // namespace sqlany::tools
