#include "database_file_deletion.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "admin_session.h"
#include "cluster_copy.h"
#include "database_file.h"
#include "engine_home.h"
#include "served_databases.h"
#include "win/file_filters.h"
#include "win/machine.h"

namespace sqlany {

namespace {

// A database of the cluster with the file it records, and whether the engine
// holds that file open now.
struct RecordedDatabase {
  std::string name;
  std::string fileHost;  // "" when its file is no path of this machine
  bool inUse = false;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && (a == b || std::filesystem::equivalent(a, b, ec));
}

std::string HostOf(const std::string& windowsPath) {
  std::string host;
  return !windowsPath.empty() && win::MapPathA(windowsPath, host) == 0 ? host : "";
}

bool ReadRecordedDatabases(AdminSession& session, const std::set<std::string>& served,
                           std::vector<RecordedDatabase>* databases) {
  std::vector<Row> rows;
  std::string error;
  if (!session.Query("SELECT d.datname, substr(c, length('sqlany.database_file=') + 1), "
                     "(SELECT count(*) FROM pg_stat_activity a WHERE a.datname = d.datname "
                     "AND a.backend_type = 'client backend')::text "
                     "FROM pg_database d JOIN pg_db_role_setting s ON s.setdatabase = d.oid "
                     "AND s.setrole = 0, unnest(s.setconfig) c "
                     "WHERE c LIKE 'sqlany.database\\_file=%'",
                     {}, &rows, &error))
    return false;
  for (const auto& row : rows) {
    RecordedDatabase d;
    d.name = row[0].value_or("");
    d.fileHost = HostOf(row[1].value_or(""));
    d.inUse = served.count(d.name) != 0 || row[2].value_or("0") != "0";
    databases->push_back(d);
  }
  return true;
}

// The transaction log a database file names, as a host path ("" for none).
std::string LogOf(const std::string& fileHost) {
  DatabaseFileHeader header;
  std::string ignored;
  return ReadDatabaseFile(fileHost, &header, &ignored) ? HostOf(header.logPath) : "";
}

}  // namespace

win::DWORD PrepareFileDeletion(const std::string& /*windowsPath*/, const std::string& hostPath) {
  std::string root;
  try {
    root = win::MachineRoot();
  } catch (const win::MachineError&) {
    return win::ERROR_SUCCESS;  // no machine, no engine
  }
  EngineHome home = HomeOfMachine(root);
  DatabaseFileHeader header;
  std::string ignored;
  bool isDatabaseFile = ReadDatabaseFile(hostPath, &header, &ignored);
  const std::vector<ClusterCopy> copies = ClusterCopiesIn(home);
  auto logOf = std::find_if(copies.begin(), copies.end(),
                            [&](const ClusterCopy& copy) { return SameFile(LogOf(ClusterCopyFile(copy)), hostPath); });
  // Deleting a file of the engine's sweeps what dead copies left.
  if (isDatabaseFile || logOf != copies.end()) SweepClusterCopies(home);
  if (logOf != copies.end() && ClusterCopyInUse(*logOf)) return win::ERROR_SHARING_VIOLATION;
  if (isDatabaseFile && !header.instance.empty()) {
    // A copy of the cluster is held open by its own server while anything
    // is connected; otherwise it goes whole with its file.
    ClusterCopy copy = ClusterCopyOf(home, header.instance);
    if (ClusterCopyInUse(copy) || !RemoveClusterCopy(copy, &ignored)) return win::ERROR_SHARING_VIOLATION;
    return win::ERROR_SUCCESS;
  }
  EngineState state;
  if (!ReadEngineState(home.StateFile(), &state) || state.status != "running" || state.socketDir.empty())
    return win::ERROR_SUCCESS;
  std::string error;
  auto session = AdminSession::Connect(state.socketDir, "postgres", &error);
  if (!session) return win::ERROR_SUCCESS;  // no engine answers: it holds nothing open

  std::vector<std::string> servedList = ReadServedDatabases(home);
  std::set<std::string> served(servedList.begin(), servedList.end());
  if (!state.database.empty()) served.insert(state.database);
  std::vector<RecordedDatabase> databases;
  if (!ReadRecordedDatabases(*session, served, &databases)) return win::ERROR_ACCESS_DENIED;

  std::string own;  // the database whose own file this is
  for (const auto& d : databases) {
    if (SameFile(d.fileHost, hostPath)) {
      if (d.inUse) return win::ERROR_SHARING_VIOLATION;
      if (isDatabaseFile && header.database == d.name) own = d.name;
    } else if (d.inUse && SameFile(LogOf(d.fileHost), hostPath)) {
      return win::ERROR_SHARING_VIOLATION;
    }
  }
  // Without FORCE: a connection that came meanwhile keeps the database, and
  // the file, in use.
  if (!own.empty() && !session->Exec("DROP DATABASE IF EXISTS " + session->Identifier(own), &error))
    return win::ERROR_SHARING_VIOLATION;
  return win::ERROR_SUCCESS;
}

win::DWORD RegisterEngineFileFilter() { return win::RegisterFileSystemFilter(kFileFilterName, kFileFilterLibrary); }

}  // namespace sqlany
