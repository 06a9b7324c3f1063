// A fuzz's child process: this program again with a flag of the fuzz's, its
// output in a log, asked by frames (fuzz_child.h) on pipes, so that a crash
// or a hang of what it runs ends only it.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace sqlany_fuzz {

constexpr int kChildIn = 3, kChildOut = 4;  // the child's ends of the pipes

class ChildProcess {
 public:
  // flag: what main() runs the child by; the connect string reaches it as SV_FUZZ_CONNECT.
  ChildProcess(std::string log, std::string flag) : log_(std::move(log)), flag_(std::move(flag)) {}
  ~ChildProcess() { End(true); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::string& connect);
  // The child's answer to a frame; nullopt when it ended or did not answer within `seconds`.
  std::optional<std::string> Ask(const std::string& frame, int seconds, bool* timedOut);
  // How the child ended ("" after its input ended, else its signal or exit code).
  std::string End(bool kill);
  const std::string& Log() const { return log_; }

 private:
  std::string log_, flag_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// The last `bytes` of a file (a child's log).
std::string Tail(const std::string& path, std::size_t bytes);

}  // namespace sqlany_fuzz
