// The processes of one copy of the cluster (cluster_copy.h): its server
// and a base backup into it. A process is the copy's only when it runs one
// of the engine's PostgreSQL programs and its command line names the
// copy's cluster folder, a folder of this machine's engine; no other
// process is ever signalled, and a process is signalled through a pidfd
// taken before that check, so that its pid cannot pass to another meanwhile.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <vector>

#include "cluster_copy.h"

namespace sqlany {

enum class CopyProgram { kNone, kServer, kBaseBackup };

// What the process is to the copy (kNone: not the copy's).
CopyProgram CopyProgramOf(pid_t pid, const ClusterCopy& copy);

// Every process of the copy now running.
std::vector<pid_t> CopyProcesses(const ClusterCopy& copy);

// Sends the signal when the process is the copy's; false otherwise.
bool SignalCopyProcess(pid_t pid, const ClusterCopy& copy, int signal);

// Ends every process of the copy: the server by an immediate shutdown
// (which ends its backends too), then whatever is left by SIGKILL. False
// when one is still there after the limit.
bool EndCopyProcesses(const ClusterCopy& copy, std::chrono::milliseconds limit);

}  // namespace sqlany
