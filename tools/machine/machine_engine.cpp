#include "machine_engine.h"

#include <filesystem>
#include <fstream>

#include "admin_session.h"
#include "database_file.h"
#include "engine_home.h"

#include "win/clock.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/text.h"

namespace svtool {

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kDatabaseKey = u"Software\\Orvane\\Database";
constexpr const char16_t* kComputerNameKey = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
// The engine's first start makes its cluster; later starts take a second.
constexpr int kServicePollMs = 100;
constexpr int kServiceStartPolls = 1800;
constexpr int kServiceStopPolls = 600;

// ------------------------------------------------------------ registry

bool ReadText(const char16_t* key, const char16_t* name, std::string* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &h) != 0) return false;
  win::DWORD type = 0, size = 0;
  bool ok = win::RegQueryValueExW(h, name, nullptr, &type, nullptr, &size) == 0 &&
            (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
  std::u16string text(size / 2 + 1, u'\0');
  ok = ok && win::RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<win::BYTE*>(text.data()),
                                   &size) == 0;
  win::RegCloseKey(h);
  if (!ok) return false;
  text.resize(size / 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  *value = win::ToUtf8(text);
  return true;
}

bool ReadDword(const char16_t* key, const char16_t* name, unsigned* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &h) != 0) return false;
  win::DWORD type = 0, data = 0, size = sizeof data;
  bool ok = win::RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size) == 0 &&
            type == win::REG_DWORD;
  win::RegCloseKey(h);
  *value = data;
  return ok;
}

// ------------------------------------------------------------ console

// What the machine's hidden programs print: the part written since a mark.
class ConsoleTail {
 public:
  ConsoleTail() : path_(win::MachinePath("run/console.log")) {
    std::error_code ec;
    auto size = fs::file_size(path_, ec);
    mark_ = ec ? 0 : size;
  }
  // The last line written since the mark ("" when none).
  std::string LastLine() const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(mark_));
    std::string line, last;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) last = line;
    }
    return last;
  }
  std::string Suffix() const {
    std::string last = LastLine();
    return last.empty() ? "" : ": " + last;
  }

 private:
  std::string path_;
  std::uintmax_t mark_ = 0;
};

}  // namespace

bool ReadDatabaseConfig(DatabaseConfig* config, std::string* error) {
  if (ReadText(kDatabaseKey, u"DBPath", &config->path) && ReadText(kDatabaseKey, u"DBFileName", &config->file) &&
      ReadDword(kDatabaseKey, u"DBPageSize", &config->pageSize) && !config->path.empty() &&
      !config->file.empty())
    return true;
  *error = "the machine has no database configuration (HKLM\\Software\\Orvane\\Database "
           "\"DBPath\", \"DBFileName\", \"DBPageSize\")";
  return false;
}

// ------------------------------------------------------------ engine service

std::string EngineServiceName(std::string* error) {
  std::string computer;
  if (!ReadText(kComputerNameKey, u"ComputerName", &computer) || computer.empty()) {
    *error = "the machine has no computer name (HKLM\\SYSTEM\\CurrentControlSet\\Control\\ComputerName)";
    return "";
  }
  return "ASANYs_" + computer + "_SQLANY";
}

EngineService::~EngineService() {
  std::string ignored;
  Stop(&ignored);
  if (service_) win::CloseServiceHandle(service_);
  if (manager_) win::CloseServiceHandle(manager_);
}

bool EngineService::Open(std::string* error) {
  if (service_) return true;
  manager_ = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
  std::u16string wide = win::FromUtf8(name_);
  service_ = manager_ ? win::OpenServiceW(manager_, wide.c_str(),
                                          win::SERVICE_START | win::SERVICE_STOP | win::SERVICE_QUERY_STATUS)
                      : nullptr;
  if (service_) return true;
  *error = "cannot open the engine service " + name_ + " (error " + std::to_string(win::GetLastError()) + ")";
  return false;
}

bool EngineService::StartUnlessRunning(std::string* error) {
  if (!Open(error)) return false;
  return State() == win::SERVICE_RUNNING || Start(error);
}

bool EngineService::Start(std::string* error) {
  if (!Open(error)) return false;
  if (State() != win::SERVICE_STOPPED) {
    *error = "the engine service " + name_ + " is already running: stop it first";
    return false;
  }
  ConsoleTail console;
  if (!win::StartServiceW(service_, 0, nullptr)) {
    *error = "cannot start the engine service " + name_ + " (error " + std::to_string(win::GetLastError()) + ")";
    return false;
  }
  started_ = true;
  for (int i = 0; i < kServiceStartPolls; ++i) {
    win::DWORD state = State();
    if (state == win::SERVICE_RUNNING) return true;
    if (state == win::SERVICE_STOPPED) {
      started_ = false;
      *error = "the engine service " + name_ + " ended while starting" + console.Suffix();
      return false;
    }
    win::Sleep(kServicePollMs);
  }
  *error = "the engine service " + name_ + " did not report running" + console.Suffix();
  return false;
}

bool EngineService::Stop(std::string* error) {
  if (!started_) return true;
  started_ = false;
  win::SERVICE_STATUS status{};
  if (!win::ControlService(service_, win::SERVICE_CONTROL_STOP, &status) &&
      win::GetLastError() != win::ERROR_SERVICE_NOT_ACTIVE) {
    *error = "cannot stop the engine service " + name_ + " (error " + std::to_string(win::GetLastError()) + ")";
    return false;
  }
  for (int i = 0; i < kServiceStopPolls; ++i) {
    if (State() == win::SERVICE_STOPPED) return true;
    win::Sleep(kServicePollMs);
  }
  *error = "the engine service " + name_ + " did not stop";
  return false;
}

win::DWORD EngineService::State() {
  win::SERVICE_STATUS status{};
  return win::QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
}

// ------------------------------------------------------------ engine tools

// Whether an engine serves the machine now, however it was started (the
// service, or dbsrv7 run directly, which the service manager does not know
// of): it publishes itself running and answers on its socket.
bool EngineServes() {
  sqlany::EngineState state;
  if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state) ||
      state.status != "running" || state.socketDir.empty())
    return false;
  std::string ignored;
  return sqlany::AdminSession::Connect(state.socketDir, "postgres", &ignored) != nullptr;
}

bool WithEngine(const std::string& serviceName, bool useRunning, const std::function<bool(std::string*)>& work,
                std::string* error) {
  // A second engine over the machine would take its state from the one that
  // serves, which then serves on unreachable: use it, and leave it as it is.
  if (useRunning && EngineServes()) return work(error);
  EngineService engine(serviceName);
  bool ok = (useRunning ? engine.StartUnlessRunning(error) : engine.Start(error)) && work(error);
  std::string stopError;
  if (!engine.Stop(&stopError)) {
    *error += (error->empty() ? "" : "\n") + stopError;
    ok = false;
  }
  return ok;
}

std::unique_ptr<sqlany::AdminSession> ConnectDatabaseOfFile(const DatabaseConfig& config, std::string* error) {
  std::string host;
  sqlany::DatabaseFileHeader header;
  if (win::MapPathA(config.File(), host) != 0 || !sqlany::ReadDatabaseFile(host, &header, error)) return nullptr;
  sqlany::EngineState state;
  if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state)) {
    *error = "the engine publishes no state";
    return nullptr;
  }
  return sqlany::AdminSession::Connect(state.socketDir, header.database, error);
}

bool RunEngineTool(const std::string& commandLine, std::string* error) {
  std::u16string line = win::FromUtf8(commandLine);
  std::u16string folder = win::FromUtf8(kToolFolder);
  win::STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = win::STARTF_USESHOWWINDOW;
  si.wShowWindow = win::SW_HIDE;
  win::PROCESS_INFORMATION pi{};
  ConsoleTail console;
  std::string program = commandLine.substr(0, commandLine.find(' '));
  if (!win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, folder.c_str(), &si,
                           &pi)) {
    *error = "cannot start " + program + " (error " + std::to_string(win::GetLastError()) + ")";
    return false;
  }
  win::WaitForSingleObject(pi.hProcess, win::INFINITE);
  win::DWORD code = 1;
  win::GetExitCodeProcess(pi.hProcess, &code);
  win::CloseHandle(pi.hProcess);
  win::CloseHandle(pi.hThread);
  if (code == 0) return true;
  *error = program + " failed (exit code " + std::to_string(code) + ")" + console.Suffix();
  return false;
}

bool HostFileExists(const std::string& windowsPath) {
  std::string host;
  std::error_code ec;
  return win::MapPathA(windowsPath, host) == 0 && fs::exists(host, ec);
}

}  // namespace svtool
