#include "engine_home.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace sqlany {

EngineHome HomeOfMachine(const std::string& machineRoot) { return {machineRoot + "/engine"}; }

bool ReadKeyValues(const std::string& path,
                   bool (*each)(const std::string& key, const std::string& value, void* context),
                   void* context) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    if (!each(line.substr(0, eq), line.substr(eq + 1), context)) break;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
  std::string temp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// A killed engine leaves its state behind: only a program that still runs
// (or one this process may not signal) is an engine.
namespace {
bool StillRuns(long pid) { return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }
}  // namespace

bool ReadEngineState(const std::string& stateFile, EngineState* state) {
  *state = EngineState{};
  bool read = ReadKeyValues(
      stateFile,
      [](const std::string& key, const std::string& value, void* context) {
        auto* s = static_cast<EngineState*>(context);
        if (key == "status") s->status = value;
        else if (key == "engine") s->engineName = value;
        else if (key == "socket") s->socketDir = value;
        else if (key == "database") s->database = value;
        else if (key == "pid") s->pid = std::atol(value.c_str());
        return true;
      },
      state);
  return read && !state->status.empty() && !state->socketDir.empty() && StillRuns(state->pid);
}

bool WriteEngineState(const std::string& stateFile, const EngineState& state) {
  std::string text = "status=" + state.status + "\nengine=" + state.engineName +
                     "\nsocket=" + state.socketDir + "\ndatabase=" + state.database + "\npid=" + std::to_string(state.pid) + "\n";
  return WriteFileAtomically(stateFile, text, 0644);
}

void RemoveEngineState(const std::string& stateFile) { ::unlink(stateFile.c_str()); }

}  // namespace sqlany
