// Where a simulated server keeps its database engine, and what a running
// engine publishes about itself.
//
//   $SV_MACHINE/engine/cluster/     the PostgreSQL cluster (owned by postgres)
//   $SV_MACHINE/engine/socket/      its unix socket, the only way in
//   $SV_MACHINE/engine/cluster.ini  what the engine made of the cluster
//   $SV_MACHINE/engine/state.ini    present while an engine serves it:
//                                   status, engine name, socket folder, pid
//   $SV_MACHINE/engine/server.log   the server's own log (no statement text)
#pragma once
#include <string>

namespace sqlany {

struct EngineHome {
  std::string root;

  std::string ClusterDir() const { return root + "/cluster"; }
  std::string SocketDir() const { return root + "/socket"; }
  std::string ConfigFile() const { return root + "/cluster.ini"; }
  std::string StateFile() const { return root + "/state.ini"; }
  std::string LogFile() const { return root + "/server.log"; }
};

EngineHome HomeOfMachine(const std::string& machineRoot);

// The running engine as state.ini tells it. A client reaches the cluster
// through socketDir, which a test machine may point at a shared engine.
struct EngineState {
  std::string status;      // "starting", "running" or "stopping"
  std::string engineName;  // the -n name ("DEMO_SQLANY")
  std::string socketDir;
  std::string database;    // the database of a connection that names none
  long pid = 0;            // the engine program
};

// False when there is none, or when the program that wrote it runs no more.
bool ReadEngineState(const std::string& stateFile, EngineState* state);
// Written whole or not at all (temporary file and rename).
bool WriteEngineState(const std::string& stateFile, const EngineState& state);
void RemoveEngineState(const std::string& stateFile);

// Simple "key=value" files of the engine (cluster.ini, state.ini).
bool ReadKeyValues(const std::string& path,
                   bool (*each)(const std::string& key, const std::string& value, void* context),
                   void* context);
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode);

}  // namespace sqlany
