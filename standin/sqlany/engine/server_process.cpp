#include "server_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

namespace sqlany {

bool FindAccount(ServerAccount* account, std::string* error) {
  if (::geteuid() != 0) {
    struct passwd* self = ::getpwuid(::geteuid());
    account->name = self ? self->pw_name : std::to_string(::geteuid());
    return true;
  }
  struct passwd* pg = ::getpwnam("postgres");
  if (!pg) {
    *error = "the engine runs its server as the user \"postgres\", which does not exist";
    return false;
  }
  *account = {true, pg->pw_uid, pg->pw_gid, "postgres"};
  return true;
}

bool MakeFolder(const std::string& path, mode_t mode, const ServerAccount& account, std::string* error) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    *error = "cannot create \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  ::chmod(path.c_str(), mode);
  if (account.switchUser && ::chown(path.c_str(), account.uid, account.gid) != 0) {
    *error = "cannot give \"" + path + "\" to postgres: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool LetServerThrough(const std::string& engineRoot, const ServerAccount& account, std::string* error) {
  if (!account.switchUser) return true;
  std::string parent = engineRoot.substr(0, engineRoot.find_last_of('/'));
  struct stat st{};
  if (::stat(parent.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0 &&
      ::chmod(parent.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0) {
    *error = "cannot open \"" + parent + "\" for the engine's server: " + std::strerror(errno);
    return false;
  }
  for (std::string p = parent; p.size() > 1; p = p.substr(0, p.find_last_of('/'))) {
    if (::stat(p.c_str(), &st) != 0) break;
    if ((st.st_mode & S_IXOTH) == 0) {
      *error = "the engine's server (user postgres) cannot reach \"" + engineRoot +
               "\": \"" + p + "\" is closed to other users";
      return false;
    }
    if (p.find('/', 1) == std::string::npos) break;
  }
  return true;
}

ChildFiles::ChildFiles(const std::vector<std::string>& args, const ServerAccount& account,
                       const std::string& logFile) {
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (log >= 0 && account.switchUser) (void)::fchown(log, account.uid, account.gid);
  null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

ChildFiles::~ChildFiles() {
  if (log >= 0) ::close(log);
  if (null >= 0) ::close(null);
}

void EnterServerChild(const ChildFiles& files, const ServerAccount& account) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (files.null >= 0) ::dup2(files.null, 0);
  if (files.log >= 0) {
    ::dup2(files.log, 1);
    ::dup2(files.log, 2);
  }
  // Nothing else of the starter's: a server outlives it, and must not keep
  // its sockets and files open.
  ::close_range(3, ~0U, 0);
  if (account.switchUser &&
      (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0))
    ::_exit(126);
}

// Only async-signal-safe calls after fork.
pid_t Spawn(const std::vector<std::string>& args, const ServerAccount& account, const std::string& logFile,
            int deathSignal) {
  ChildFiles files(args, account, logFile);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    EnterServerChild(files, account);
    // After the user switch, which would clear it.
    if (deathSignal != 0) {
      ::prctl(PR_SET_PDEATHSIG, deathSignal);
      if (::getppid() != parent) ::_exit(1);
    }
    ::execv(files.argv[0], files.argv.data());
    ::_exit(127);
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitEnded(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool ProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // A zombie has ended too: only its parent's wait is still to come.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  return !in || (close != std::string::npos && close + 2 < stat.size() &&
                 (stat[close + 2] == 'Z' || stat[close + 2] == 'X'));
}

bool WaitGone(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ProcessEnded(pid)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace sqlany
