// A database's integrity as dbvalid reports it: every index sound (amcheck),
// every table readable, every foreign key and check constraint holding.
#pragma once
#include <string>
#include <vector>

#include "admin_session.h"

namespace sqlany::tools {

// The findings, one line each; false when the check itself could not run.
bool CheckIntegrity(AdminSession& session, std::vector<std::string>* findings, std::string* error);

}  // namespace sqlany::tools
