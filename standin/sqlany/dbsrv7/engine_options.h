// The engine program's command line: server options, database files and
// the options of each file, as the engine takes them. "-hv<service>" adds
// the options kept in the service's registry key ("Parameters" under
// SYSTEM\CurrentControlSet\Services\<service>\Parameters).
#pragma once
#include <string>
#include <vector>

namespace sqlany {

struct EngineDatabaseOption {
  std::string file;  // Windows path
  std::string name;  // -n after the file: the database's name
};

struct EngineOptions {
  std::string engineName;    // -n before any file
  std::string serviceKey;    // -hv
  std::vector<EngineDatabaseOption> databases;
  std::string error;         // a malformed command line
};

EngineOptions ParseEngineOptions(const std::vector<std::string>& args);

}  // namespace sqlany
