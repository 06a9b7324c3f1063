#include "served_databases.h"

#include <unistd.h>

#include <algorithm>

namespace sqlany {

std::string ServedFile(const EngineHome& home) { return home.root + "/served.ini"; }

std::vector<std::string> ReadServedDatabases(const EngineHome& home) {
  std::vector<std::string> databases;
  ReadKeyValues(
      ServedFile(home),
      [](const std::string& key, const std::string& value, void* context) {
        if (key == "database" && !value.empty()) static_cast<std::vector<std::string>*>(context)->push_back(value);
        return true;
      },
      &databases);
  return databases;
}

bool AddServedDatabase(const EngineHome& home, const std::string& database) {
  std::vector<std::string> databases = ReadServedDatabases(home);
  if (std::find(databases.begin(), databases.end(), database) != databases.end()) return true;
  databases.push_back(database);
  std::string text;
  for (const auto& d : databases) text += "database=" + d + "\n";
  return WriteFileAtomically(ServedFile(home), text, 0644);
}

void RemoveServedDatabases(const EngineHome& home) { ::unlink(ServedFile(home).c_str()); }

}  // namespace sqlany
