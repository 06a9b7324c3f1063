// A physical copy of the engine's whole cluster, taken online, with a server
// of its own: what dbbackup makes of a database that is in use. The copy's
// database file names it (header `instance=`); a connection to that file
// starts its server, and deleting the file stops the server and removes the
// copy whole.
//
//   $SV_MACHINE/engine/copy-<name>/cluster      the copy (postgres owns it when we are root)
//   $SV_MACHINE/engine/copy-<name>/socket       its socket while it is served
//   $SV_MACHINE/engine/copy-<name>/server.log   its server's log
//   $SV_MACHINE/engine/copy-<name>/file         the host path of its database file
//
// The copy is throw-away: its server runs without durability, so a crash of
// the machine may lose it, which only means making it again.
#pragma once
#include <string>
#include <vector>

#include "engine_home.h"

namespace sqlany {

struct ClusterCopy {
  std::string root;

  std::string ClusterDir() const { return root + "/cluster"; }
  std::string SocketDir() const { return root + "/socket"; }
  std::string LogFile() const { return root + "/server.log"; }
  std::string FileRecord() const { return root + "/file"; }
};

// Names are made by the engine: lower-case letters, digits, at most 32.
bool ValidClusterCopyName(const std::string& name);
// A name not taken in this engine folder.
std::string NewClusterCopyName(const EngineHome& home);
ClusterCopy ClusterCopyOf(const EngineHome& home, const std::string& name);

// The running cluster behind sourceSocketDir copied into `copy` with the WAL
// that makes it consistent, its connections undisturbed. On failure nothing
// of the copy is left.
bool MakeClusterCopy(const std::string& sourceSocketDir, const ClusterCopy& copy, std::string* error);

// Starts the copy's server unless it answers already. The server is nobody's
// child: it outlives the process that connected until the copy is removed
// (and ends by itself once its folder is gone).
bool ServeClusterCopy(const ClusterCopy& copy, std::string* error);

// The database file that names the copy, as recorded ("" when none is).
bool RecordClusterCopyFile(const ClusterCopy& copy, const std::string& fileHost, std::string* error);
std::string ClusterCopyFile(const ClusterCopy& copy);
// Every copy in the engine folder.
std::vector<ClusterCopy> ClusterCopiesIn(const EngineHome& home);

// Whether anything is connected to the copy's server.
bool ClusterCopyInUse(const ClusterCopy& copy);

// Stops the copy's server (immediate shutdown: nothing of it is written
// out) and removes its folder.
bool RemoveClusterCopy(const ClusterCopy& copy, std::string* error);

}  // namespace sqlany
