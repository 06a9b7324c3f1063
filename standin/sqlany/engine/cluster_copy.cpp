#include "cluster_copy.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster.h"
#include "server_process.h"

namespace sqlany {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCopyPrefix = "copy-";

// A copy is thrown away after use and made again after a crash, so its
// server trades durability for speed: no syncing, no full-page images, the
// least WAL, checkpoints only when much WAL has been written, room for
// index builds, and no vacuum of its own for the few minutes it lives.
// Never the live engine's settings.
constexpr const char* kThrowAwaySettings[] = {
    "fsync=off",          "synchronous_commit=off",       "full_page_writes=off",
    "wal_level=minimal",  "max_wal_senders=0",            "max_wal_size=16GB",
    "checkpoint_timeout=1h", "maintenance_work_mem=1GB",  "shared_buffers=256MB",
    "autovacuum=off",
};

// The copy's server outlives whoever connected: fork twice, the middle
// process leaves its session and ends at once, so the server belongs to
// nobody's process group and is reaped by init. Only async-signal-safe calls
// after fork.
bool SpawnDetached(const std::vector<std::string>& args, const ServerAccount& account,
                   const std::string& logFile) {
  ChildFiles files(args, account, logFile);
  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    EnterServerChild(files, account);
    ::execv(files.argv[0], files.argv.data());
    ::_exit(127);
  }
  return middle > 0 && WaitExit(middle) == 0;
}

// The copy's server as its postmaster.pid names it (0 when none): the pid,
// only when the file is that server's own (its data folder is the copy's).
pid_t CopyServerPid(const ClusterCopy& copy) {
  std::ifstream in(copy.ClusterDir() + "/postmaster.pid");
  std::string pidLine, dataDir;
  if (!std::getline(in, pidLine) || !std::getline(in, dataDir) || dataDir != copy.ClusterDir()) return 0;
  long pid = std::atol(pidLine.c_str());
  return pid > 1 && ::kill(static_cast<pid_t>(pid), 0) == 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

bool ValidClusterCopyName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string NewClusterCopyName(const EngineHome& home) {
  std::random_device random;
  for (;;) {
    char name[9];
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(random()));
    if (::access(ClusterCopyOf(home, name).root.c_str(), F_OK) != 0) return name;
  }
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
  // The copy is thrown away after use: no sync of its files and no manifest.
  pid_t pid = Spawn({PostgresBinDir() + "/pg_basebackup", "-h", sourceSocketDir, "-U", kAdminRole, "-D",
                     copy.ClusterDir(), "-X", "stream", "-c", "fast", "--no-sync", "--no-manifest",
                     "--no-password"},
                    account, copy.LogFile(), SIGINT);
  if (pid < 0 || WaitExit(pid) != 0) {
    *error = "the base backup of the engine's cluster failed (see " + copy.LogFile() + ")";
    RemoveClusterCopy(copy, &ignored);
    return false;
  }
  return true;
}

bool ServeClusterCopy(const ClusterCopy& copy, std::string* error) {
  if (ClusterAnswers(copy.SocketDir())) return true;
  ServerAccount account;
  if (!FindAccount(&account, error)) return false;
  if (::access((copy.ClusterDir() + "/PG_VERSION").c_str(), F_OK) != 0) {
    *error = "the copy \"" + copy.root + "\" does not exist";
    return false;
  }
  std::vector<std::string> args = {PostgresBinDir() + "/postgres", "-D", copy.ClusterDir(), "-c",
                                   "unix_socket_directories=" + copy.SocketDir(), "-c", "listen_addresses="};
  for (const char* setting : kThrowAwaySettings) {
    args.push_back("-c");
    args.push_back(setting);
  }
  if (!CopyServerPid(copy) && !SpawnDetached(args, account, copy.LogFile())) {
    *error = "cannot start the copy's server (see " + copy.LogFile() + ")";
    return false;
  }
  // A server that ends while starting (another one took the copy meanwhile,
  // or its recovery failed) leaves no postmaster.pid of its own behind.
  auto deadline = Clock::now() + std::chrono::seconds(120);
  auto settle = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    if (ClusterAnswers(copy.SocketDir())) return true;
    if (Clock::now() > settle && !CopyServerPid(copy)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  *error = "the copy's server did not start (see " + copy.LogFile() + ")";
  return false;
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
    if (name.rfind(kCopyPrefix, 0) == 0 && ValidClusterCopyName(name.substr(std::strlen(kCopyPrefix))))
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
                        "'client backend' AND pid <> pg_backend_pid()",
                        {}, &rows, &error) || rows.empty())
      return true;  // it answers but cannot tell: taken as in use
    if (rows[0][0].value_or("0") == "0") return false;
    if (Clock::now() > deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool RemoveClusterCopy(const ClusterCopy& copy, std::string* error) {
  // Immediate shutdown: the copy goes next, so nothing of it is written out.
  if (pid_t pid = CopyServerPid(copy)) {
    ::kill(pid, SIGQUIT);
    if (!WaitGone(pid, std::chrono::seconds(10))) {
      ::kill(pid, SIGKILL);
      WaitGone(pid, std::chrono::seconds(5));
    }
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
