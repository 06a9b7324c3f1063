#include "copy_processes.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cluster.h"
#include "server_process.h"

namespace sqlany {

namespace {

namespace fs = std::filesystem;

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? path : resolved.string();
}

bool NamesFolder(pid_t pid, const std::string& folder) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at < cmdline.size();) {
    std::size_t end = cmdline.find('\0', at);
    if (end == std::string::npos) end = cmdline.size();
    if (cmdline.compare(at, end - at, folder) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

CopyProgram CopyProgramOf(pid_t pid, const ClusterCopy& copy) {
  std::error_code ec;
  // Readable for our own processes and, as root, for the server account's.
  const std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  if (ec || !NamesFolder(pid, copy.ClusterDir())) return CopyProgram::kNone;
  const std::string bin = PostgresBinDir();
  if (exe == Canonical(bin + "/postgres")) return CopyProgram::kServer;
  if (exe == Canonical(bin + "/pg_basebackup")) return CopyProgram::kBaseBackup;
  return CopyProgram::kNone;
}

std::vector<pid_t> CopyProcesses(const ClusterCopy& copy) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (pid > 1 && pid != ::getpid() && CopyProgramOf(pid, copy) != CopyProgram::kNone) pids.push_back(pid);
  }
  return pids;
}

bool SignalCopyProcess(pid_t pid, const ClusterCopy& copy, int signal) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  // With the pidfd held the pid cannot be recycled; check it is the copy's.
  const bool sent =
      CopyProgramOf(pid, copy) != CopyProgram::kNone && ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
  ::close(fd);
  return sent;
}

bool EndCopyProcesses(const ClusterCopy& copy, std::chrono::milliseconds limit) {
  // First the server's immediate shutdown and the base backups' end; then
  // SIGKILL for a server that did not stop in half the time.
  for (int round = 0; round < 2; ++round) {
    const std::vector<pid_t> pids = CopyProcesses(copy);
    if (pids.empty()) return true;
    for (pid_t pid : pids) {
      const bool server = CopyProgramOf(pid, copy) == CopyProgram::kServer;
      SignalCopyProcess(pid, copy, round == 0 && server ? SIGQUIT : SIGKILL);
    }
    bool gone = true;
    for (pid_t pid : pids) gone = WaitGone(pid, limit / 2) && gone;
    if (gone) return true;
  }
  return CopyProcesses(copy).empty();
}

}  // namespace sqlany
