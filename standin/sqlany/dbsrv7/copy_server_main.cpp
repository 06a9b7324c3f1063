// sqlany_copy_server <copy folder> [-astop]: the watcher of the server of a
// copy of the engine's cluster (engine/copy_server.h), started by the first
// connection to the copy, never by hand. It runs the server as its child
// and ends with it; -astop stops the server when its last connection has
// gone.
#include <cstdio>
#include <cstring>
#include <string>

#include "cluster_copy.h"
#include "copy_server.h"

int main(int argc, char** argv) {
  const bool autoStop = argc == 3 && std::strcmp(argv[2], "-astop") == 0;
  const sqlany::ClusterCopy copy{argc >= 2 ? argv[1] : ""};
  if ((argc != 2 && !autoStop) || copy.root.empty() || copy.root[0] != '/' ||
      !sqlany::ValidClusterCopyName(copy.Name())) {
    std::fprintf(stderr, "usage: %s <folder of a copy of the cluster> [-astop]\n", sqlany::kCopyServerProgram);
    return 2;
  }
  return sqlany::WatchClusterCopyServer(copy, autoStop);
}
