// The processes of the engine's servers and their tools (initdb, postgres,
// pg_basebackup): the account they run as, the folders they own, how they
// are started and waited for. Shared by the cluster, its copies and the
// copy's server program; not for the engine's clients.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace sqlany {

// The account the server runs as: postgres when we are root (the server
// refuses to run as root), else ourselves.
struct ServerAccount {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

bool FindAccount(ServerAccount* account, std::string* error);

// Makes the folder (or takes the one there) with this mode, owned by the
// account when it is another user.
bool MakeFolder(const std::string& path, mode_t mode, const ServerAccount& account, std::string* error);

// The server account must be able to walk into the engine folder; the
// machine root made by mkdtemp lets only its owner in.
bool LetServerThrough(const std::string& engineRoot, const ServerAccount& account, std::string* error);

// What a server program's child needs, made before fork: its arguments,
// the server log (owned by the server account) and /dev/null.
struct ChildFiles {
  std::vector<char*> argv;
  int log = -1;
  int null = -1;

  ChildFiles(const std::vector<std::string>& args, const ServerAccount& account, const std::string& logFile);
  ~ChildFiles();
  ChildFiles(const ChildFiles&) = delete;
  ChildFiles& operator=(const ChildFiles&) = delete;
};

// In the child: the signals unblocked (the engine program blocks its stop
// signals; the server must see them), the standard files, the server
// account. Async-signal-safe only.
void EnterServerChild(const ChildFiles& files, const ServerAccount& account);

// Runs a program as the server account with its output appended to the
// log. With a deathSignal, the program gets it when the thread that started
// it ends, however that ends (SIGKILL included). -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, const ServerAccount& account, const std::string& logFile,
            int deathSignal);

// The exit code of a child (128 + the signal for one killed).
int WaitExit(pid_t pid);
// Whether a child ended (and was reaped) within the limit.
bool WaitEnded(pid_t pid, std::chrono::milliseconds limit);
// Whether a process (ours or not) has ended: gone, or a zombie.
bool ProcessEnded(pid_t pid);
// Whether it ended within the limit.
bool WaitGone(pid_t pid, std::chrono::milliseconds limit);

}  // namespace sqlany
