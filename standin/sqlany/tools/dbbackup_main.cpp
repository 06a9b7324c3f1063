// dbbackup -c "<login>" [-d] [-t] [-w] [-y] [-o <messages>] <folder>: an
// online copy of the running product database as vorndat1.db with its log
// vornlog1.log in the folder, a database of its own. -y replaces a copy
// already there (never a read-only one); messages go to the -o file as well
// as to stdout.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "cluster_copy.h"
#include "database_copy.h"
#include "database_file.h"
#include "product_database.h"
#include "tool_common.h"
#include "win/fault.h"
#include "win/machine.h"

using namespace sqlany;
using namespace sqlany::tools;

namespace {

std::string messagesHost;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  if (!messagesHost.empty()) {
    std::ofstream out(messagesHost, std::ios::binary | std::ios::app);
    out << line << "\r\n";
  }
}

int Failed(const std::string& message) {
  Say("Backup failed: " + message);
  return Fail("dbbackup", message);
}

// Copies of one folder share a prefix; each run makes a new one beside the
// copy in use and only then swaps the file over to it, so a failed run leaves
// the previous copy as it was.
std::string CopyPrefix(const std::string& source, const std::string& folder) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(Lower(folder)));
  return ClusterDatabaseName(source.substr(0, 40) + "_bk_" + std::string(hash, 8));
}

std::string NewCopyName(const std::string& prefix) {
  char suffix[9];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(std::random_device{}()));
  return prefix + "_" + suffix;
}

bool Writable(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) != 0 || (st.st_mode & S_IWUSR) != 0;
}

// The header and an empty log written beside the files they replace, then
// renamed over them.
bool InstallFiles(const std::string& fileHost, const std::string& logHost,
                  const DatabaseFileHeader& header, std::uint64_t bytes, std::string* error) {
  const std::string fileNew = fileHost + ".new", logNew = logHost + ".new";
  bool ok = WriteDatabaseFile(fileNew, header, error) && GrowDatabaseFile(fileNew, bytes, error);
  if (ok && !std::ofstream(logNew, std::ios::binary | std::ios::trunc)) {
    *error = "cannot write \"" + header.logPath + "\"";
    ok = false;
  }
  if (ok && (::rename(logNew.c_str(), logHost.c_str()) != 0 ||
             ::rename(fileNew.c_str(), fileHost.c_str()) != 0)) {
    *error = "cannot replace the copy's files: " + std::string(std::strerror(errno));
    ok = false;
  }
  std::error_code ignored;
  std::filesystem::remove(fileNew, ignored);
  std::filesystem::remove(logNew, ignored);
  return ok;
}

// Every other copy this folder ever had (an earlier run's, or one a run
// that died left behind).
std::string DropOtherCopies(AdminSession& session, const std::string& prefix,
                            const std::string& keep, const std::string& live) {
  std::vector<Row> rows;
  std::string error;
  if (!session.Query("SELECT datname FROM pg_database WHERE left(datname, length($1)) = $1 "
                     "AND datname <> $2 AND datname <> $3",
                     {prefix, keep, live}, &rows, &error))
    return error;
  for (const auto& row : rows)
    if (!DropProductDatabase(session, row[0].value_or(""), &error)) return error;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error, folderHost;
  if (!ParseOptions(argc, argv, "c o", "d t w y q n r x", &o, &error)) return Fail("dbbackup", error);
  if (!o.Has("c") || o.positional.size() != 1)
    return Fail("dbbackup", "usage: dbbackup -c \"<connection>\" [-d] [-t] [-w] [-y] [-o <file>] <folder>");
  std::string folder = o.positional[0];
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (o.Has("o") && !HostPathOf(o.Value("o"), &messagesHost, &error)) return Fail("dbbackup", error);
  if (!HostPathOf(folder, &folderHost, &error)) return Failed(error);
  if (!messagesHost.empty()) {  // a fresh message file for this run
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(messagesHost).parent_path(), ignored);
    std::ofstream(messagesHost, std::ios::trunc);
  }

  Login login;
  if (!Authenticate(o.Value("c"), &login, &error)) return Failed(error);
  const std::string fileWin = folder + "\\vorndat1.db", logWin = folder + "\\vornlog1.log";
  const std::string fileHost = folderHost + "/vorndat1.db", logHost = folderHost + "/vornlog1.log";
  const std::string prefix = CopyPrefix(login.database, folder);
  const std::string copy = NewCopyName(prefix);
  if (prefix.empty() || prefix == login.database)
    return Failed("no name for the copy of " + login.database);

  std::error_code ec;
  bool present = std::filesystem::exists(fileHost, ec) || std::filesystem::exists(logHost, ec);
  if (present && !o.Has("y")) return Failed("\"" + fileWin + "\" exists; -y replaces it");
  if (!Writable(fileHost) || !Writable(logHost))
    return Failed("\"" + fileWin + "\" or its log is read-only");
  DatabaseFileHeader old;
  if (std::filesystem::exists(fileHost, ec) && ReadDatabaseFile(fileHost, &old, &error) &&
      old.database == login.database && old.instance.empty())
    return Failed("\"" + fileWin + "\" is the database being backed up");

  auto session = AdminOn(login, "postgres", &error);
  if (!session) return Failed(error);
  std::vector<Row> rows;
  if (!session->Query("SELECT coalesce((SELECT split_part(c, '=', 2) FROM pg_db_role_setting s, "
                      "unnest(s.setconfig) c WHERE s.setdatabase = d.oid AND s.setrole = 0 AND "
                      "c LIKE 'sqlany.page\\_size=%'), '4096') FROM pg_database d WHERE d.datname = $1",
                      {login.database}, &rows, &error) || rows.empty())
    return Failed(error.empty() ? "database " + login.database + " not found" : error);
  unsigned pageSize = static_cast<unsigned>(std::stoul(rows[0][0].value_or("4096")));

  // What dead runs left (a copy half made, its processes, what its base
  // backup held of the engine) goes before this run needs the engine.
  const EngineHome home = HomeOfMachine(win::MachineRoot());
  SweepClusterCopies(home);

  Say("Backing up database " + login.database + " to " + folder);
  // A database in use is copied with the whole cluster, its files as they
  // are and the WAL that makes them consistent, so that its connections go
  // on undisturbed; a quiet one file by file inside the cluster.
  rows.clear();
  if (!session->Query("SELECT count(*)::text FROM pg_stat_activity WHERE datname = $1 AND "
                      "backend_type = 'client backend'",
                      {login.database}, &rows, &error) || rows.empty())
    return Failed(error);
  const bool inUse = rows[0][0].value_or("0") != "0";
  DatabaseFileHeader made{copy, pageSize, logWin};
  ClusterCopy clusterCopy;
  std::unique_ptr<ClusterCopyClaim> claim;  // held until this run ends
  if (inUse) {
    if (!(claim = ClusterCopyClaim::New(home, &error))) return Failed(error);
    clusterCopy = claim->Copy();
    made = DatabaseFileHeader{login.database, pageSize, logWin, clusterCopy.Name()};
    if (auto code = win::fault::Check("DatabaseCopy"))
      return Failed("the copy failed (fault " + std::to_string(*code) + ")");
    if (!MakeClusterCopy(login.socketDir, clusterCopy, &error)) return Failed(error);
  } else if (!CopyDatabase(*session, login.socketDir, login.database, copy, fileWin, &error)) {
    return Failed(error);
  }
  auto discard = [&] {
    std::string ignored;
    if (inUse) RemoveClusterCopy(clusterCopy, &ignored);
    else DropProductDatabase(*session, copy, &ignored);
  };

  rows.clear();
  std::uint64_t bytes = 0;
  if (session->Query("SELECT pg_database_size($1)::text", {inUse ? login.database : copy}, &rows, &error) &&
      !rows.empty())
    bytes = std::stoull(rows[0][0].value_or("0"));
  std::filesystem::create_directories(folderHost, ec);
  if ((inUse && !RecordClusterCopyFile(clusterCopy, fileHost, &error)) ||
      !InstallFiles(fileHost, logHost, made, bytes, &error)) {
    discard();
    return Failed(error);
  }
  std::string leftover = DropOtherCopies(*session, prefix, inUse ? "" : copy, login.database);
  std::string removal;
  if (!old.instance.empty() && old.instance != made.instance &&
      !RemoveClusterCopy(ClusterCopyOf(home, old.instance), &removal) &&
      leftover.empty())
    leftover = removal;
  if (!leftover.empty()) Say("An earlier copy could not be removed: " + leftover);
  Say("Database backup completed");
  return 0;
}
