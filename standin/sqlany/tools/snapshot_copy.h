// The online copy of a database that other connections are using: every
// reader works in one exported snapshot, so the copy is the database as it
// was at one instant while its connections go on undisturbed.
//
//   1. the schema, sequence values and large objects through pg_dump of the
//      snapshot, without the tables' rows;
//   2. the rows of each table streamed in binary from the source straight
//      into the copy, several tables at once, each loaded into a fresh file
//      of its table (no WAL for the load at the engine's minimal WAL level);
//   3. indexes, keys and triggers afterwards, built in parallel.
#pragma once
#include <string>

namespace sqlany::tools {

// `copy` exists and is empty (made from template0). On failure the copy is
// left as it is for the caller to drop.
bool SnapshotCopy(const std::string& socketDir, const std::string& source, const std::string& copy,
                  std::string* error);

}  // namespace sqlany::tools
