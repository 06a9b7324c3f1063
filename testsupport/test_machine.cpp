#include "test_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine_mifs.h"
#include "win/clock.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/services.h"
#include "win/text.h"

namespace svtest {

namespace fs = std::filesystem;

std::string SourceDir() { return SV_SOURCE_DIR; }

std::string BuildDir() {
  const char* env = std::getenv("SV_BUILD_DIR");
  return env && *env ? env : SV_BINARY_DIR;
}

namespace {

std::string MakeTempRoot() {
  std::string pattern = (fs::temp_directory_path() / "svmachine-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string Adopt(const std::string& root) {
  const char* before = std::getenv("SV_MACHINE");
  std::string previous = before ? before : "";
  win::SetMachineRootForTest(root);
  ::setenv("SV_MACHINE", root.c_str(), 1);
  return previous;
}

// Read-only folders would stop the removal of a machine.
void MakeWritable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

}  // namespace

TestMachine::TestMachine() : root_(MakeTempRoot()), pid_(::getpid()) {
  std::string err = win::InitMachine(root_, "");
  if (!err.empty()) throw std::runtime_error(err);
  previousEnv_ = Adopt(root_);
}

TestMachine::TestMachine(const std::string& fixture) : root_(MakeTempRoot()), pid_(::getpid()) {
  const std::string fixtureDir = SourceDir() + "/machines/" + fixture;
  std::string err = win::CreateMachine(root_, fixtureDir);
  if (err.empty()) err = svtool::InstallFixtureMifs(fixtureDir);
  if (!err.empty()) {
    ADD_FAILURE() << "fixture " << fixture << ": " << err;
    win::InitMachine(root_, fixture);
  }
  previousEnv_ = Adopt(root_);
}

TestMachine::~TestMachine() {
  if (::getpid() != pid_) return;  // a forked child leaves the machine to its parent
  win::SetLocalTimeForTest(nullptr);
  win::SetSleepForTest(nullptr);
  win::fault::ClearFaults();  // first: a faulted EnumProcesses must not keep a process alive
  EndProcesses();
  if (previousEnv_.empty())
    ::unsetenv("SV_MACHINE");
  else
    ::setenv("SV_MACHINE", previousEnv_.c_str(), 1);
  win::SetMachineRootForTest("");
  std::error_code ec;
  MakeWritable(root_);
  fs::remove_all(root_, ec);
}

void TestMachine::EndProcesses() const {
  win::DWORD pids[1024];
  win::DWORD bytes = 0;
  if (!win::EnumProcesses(pids, sizeof pids, &bytes)) {
    ADD_FAILURE() << "cannot list the processes of " << root_;
    return;
  }
  for (win::DWORD i = 0; i < bytes / sizeof(win::DWORD); ++i) {
    win::HANDLE h = win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, pids[i]);
    if (!h) continue;
    win::TerminateProcess(h, 1);
    win::CloseHandle(h);
  }
}

void TestMachine::ImportReg(const std::string& regText) {
  win::RegImportError error;
  if (!win::RegImportText(regText, &error))
    ADD_FAILURE() << "registry import refused at line " << error.line << ": " << error.message;
}

void TestMachine::LayOver(const std::string& model) {
  const fs::path dir = fs::path(SourceDir()) / "machines" / model;
  std::vector<fs::path> regs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir / "registry", ec)) regs.push_back(entry.path());
  std::sort(regs.begin(), regs.end());
  for (const fs::path& reg : regs) {
    std::ifstream in(reg, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ImportReg(text.str());
  }
  fs::copy_file(dir / "hardware.json", fs::path(root_) / "hardware.json",
                fs::copy_options::overwrite_existing, ec);
  if (ec) ADD_FAILURE() << "cannot lay " << model << " over the machine: " << ec.message();
  if (std::string err = svtool::InstallFixtureMifs(dir.string(), svtool::MifInstall::kReplace);
      !err.empty())
    ADD_FAILURE() << "cannot lay the inventory of " << model << " over the machine: " << err;
}

void TestMachine::SetInventory(const std::vector<std::string>& mifTexts) const {
  // A fixture of its own inside the machine's folder, outside its drives.
  const fs::path fixture = fs::path(root_) / "test-inventory";
  std::error_code ec;
  fs::remove_all(fixture, ec);
  fs::create_directories(fixture / "mifs", ec);
  for (std::size_t i = 0; i < mifTexts.size(); ++i) {
    std::string name = std::to_string(1000 + i + 1).substr(1) + ".mif";  // in order by name
    std::ofstream(fixture / "mifs" / name, std::ios::binary) << mifTexts[i];
  }
  if (std::string err = svtool::InstallFixtureMifs(fixture.string(), svtool::MifInstall::kReplace);
      !err.empty())
    ADD_FAILURE() << "cannot set the inventory: " << err;
}

std::string TestMachine::HostPath(const std::string& windowsPath) const {
  std::string host;
  win::DWORD rc = win::MapPathA(windowsPath, host);
  if (rc != 0) ADD_FAILURE() << "cannot map " << windowsPath << ": error " << rc;
  return host;
}

void TestMachine::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
  fs::path host = HostPath(windowsPath);
  std::error_code ec;
  fs::create_directories(host.parent_path(), ec);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << host;
}

void TestMachine::SetChildFaults(const std::string& lines) const {
  std::ofstream out(root_ + "/faults.ini", std::ios::binary | std::ios::trunc);
  out << lines;
  if (!out) ADD_FAILURE() << "cannot write " << root_ << "/faults.ini";
}

void TestMachine::ClearChildFaults() const {
  std::error_code ec;
  fs::remove(root_ + "/faults.ini", ec);
}

std::string TestMachine::ReadFile(const std::string& windowsPath) const {
  std::ifstream in(HostPath(windowsPath), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool TestMachine::Exists(const std::string& windowsPath) const {
  std::string host;
  if (win::MapPathA(windowsPath, host) != 0) return false;
  struct stat st{};
  return ::stat(host.c_str(), &st) == 0;
}

namespace {
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
}  // namespace

std::vector<std::string> TestMachine::ReadLines(const std::string& windowsPath) const {
  return SplitCrLf(ReadFile(windowsPath));
}

std::vector<std::string> TestMachine::InstallLogLines() const {
  std::string path = "C:\\Sonavault\\Sonavault.log";
  win::HKEY key;
  if (win::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvane\\Setup", 0, win::KEY_QUERY_VALUE,
                         &key) == 0) {
    char buf[520] = {};
    win::DWORD size = sizeof buf - 1, type = 0;
    if (win::RegQueryValueExA(key, "Log", nullptr, &type, reinterpret_cast<win::BYTE*>(buf),
                              &size) == 0 &&
        buf[0])
      path = buf;
    win::RegCloseKey(key);
  }
  return ReadLines(path);
}

std::vector<std::string> TestMachine::Actions() const {
  std::ifstream in(root_ + "/actions.log");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string TestMachine::ConsoleLog() const {
  std::ifstream in(root_ + "/run/console.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

win::DWORD TestMachine::RunHidden(const std::string& commandLine, const char* workingFolder) {
  std::u16string line = win::FromUtf8(commandLine);
  std::u16string folder = workingFolder ? win::FromUtf8(workingFolder) : std::u16string();
  win::STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = win::STARTF_USESHOWWINDOW;
  si.wShowWindow = win::SW_HIDE;
  win::PROCESS_INFORMATION pi{};
  if (!win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr,
                           workingFolder ? folder.c_str() : nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << commandLine << " (error " << win::GetLastError() << ")";
    return 0xFFFFFFFF;
  }
  win::WaitForSingleObject(pi.hProcess, win::INFINITE);
  win::DWORD code = 0xFFFFFFFF;
  win::GetExitCodeProcess(pi.hProcess, &code);
  win::CloseHandle(pi.hProcess);
  win::CloseHandle(pi.hThread);
  return code;
}

win::DWORD TestMachine::ServiceState(const char16_t* service) {
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
  win::SC_HANDLE handle = win::OpenServiceW(manager, service, win::SERVICE_QUERY_STATUS);
  win::SERVICE_STATUS status{};
  bool known = handle && win::QueryServiceStatus(handle, &status);
  if (handle) win::CloseServiceHandle(handle);
  if (manager) win::CloseServiceHandle(manager);
  return known ? status.dwCurrentState : 0;
}

void TestMachine::FixClock(int year, int month, int day, int hour, int minute, int second) const {
  // Day of the week by Zeller's rule (0 = Sunday), as GetLocalTime fills it.
  int y = month < 3 ? year - 1 : year;
  int m = month < 3 ? month + 12 : month;
  int h = (day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;  // 0 = Saturday
  win::SYSTEMTIME t{};
  t.wYear = static_cast<win::WORD>(year);
  t.wMonth = static_cast<win::WORD>(month);
  t.wDayOfWeek = static_cast<win::WORD>((h + 6) % 7);
  t.wDay = static_cast<win::WORD>(day);
  t.wHour = static_cast<win::WORD>(hour);
  t.wMinute = static_cast<win::WORD>(minute);
  t.wSecond = static_cast<win::WORD>(second);
  win::SetLocalTimeForTest(&t);
}

}  // namespace svtest
