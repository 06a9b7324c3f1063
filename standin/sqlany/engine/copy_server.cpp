#include "copy_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "admin_session.h"
#include "cluster.h"
#include "copy_processes.h"
#include "server_process.h"
#include "win/loader.h"

namespace sqlany {

namespace {

using Clock = std::chrono::steady_clock;

// A copy is thrown away after use and made again after a crash, so its
// server trades durability for speed: no syncing, no full-page images, the
// least WAL, checkpoints only when much WAL has been written, room for
// index builds, and no vacuum of its own for the few minutes it lives; the
// driver may run its batches faster (odbc/throwaway_batch.h). Never the live
// engine's settings.
constexpr const char* kThrowAwaySettings[] = {
    "fsync=off",          "synchronous_commit=off",       "full_page_writes=off",
    "wal_level=minimal",  "max_wal_senders=0",            "max_wal_size=16GB",
    "checkpoint_timeout=1h", "maintenance_work_mem=1GB",  "shared_buffers=256MB",
    "autovacuum=off",     "sqlany.throw_away=on",
};

int OpenServeLock(const ClusterCopy& copy) {
  return ::open(copy.ServeLock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

int Lock(int fd, int how) {
  int rc;
  while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
  }
  return rc;
}

// A request for the server, noted as the serve lock's time once any stop
// under way has ended.
void AskForServer(const ClusterCopy& copy) {
  const int fd = OpenServeLock(copy);
  if (fd < 0) return;
  if (Lock(fd, LOCK_SH) == 0) ::futimens(fd, nullptr);
  ::close(fd);
}

bool AskedWithin(const ClusterCopy& copy, int fd, std::chrono::seconds grace) {
  struct stat st{};
  if ((fd >= 0 ? ::fstat(fd, &st) : ::stat(copy.ServeLock().c_str(), &st)) != 0) return false;
  const auto asked = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - asked < grace;
}

// The watcher outlives whoever connected: fork twice, the middle process
// leaves its session and ends at once, so the watcher belongs to nobody's
// process group and is reaped by init. It runs as we do and starts the
// server as the server account. Only async-signal-safe calls after fork.
bool SpawnWatcher(const ClusterCopy& copy, bool autoStop) {
  std::vector<std::string> args = {win::BuildProgramFolder() + "/" + kCopyServerProgram, copy.root};
  if (autoStop) args.push_back("-astop");
  const ServerAccount self;
  ChildFiles files(args, self, copy.LogFile());
  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    EnterServerChild(files, self);
    ::execv(files.argv[0], files.argv.data());
    ::_exit(127);
  }
  return middle > 0 && WaitExit(middle) == 0;
}

// Connections to the server but the watcher's own session; -1 when that
// cannot be told (the server does not answer yet, or the session broke).
int Connections(const ClusterCopy& copy, std::unique_ptr<AdminSession>* session) {
  std::string error;
  if (!*session) {
    if (!ClusterAnswers(copy.SocketDir())) return -1;
    *session = AdminSession::Connect(copy.SocketDir(), "postgres", &error, kCopyWatcherSession);
    if (!*session) return -1;
  }
  std::vector<Row> rows;
  if (!(*session)->Query("SELECT count(*)::text FROM pg_stat_activity WHERE backend_type = 'client backend' "
                         "AND pid <> pg_backend_pid()",
                         {}, &rows, &error) ||
      rows.empty()) {
    session->reset();
    return -1;
  }
  return std::atoi(rows[0][0].value_or("0").c_str());
}

// Stops the server with the signal, then harder ones when it does not end.
void StopServer(pid_t server, int signal) {
  ::kill(server, signal);
  if (WaitEnded(server, std::chrono::seconds(10))) return;
  ::kill(server, SIGQUIT);
  if (WaitEnded(server, std::chrono::seconds(5))) return;
  ::kill(server, SIGKILL);
  WaitEnded(server, std::chrono::seconds(5));
}

// Under the serve lock, so that no request comes between the last look and
// the stop: the server stops (fast shutdown: the copy stays whole for a
// later connection) when it is still unused and unasked for. The lock is
// held until this process ends, so a request waiting on it then starts a
// new server.
bool StopWhenUnused(const ClusterCopy& copy, pid_t server, std::unique_ptr<AdminSession>* session) {
  const int fd = OpenServeLock(copy);
  if (fd < 0 || Lock(fd, LOCK_EX) != 0 || AskedWithin(copy, fd, kRequestGrace) || Connections(copy, session) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  session->reset();
  std::fprintf(stderr, "%s: no connection is left: the server stops\n", kCopyServerProgram);
  StopServer(server, SIGINT);
  return true;
}

}  // namespace

std::vector<std::string> ClusterCopyServerCommand(const ClusterCopy& copy) {
  std::vector<std::string> args = {PostgresBinDir() + "/postgres", "-D", copy.ClusterDir(), "-c",
                                   "unix_socket_directories=" + copy.SocketDir(), "-c", "listen_addresses="};
  for (const char* setting : kThrowAwaySettings) {
    args.push_back("-c");
    args.push_back(setting);
  }
  return args;
}

pid_t ClusterCopyServerPid(const ClusterCopy& copy) {
  std::ifstream in(copy.ClusterDir() + "/postmaster.pid");
  std::string pidLine;
  if (!std::getline(in, pidLine)) return 0;
  const pid_t pid = static_cast<pid_t>(std::atol(pidLine.c_str()));
  // The file may outlive its server, and its pid pass to another process.
  return pid > 1 && CopyProgramOf(pid, copy) == CopyProgram::kServer ? pid : 0;
}

bool ServeClusterCopy(const ClusterCopy& copy, bool autoStop, std::string* error) {
  if (::access((copy.ClusterDir() + "/PG_VERSION").c_str(), F_OK) != 0) {
    *error = "the copy \"" + copy.root + "\" does not exist";
    return false;
  }
  AskForServer(copy);
  // A server that ends while starting (another one took the copy meanwhile,
  // or its recovery failed) leaves no server of its own behind: it is
  // started once more, then given up.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  int starts = 0;
  Clock::time_point started;
  while (Clock::now() < deadline) {
    if (ClusterAnswers(copy.SocketDir())) return true;
    if (!ClusterCopyServerPid(copy) && (starts == 0 || Clock::now() > started + std::chrono::seconds(2))) {
      if (starts == 2) break;
      if (!SpawnWatcher(copy, autoStop)) {
        *error = "cannot start the copy's server (see " + copy.LogFile() + ")";
        return false;
      }
      ++starts;
      started = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  *error = "the copy's server did not start (see " + copy.LogFile() + ")";
  return false;
}

int WatchClusterCopyServer(const ClusterCopy& copy, bool autoStop) {
  ServerAccount account;
  std::string error;
  if (!FindAccount(&account, &error)) {
    std::fprintf(stderr, "%s: %s\n", kCopyServerProgram, error.c_str());
    return 1;
  }
  // The server gets a fast shutdown when this process ends, however it ends.
  const pid_t server = Spawn(ClusterCopyServerCommand(copy), account, copy.LogFile(), SIGINT);
  if (server < 0) return 1;
  if (!autoStop) {
    WaitExit(server);
    return 0;
  }
  std::unique_ptr<AdminSession> session;
  auto lastUsed = Clock::now();
  for (;;) {
    int status = 0;
    if (::waitpid(server, &status, WNOHANG) == server) return 0;
    if (Connections(copy, &session) != 0) lastUsed = Clock::now();
    else if (Clock::now() - lastUsed >= kIdleGrace && !AskedWithin(copy, -1, kRequestGrace) &&
             StopWhenUnused(copy, server, &session))
      return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace sqlany
