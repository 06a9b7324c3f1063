/*
 * Inspects host processes by reading /proc: numeric entries give pids, and each process's cmdline,
 * stat and exe link are read from them. A process whose stat cannot be read, or whose state is 'Z'
 * or 'X', counts as ended for Ended, ParentOf and both searches. EndsWithin polls Ended every 20
 * ms until its deadline.
 */
#include "process_probe.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace svtest {

namespace {

namespace fs = std::filesystem;

std::vector<pid_t> AllProcesses() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only names made wholly of digits are pids, so entries like "self" are skipped; if /proc
    // cannot be opened, ec keeps it from throwing and the list is empty.
    if (name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::atoi(name.c_str()));
  }
  return pids;
}

// Empty when the process has gone, even while the file is read (the read
// then fails with ESRCH, which the stream library throws).
std::string ProcFile(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
  try {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// The state letter and the parent of /proc/<pid>/stat (after the command's
// parenthesis, which may hold anything).
bool ReadStat(pid_t pid, char* state, pid_t* parent) {
  const std::string stat = ProcFile(pid, "stat");
  const std::size_t close = stat.rfind(')');
  // The command name may hold ')' and spaces, so the last ')' ends it; the text after it reads ")
  // S 1234 ...", putting the state at close+2 and the parent from close+4. An empty read from a
  // vanished process fails this check.
  if (close == std::string::npos || close + 4 >= stat.size()) return false;
  *state = stat[close + 2];
  *parent = std::atoi(stat.c_str() + close + 4);
  return true;
}

}  // namespace

std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  for (pid_t pid : AllProcesses()) {
    if (pid == ::getpid() || Ended(pid)) continue;
    const std::string cmdline = ProcFile(pid, "cmdline");
    // Arguments in cmdline are separated by NUL bytes, so text without a NUL only matches inside
    // one argument.
    if (cmdline.find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> ChildrenRunning(pid_t parent, const std::string& program) {
  std::vector<pid_t> found;
  for (pid_t pid : AllProcesses()) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // A process whose exe link cannot be read is skipped; only the link's file name is compared
    // with program.
    if (!ec && ParentOf(pid) == parent && exe.filename() == program) found.push_back(pid);
  }
  return found;
}

pid_t ParentOf(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  // Returns 0 for an unreadable stat and also for 'Z' or 'X': stat "42 (a) b) Z 1" gives 0, not
  // parent 1.
  return ReadStat(pid, &state, &parent) && state != 'Z' && state != 'X' ? parent : 0;
}

bool Ended(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return !ReadStat(pid, &state, &parent) || state == 'Z' || state == 'X';
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Ended is checked before the deadline, so a limit of zero still reports a process that has
    // already ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace svtest
