// Faults set in this process win over the machine's faults.ini, which child
// processes read at every check (so a test can arm a fault in a program it
// starts).
#include "win/fault.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>

#include "internal.h"

namespace win::fault {

namespace {

struct Armed {
  DWORD code;
  unsigned remaining;  // 0 = always
  unsigned skip;       // checks that pass before it fires
};

struct FaultState {
  std::mutex lock;
  std::map<std::string, Armed> armed;
};

FaultState& State() {
  static FaultState state;
  return state;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// `operation` as named on a line of the machine's faults.ini (kill points:
// without regard to case).
std::optional<DWORD> FromMachineFile(const std::string& operation, bool anyCase = false) {
  std::string root = detail::MachineRootNoThrow();
  if (root.empty()) return std::nullopt;
  std::ifstream in(root + "/faults.ini");
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos || eq != operation.size()) continue;
    std::string name = line.substr(0, eq);
    if ((anyCase ? Lower(name) : name) != operation) continue;
    try {
      return static_cast<DWORD>(std::stoul(line.substr(eq + 1), nullptr, 0));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<DWORD> Check(const std::string& operation) {
  {
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.armed.find(operation);
    if (it != s.armed.end()) {
      if (it->second.skip > 0) {
        --it->second.skip;
        return std::nullopt;
      }
      DWORD code = it->second.code;
      if (it->second.remaining != 0 && --it->second.remaining == 0) s.armed.erase(it);
      return code;
    }
  }
  return FromMachineFile(operation);
}

void SetFault(const std::string& operation, DWORD code, unsigned times, unsigned skip) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.armed[operation] = Armed{code, times, skip};
}

void ClearFaults() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.armed.clear();
}

void PassKillPoint(const std::string& point) {
  std::string name = Lower("kill-after:" + point);
  static std::mutex lock;
  static std::map<std::string, unsigned long> passes;
  unsigned long pass;
  {
    std::lock_guard<std::mutex> guard(lock);
    pass = ++passes[name];
  }
  std::optional<DWORD> at = FromMachineFile(name, true);
  if (at && *at == pass) ::kill(::getpid(), SIGKILL);
}

}  // namespace win::fault
