// The machine's process registry: run/processes/<pid> holds the start time
// and the Windows image of every process started inside the machine. A pid
// is trusted only while /proc shows the same start time.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "processes_internal.h"
#include "win/machine.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace win::detail {
namespace {

// Keeps one file per process started inside the machine under run/processes, named by pid and
// holding the process's /proc start time and its Windows image. RegisterMachineProcess writes an
// entry, and every later check pairs it with a fresh ReadProcStat, so a recycled pid, whose start
// time differs, never counts as the registered process. LiveMachineProcesses lists live pids and
// prunes stale entries. SignalMachineProcess and WaitProcessEnded take a start time the caller saw
// earlier and act only while it still matches.
std::string RegistryFolder() { return MachinePath("run/processes"); }

std::string EntryPath(DWORD pid) { return RegistryFolder() + "/" + std::to_string(pid); }

bool Ended(const ProcStat& stat) { return stat.state == 'Z' || stat.state == 'X'; }

}  // namespace

std::optional<ProcStat> ReadProcStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  // The command name may hold blanks and parentheses: fields follow the last ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Fields are split on whitespace, so the first one read is the state (field 3 of
  // /proc/<pid>/stat); skipping fields 4 to 21 leaves the start time, field 22, next.
  std::istringstream fields(text.substr(close + 1));
  ProcStat stat;
  fields >> stat.state;
  std::string skip;
  for (int field = 4; field < 22; ++field) fields >> skip;  // fields 4..21
  fields >> stat.startTime;
  if (!fields) return std::nullopt;
  return stat;
}

std::optional<MachineProcessEntry> LookupMachineProcess(DWORD pid) {
  std::string path;
  try {
    path = EntryPath(pid);
  } catch (const MachineError&) {
    return std::nullopt;
  }
  std::ifstream in(path);
  MachineProcessEntry entry;
  std::string image;
  // An entry holds the start time, one separator character, then the image on the rest of the
  // line; a missing or unreadable file fails here.
  if (!(in >> entry.startTime)) return std::nullopt;
  in.ignore(1);
  std::getline(in, image);
  entry.image = FromUtf8(image);
  return entry;
}

bool RegisterMachineProcess(pid_t pid, const std::u16string& image) {
  auto stat = ReadProcStat(pid);
  if (!stat) return false;
  std::error_code ec;
  fs::create_directories(RegistryFolder(), ec);
  std::string path = EntryPath(static_cast<DWORD>(pid));
  // Writing a side file and renaming it over the entry means a reader sees either the previous
  // entry or a complete new one, never a partial write.
  std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << stat->startTime << '\n' << ToUtf8(image) << '\n';
    if (!out) return false;
  }
  fs::rename(temp, path, ec);
  return !ec;
}

bool IsLiveMachineProcess(DWORD pid, unsigned long long* startTime) {
  if (pid == 0) return false;
  auto entry = LookupMachineProcess(pid);
  if (!entry) return false;
  auto stat = ReadProcStat(static_cast<pid_t>(pid));
  // A zombie or dead state ('Z' or 'X') counts as ended even though /proc still shows the pid with
  // the registered start time.
  if (!stat || stat->startTime != entry->startTime || Ended(*stat)) return false;
  if (startTime) *startTime = entry->startTime;
  return true;
}

std::vector<DWORD> LiveMachineProcesses() {
  std::vector<DWORD> pids;
  std::error_code ec;
  std::string folder;
  try {
    folder = RegistryFolder();
  } catch (const MachineError&) {
    return pids;
  }
  for (const auto& item : fs::directory_iterator(folder, ec)) {
    const std::string name = item.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    DWORD pid = static_cast<DWORD>(std::stoul(name));
    if (IsLiveMachineProcess(pid)) {
      pids.push_back(pid);
    } else {
      // The process has ended (or the pid went to someone else): forget it.
      auto stat = ReadProcStat(static_cast<pid_t>(pid));
      auto entry = LookupMachineProcess(pid);
      // An entry is removed only when /proc no longer has the pid or shows another start time; an
      // ended process still showing its start time, such as an unreaped zombie, keeps its file
      // until then.
      if (!stat || !entry || stat->startTime != entry->startTime) fs::remove(item.path(), ec);
    }
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool SignalMachineProcess(DWORD pid, unsigned long long startTime, int signal) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return false;
  // With the pidfd held the pid cannot be recycled; check it is still ours.
  unsigned long long now = 0;
  // now comes from the registry entry, so a differing value means the entry was rewritten for a
  // newer process under the same pid.
  bool ours = IsLiveMachineProcess(pid, &now) && now == startTime;
  bool sent = ours && syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
  close(fd);
  return sent;
}

bool WaitProcessEnded(DWORD pid, unsigned long long startTime, unsigned timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto stat = ReadProcStat(static_cast<pid_t>(pid));
    // A missing /proc entry, a different start time or a zombie state all mean the process the
    // caller saw is gone. Polling is every millisecond; with timeoutMs 0 the process is checked
    // once and false comes back if it still runs.
    if (!stat || stat->startTime != startTime || Ended(*stat)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace win::detail
