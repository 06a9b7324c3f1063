// The server of a copy of the cluster (cluster_copy.h) and its watcher.
//
// ServeClusterCopy starts the watcher, the program sqlany_copy_server of the
// build, detached from whoever connects; the watcher runs the copy's server
// as its child and ends with it, and the server gets a fast shutdown when
// the watcher ends, however it ends. Removing the copy stops the server
// (RemoveClusterCopy; a server whose folder went otherwise ends by itself
// within a minute). With autoStop (the ASTOP=YES of the connection that
// started it) the watcher stops the server, by a fast shutdown that keeps
// the copy whole, once nothing has been connected for kIdleGrace and
// nobody has asked for the server (ServeClusterCopy) for kRequestGrace, so
// that a connection closed and opened again at once, or one still on its
// way, keeps it.
// Asking and stopping exclude each other through the copy's serve lock: a
// request waits while a stop is under way and then starts a new server, so
// no connection ever meets a server that is stopping under it.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "cluster_copy.h"

namespace sqlany {

inline constexpr const char* kCopyServerProgram = "sqlany_copy_server";
// The watcher's own session on the server, which is no connection of the copy.
inline constexpr const char* kCopyWatcherSession = "sqlany_copy_watcher";
inline constexpr std::chrono::seconds kIdleGrace{2};
inline constexpr std::chrono::seconds kRequestGrace{5};

// The server's command line: the copy's cluster on its own socket, with the
// settings of a database that is thrown away.
std::vector<std::string> ClusterCopyServerCommand(const ClusterCopy& copy);

// The watcher: runs the server until it ends (the program's whole work);
// its exit code.
int WatchClusterCopyServer(const ClusterCopy& copy, bool autoStop);

}  // namespace sqlany
