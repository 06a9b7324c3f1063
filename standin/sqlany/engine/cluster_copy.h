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
//   $SV_MACHINE/engine/copy-<name>/serve.lock   taken by whoever asks for its server, and by
//                                               the server's watcher while it stops it
//   $SV_MACHINE/engine/copy-<name>.lock         the claim of the run that makes the copy,
//                                               locked while that run lives
//
// Lifecycle. Every process of a copy ends with the tool that started it:
// the base backup is one process that dies with the tool, whatever ends
// the tool (SIGKILL included), and the server dies with its watcher. A copy
// belongs to the run that makes it while that run lives (its claim), then
// to the database file that names it; any other copy is a stray of a run
// that died or of a file that went, and the next copy or deletion sweeps it
// (SweepClusterCopies): its processes, its folder, and what its base backup
// held of the live engine.
//
// The copy is throw-away: its server runs without durability, so a crash of
// the machine may lose it, which only means making it again.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_home.h"

namespace sqlany {

struct ClusterCopy {
  std::string root;

  std::string Name() const;  // <name> of copy-<name>
  std::string ClusterDir() const { return root + "/cluster"; }
  std::string SocketDir() const { return root + "/socket"; }
  std::string LogFile() const { return root + "/server.log"; }
  std::string FileRecord() const { return root + "/file"; }
  std::string ServeLock() const { return root + "/serve.lock"; }
  std::string ClaimFile() const { return root + ".lock"; }
  // The application name of its base backup's connection, and the name of
  // the replication slot that keeps the WAL it needs on the live engine.
  std::string BaseBackupTag() const { return "sqlany_copy_" + Name(); }
};

// Names are made by the engine: lower-case letters, digits, at most 32.
bool ValidClusterCopyName(const std::string& name);
ClusterCopy ClusterCopyOf(const EngineHome& home, const std::string& name);

// The hold of the run that makes a copy: while it is held (and while the
// process holding it lives, since the kernel drops the lock with it) no
// sweep takes the copy. Dropping it removes the claim file.
class ClusterCopyClaim {
 public:
  // A new copy of the engine folder, claimed: a name no copy or claim has.
  static std::unique_ptr<ClusterCopyClaim> New(const EngineHome& home, std::string* error);
  ~ClusterCopyClaim();
  ClusterCopyClaim(const ClusterCopyClaim&) = delete;
  ClusterCopyClaim& operator=(const ClusterCopyClaim&) = delete;

  const ClusterCopy& Copy() const { return copy_; }

 private:
  ClusterCopyClaim(ClusterCopy copy, int fd) : copy_(std::move(copy)), fd_(fd) {}
  ClusterCopy copy_;
  int fd_;
};

// The running cluster behind sourceSocketDir copied into `copy` (claimed by
// the caller) with the WAL that makes it consistent, its connections
// undisturbed. On failure nothing of the copy is left.
bool MakeClusterCopy(const std::string& sourceSocketDir, const ClusterCopy& copy, std::string* error);

// Starts the copy's server unless it answers already. The server runs under
// a watcher of its own, nobody's child: it outlives the process that
// connected until the copy is removed, and ends once its folder is gone.
// With autoStop (a connection's ASTOP=YES) a server this call starts also
// stops when its last connection has gone.
bool ServeClusterCopy(const ClusterCopy& copy, bool autoStop, std::string* error);
// The copy's server process (0 when none runs).
pid_t ClusterCopyServerPid(const ClusterCopy& copy);

// The database file that names the copy, as recorded ("" when none is).
bool RecordClusterCopyFile(const ClusterCopy& copy, const std::string& fileHost, std::string* error);
std::string ClusterCopyFile(const ClusterCopy& copy);
// Every copy folder in the engine folder.
std::vector<ClusterCopy> ClusterCopiesIn(const EngineHome& home);

// Whether anything is connected to the copy's server (its watcher aside).
bool ClusterCopyInUse(const ClusterCopy& copy);

// Ends the copy's processes (its server by an immediate shutdown: nothing
// of it is written out) and removes its folder.
bool RemoveClusterCopy(const ClusterCopy& copy, std::string* error);

// Removes every copy of the engine folder that no live run claims and no
// database file names (a copy in use aside), ends its processes, and frees
// the live engine's WAL senders and slots that a dead run's base backup
// held. Only this machine's copies and their own processes are touched.
void SweepClusterCopies(const EngineHome& home);

}  // namespace sqlany
