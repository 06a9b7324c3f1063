// The databases a running engine serves: those it started itself (its
// command line's and its data sources' files). While it serves one it holds
// the database's file and transaction log open, so neither can be deleted
// (database_file_deletion.h). Kept beside state.ini as
//
//   $SV_MACHINE/engine/served.ini     "database=<cluster database>" a line
//
// written by the engine as it starts its databases and gone when it stops.
#pragma once
#include <string>
#include <vector>

#include "engine_home.h"

namespace sqlany {

std::string ServedFile(const EngineHome& home);
std::vector<std::string> ReadServedDatabases(const EngineHome& home);
// Adds one (written whole or not at all); false when it cannot be written.
bool AddServedDatabase(const EngineHome& home, const std::string& database);
void RemoveServedDatabases(const EngineHome& home);

}  // namespace sqlany
