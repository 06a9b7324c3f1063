/*
 * Runs this same program again as a child process, joined to it by two pipes and with its output
 * sent to a log file, then asks it one length-prefixed frame at a time and waits a bounded time
 * for each answer. Start has to come first; End closes both pipes and reaps the child, so a child
 * blocked reading sees end of input.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fuzz_child.h"

namespace sqlany_fuzz {

bool ChildProcess::Start(const std::string& connect) {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
  ::setenv("SV_FUZZ_CONNECT", connect.c_str(), 1);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Truncated, so each Start begins the log afresh.
    int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Above the numbers they go to first, so that neither overwrites the other.
    int in = ::fcntl(toChild[0], F_DUPFD, 10), out = ::fcntl(fromChild[1], F_DUPFD, 10);
    ::dup2(in, kChildIn);
    ::dup2(out, kChildOut);
    ::dup2(log, 1);
    ::dup2(log, 2);
    const char* argv[] = {"sqlany_driver_fuzz", flag_.c_str(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  to_ = toChild[1];
  from_ = fromChild[0];
  // A failed fork leaves pid_ at -1, so Start returns false.
  return pid_ > 0;
}

std::optional<std::string> ChildProcess::Ask(const std::string& frame, int seconds, bool* timedOut) {
  *timedOut = false;
  if (!WriteFrame(to_, frame)) return std::nullopt;
  pollfd p{from_, POLLIN, 0};
  int ready = ::poll(&p, 1, seconds * 1000);
  // A return of 0 means the timeout expired. On an error or a readable pipe, ReadFrame decides,
  // and it gives nullopt if the child has ended.
  if (ready == 0) {
    *timedOut = true;
    return std::nullopt;
  }
  return ReadFrame(from_);
}

std::string ChildProcess::End(bool kill) {
  if (pid_ <= 0) return "";
  if (kill) ::kill(pid_, SIGKILL);
  ::close(to_);
  ::close(from_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A signal comes first: a child killed by SIGKILL reports "killed by signal 9".
  if (WIFSIGNALED(status)) return std::string("killed by signal ").append(std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return std::string("exit code ").append(std::to_string(WEXITSTATUS(status)));
  return "";
}

std::string Tail(const std::string& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  // For example, a 10000-byte log with bytes 6000 gives its part from offset 4000 on.
  return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

}  // namespace sqlany_fuzz
