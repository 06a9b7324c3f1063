// The engine of a machine as the tools reach it: the product database's
// configuration in the registry, the engine service (started and stopped
// again by the tool that started it), and the engine tools of
// D:\SQLANY\win32, started hidden from their folder as the install starts
// them.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "win/services.h"

namespace sqlany {
class AdminSession;
}

namespace svtool {

// The engine tools' folder, their working folder too.
inline constexpr const char* kToolFolder = "d:\\sqlany\\win32";

struct DatabaseConfig {
  std::string path;  // "D:\Orvane\database"
  std::string file;  // "vorndat1.db"
  unsigned pageSize = 0;
  std::string File() const { return path + "\\" + file; }
};

// HKLM Software\Orvane\Database "DBPath", "DBFileName" and "DBPageSize".
bool ReadDatabaseConfig(DatabaseConfig* config, std::string* error);

// "ASANYs_<computer name>_SQLANY"; "" with a message when the machine has
// no computer name.
std::string EngineServiceName(std::string* error);

// The engine service, stopped again when this ends if it was started here.
class EngineService {
 public:
  explicit EngineService(std::string name) : name_(std::move(name)) {}
  ~EngineService();
  EngineService(const EngineService&) = delete;
  EngineService& operator=(const EngineService&) = delete;

  const std::string& Name() const { return name_; }
  // Starts the service, which must be stopped; waits until it runs.
  bool Start(std::string* error);
  // Starts the service unless it runs already (then it is left running).
  bool StartUnlessRunning(std::string* error);
  // Stops it again if this object started it.
  bool Stop(std::string* error);

 private:
  bool Open(std::string* error);
  win::DWORD State();

  std::string name_;
  win::SC_HANDLE manager_ = nullptr;
  win::SC_HANDLE service_ = nullptr;
  bool started_ = false;
};

// Runs `work` with the engine service running: started for it (when
// `useRunning`, only unless an engine serves already, the service or one
// started directly, which is then used and left running) and stopped again
// if started here. False with the message of the work or of the stop.
bool WithEngine(const std::string& serviceName, bool useRunning, const std::function<bool(std::string*)>& work,
                std::string* error);

// Whether an engine serves the machine now, started by its service or directly.
bool EngineServes();

// The engine's administrator session to the database of the machine's
// product database file, the engine running.
std::unique_ptr<sqlany::AdminSession> ConnectDatabaseOfFile(const DatabaseConfig& config, std::string* error);

// Runs a tool hidden from the tool folder and waits for it; false with its
// last printed line unless it ended with 0.
bool RunEngineTool(const std::string& commandLine, std::string* error);

bool HostFileExists(const std::string& windowsPath);

}  // namespace svtool
