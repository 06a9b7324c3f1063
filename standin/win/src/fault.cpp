// Faults set in this process win over the machine's faults.ini, which child
// processes read at every check (so a test can arm a fault in a program it
// starts).
#include "win/fault.h"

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

std::optional<DWORD> FromMachineFile(const std::string& operation) {
  std::string root = detail::MachineRootNoThrow();
  if (root.empty()) return std::nullopt;
  std::ifstream in(root + "/faults.ini");
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, eq, operation) != 0 || eq != operation.size())
      continue;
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

}  // namespace win::fault
