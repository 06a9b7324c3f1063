#include "cluster_copy.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster.h"
#include "copy_processes.h"
#include "copy_server.h"
#include "server_process.h"
#include "win/fault.h"

namespace sqlany {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCopyPrefix = "copy-";

}  // namespace

bool ValidClusterCopyName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string ClusterCopy::Name() const {
  const std::string folder = root.substr(root.find_last_of('/') + 1);
  return folder.rfind(kCopyPrefix, 0) == 0 ? folder.substr(std::strlen(kCopyPrefix)) : "";
}

ClusterCopy ClusterCopyOf(const EngineHome& home, const std::string& name) {
  return ClusterCopy{home.root + "/" + kCopyPrefix + name};
}

bool MakeClusterCopy(const std::string& sourceSocketDir, const ClusterCopy& copy, std::string* error) {
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  if (copy.SocketDir().size() + sizeof("/.s.PGSQL.5432") > 107) {
    *error = "the copy's socket folder \"" + copy.SocketDir() + "\" is too long for a socket";
    return false;
  }
  ServerAccount self;
  std::string ignored;
  // The copy's folder is in the engine's, which the server must reach.
  if (!LetServerThrough(copy.root.substr(0, copy.root.find_last_of('/')), account, error) ||
      !MakeFolder(copy.root, 0755, self, error) ||
      !MakeFolder(copy.ClusterDir(), 0700, account, error) || !MakeFolder(copy.SocketDir(), 0755, account, error)) {
    RemoveClusterCopy(copy, &ignored);
    return false;
  }
  // The copy's processes must end with the tool that makes it, whatever
  // ends the tool. So the base backup fetches the WAL that makes the copy
  // consistent itself, at its end: it is one process, which gets SIGKILL
  // when its starter ends (a streaming base backup forks a WAL streamer of
  // its own, which would outlive a killed tool and go on holding the live
  // engine's WAL senders and a slot, writing its WAL into the copy). Until
  // it is fetched, that WAL is kept on the live engine by a temporary slot
  // of this process's own session, which the engine drops when the session
  // ends, however this process ends.
  auto session = AdminSession::Connect(sourceSocketDir, "postgres", error);
  if (!session || !session->Query("SELECT pg_create_physical_replication_slot($1, true, true)",
                                  {copy.BaseBackupTag()}, nullptr, error)) {
    *error = "the WAL of the engine's cluster cannot be kept for its copy: " + *error;
    RemoveClusterCopy(copy, &ignored);
    return false;
  }
  // The copy is thrown away after use: no sync of its files and no manifest.
  std::vector<std::string> args = {PostgresBinDir() + "/pg_basebackup", "-h", sourceSocketDir, "-U", kAdminRole,
                                   "-d", "application_name=" + copy.BaseBackupTag(), "-D", copy.ClusterDir(),
                                   "-X", "fetch", "-c", "fast", "--no-sync", "--no-manifest", "--no-password"};
  // Tests slow it down to meet it half-way.
  if (auto rate = win::fault::Check("BaseBackupRate")) args.push_back("--max-rate=" + std::to_string(*rate));
  pid_t pid = Spawn(args, account, copy.LogFile(), SIGKILL);
  if (pid < 0 || WaitExit(pid) != 0) {
    *error = "the base backup of the engine's cluster failed (see " + copy.LogFile() + ")";
    RemoveClusterCopy(copy, &ignored);
    return false;
  }
  return true;
}

bool RecordClusterCopyFile(const ClusterCopy& copy, const std::string& fileHost, std::string* error) {
  if (WriteFileAtomically(copy.FileRecord(), fileHost + "\n", 0644)) return true;
  *error = "cannot write \"" + copy.FileRecord() + "\"";
  return false;
}

std::string ClusterCopyFile(const ClusterCopy& copy) {
  std::ifstream in(copy.FileRecord());
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<ClusterCopy> ClusterCopiesIn(const EngineHome& home) {
  std::vector<ClusterCopy> copies;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home.root, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory(ec) && name.rfind(kCopyPrefix, 0) == 0 &&
        ValidClusterCopyName(name.substr(std::strlen(kCopyPrefix))))
      copies.push_back(ClusterCopy{entry.path().string()});
  }
  return copies;
}

bool ClusterCopyInUse(const ClusterCopy& copy) {
  if (!ClusterAnswers(copy.SocketDir())) return false;
  std::string error;
  auto session = AdminSession::Connect(copy.SocketDir(), "postgres", &error);
  if (!session) return ClusterAnswers(copy.SocketDir());
  // A connection just closed leaves its backend for a moment: give it time
  // to end before the copy counts as in use.
  auto deadline = Clock::now() + std::chrono::seconds(3);
  for (;;) {
    std::vector<Row> rows;
    if (!session->Query("SELECT count(*)::text FROM pg_stat_activity WHERE backend_type = "
                        "'client backend' AND pid <> pg_backend_pid() AND application_name <> $1",
                        {kCopyWatcherSession}, &rows, &error) || rows.empty())
      return true;  // it answers but cannot tell: taken as in use
    if (rows[0][0].value_or("0") == "0") return false;
    if (Clock::now() > deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool RemoveClusterCopy(const ClusterCopy& copy, std::string* error) {
  // Its server by an immediate shutdown (the copy goes next, so nothing of
  // it is written out), and whatever else of the copy runs: a base backup
  // of a run that died.
  if (!EndCopyProcesses(copy, std::chrono::seconds(20))) {
    *error = "the processes of the copy \"" + copy.root + "\" do not end";
    return false;
  }
  std::error_code ec;
  std::filesystem::remove_all(copy.root, ec);
  if (ec) {
    *error = "cannot remove the copy \"" + copy.root + "\": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace sqlany
