#include "machine_boot.h"

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "win/clock.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/services.h"
#include "win/shutdown.h"
#include "win/text.h"

namespace svtool {
namespace {

constexpr win::DWORD kShutdownWaitMs = 20000;  // what Windows gives services at shutdown
// An engine's first start makes its cluster; most services take a second.
constexpr int kStartPollMs = 100;
constexpr int kStartPolls = 1800;

constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";
constexpr const char16_t* kConfiguredName = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr const char16_t* kActiveName = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";

class Key {
 public:
  Key(const std::u16string& path, win::REGSAM access, bool create = false) {
    rc_ = create ? win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, access, nullptr, &key_,
                                        nullptr)
                 : win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_);
  }
  ~Key() {
    if (rc_ == win::ERROR_SUCCESS) win::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  win::LONG rc() const { return rc_; }
  win::HKEY get() const { return key_; }

  // A value's bytes, empty when it cannot be read.
  std::vector<win::BYTE> Bytes(const char16_t* name, win::DWORD* type) const {
    win::DWORD size = 0;
    if (rc_ != win::ERROR_SUCCESS || win::RegQueryValueExW(key_, name, nullptr, type, nullptr, &size) != 0) return {};
    std::vector<win::BYTE> bytes(size);
    if (win::RegQueryValueExW(key_, name, nullptr, type, bytes.data(), &size) != 0) return {};
    bytes.resize(size);
    return bytes;
  }

 private:
  win::HKEY key_ = nullptr;
  win::LONG rc_ = win::ERROR_FILE_NOT_FOUND;
};

// The strings of a REG_SZ or REG_MULTI_SZ value.
std::vector<std::u16string> Strings(const std::vector<win::BYTE>& bytes) {
  std::u16string all(bytes.size() / 2, u'\0');
  std::copy_n(reinterpret_cast<const char16_t*>(bytes.data()), all.size(), all.data());
  std::vector<std::u16string> out;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find(u'\0', at), all.size());
    if (end > at) out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::u16string> ServiceNames() {
  std::vector<std::u16string> names;
  Key services(kServicesKey, win::KEY_READ);
  for (win::DWORD i = 0; services.rc() == 0; ++i) {
    char16_t name[256];
    win::DWORD length = 256;
    if (win::RegEnumKeyExW(services.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
    names.emplace_back(name, length);
  }
  return names;
}

struct ServiceConfig {
  win::DWORD start = win::SERVICE_DEMAND_START;
  win::DWORD type = 0;
  std::vector<std::u16string> dependencies;
};

ServiceConfig ConfigOf(const std::u16string& name) {
  ServiceConfig config;
  Key key(std::u16string(kServicesKey) + u"\\" + name, win::KEY_READ);
  win::DWORD type = 0;
  if (auto bytes = key.Bytes(u"Start", &type); type == win::REG_DWORD && bytes.size() == 4)
    config.start = *reinterpret_cast<const win::DWORD*>(bytes.data());
  if (auto bytes = key.Bytes(u"Type", &type); type == win::REG_DWORD && bytes.size() == 4)
    config.type = *reinterpret_cast<const win::DWORD*>(bytes.data());
  config.dependencies = Strings(key.Bytes(u"DependOnService", &type));
  return config;
}

bool IsProcessService(win::DWORD type) {
  return (type & (win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_WIN32_SHARE_PROCESS)) != 0;
}

std::string Utf8(const std::u16string& text) { return win::ToUtf8(text); }

// The computer name given last becomes the active one.
bool ActivateComputerName() {
  Key configured(kConfiguredName, win::KEY_READ);
  win::DWORD type = 0;
  const std::vector<win::BYTE> name = configured.Bytes(u"ComputerName", &type);
  if (name.empty() || type != win::REG_SZ) {
    std::cerr << "svmachine boot: the machine has no computer name (HKLM\\" << Utf8(kConfiguredName) << ")\n";
    return false;
  }
  Key active(kActiveName, win::KEY_ALL_ACCESS, true);
  if (active.rc() != 0 ||
      win::RegSetValueExW(active.get(), u"ComputerName", 0, win::REG_SZ, name.data(),
                          static_cast<win::DWORD>(name.size())) != 0) {
    std::cerr << "svmachine boot: the active computer name cannot be set\n";
    return false;
  }
  const std::vector<std::u16string> text = Strings(name);
  std::cout << "svmachine boot: computer name " << (text.empty() ? "" : Utf8(text[0])) << "\n";
  return true;
}

class Starter {
 public:
  explicit Starter(win::SC_HANDLE manager) : manager_(manager) {}

  // Starts the service after what it depends on; false when it does not run.
  bool Start(const std::u16string& name) {
    const std::u16string folded = Folded(name);
    if (done_.count(folded)) return true;
    if (!visiting_.insert(folded).second) return Report(name, "depends on itself");
    bool ok = true;
    for (const std::u16string& dependency : ConfigOf(name).dependencies)
      if (!Start(dependency)) ok = Report(name, std::string("needs ").append(Utf8(dependency)), false);
    visiting_.erase(folded);
    done_.insert(folded);
    return ok && StartOne(name);
  }
  bool Failed() const { return failed_; }

 private:
  static std::u16string Folded(std::u16string text) {
    for (char16_t& c : text)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
  }
  bool Report(const std::u16string& name, const std::string& why, bool print = true) {
    if (print) std::cerr << "svmachine boot: " << Utf8(name) << " did not start: " << why << "\n";
    failed_ = true;
    return false;
  }
  bool StartOne(const std::u16string& name) {
    win::SC_HANDLE service = win::OpenServiceW(manager_, name.c_str(), win::SERVICE_START | win::SERVICE_QUERY_STATUS);
    if (!service) return Report(name, std::string("Windows error ").append(std::to_string(win::GetLastError())));
    bool ok = win::StartServiceW(service, 0, nullptr) || win::GetLastError() == win::ERROR_SERVICE_ALREADY_RUNNING;
    if (!ok) {
      const win::DWORD error = win::GetLastError();
      win::CloseServiceHandle(service);
      return Report(name, std::string("Windows error ").append(std::to_string(error)));
    }
    win::SERVICE_STATUS status{};
    for (int poll = 0; poll < kStartPolls; ++poll) {
      if (!win::QueryServiceStatus(service, &status) || status.dwCurrentState != win::SERVICE_START_PENDING) break;
      win::Sleep(kStartPollMs);
    }
    win::CloseServiceHandle(service);
    if (status.dwCurrentState != win::SERVICE_RUNNING)
      return Report(name, std::string("its state is ").append(std::to_string(status.dwCurrentState)));
    std::cout << "svmachine boot: started " << Utf8(name) << "\n";
    return true;
  }

  win::SC_HANDLE manager_;
  std::set<std::u16string> done_;
  std::set<std::u16string> visiting_;
  bool failed_ = false;
};

}  // namespace

int BootVerb() {
  std::cout << "svmachine boot: shutting down" << (win::BootPending() ? " (a reboot was asked for)" : "") << "\n";
  const win::MachineShutdown shutdown = win::ShutDownMachine(kShutdownWaitMs);
  std::cout << "svmachine boot: " << shutdown.ended + shutdown.killed << " processes of the machine ended ("
            << shutdown.killed << " killed)\n";
  bool ok = ActivateComputerName();
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    std::cerr << "svmachine boot: no service manager (Windows error " << win::GetLastError() << ")\n";
    return 1;
  }
  Starter starter(manager);
  for (const std::u16string& name : ServiceNames()) {
    const ServiceConfig config = ConfigOf(name);
    if (config.start == win::SERVICE_AUTO_START && IsProcessService(config.type)) starter.Start(name);
  }
  win::CloseServiceHandle(manager);
  return ok && !starter.Failed() ? 0 : 1;
}

}  // namespace svtool
