#include "server_config.h"

#include <filesystem>

#include "win/machine.h"
#include "win/registry_key.h"

namespace backupserver {

ServerConfig LoadConfig() {
  ServerConfig config;
  win::RegistryKey key = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, kConfigurationKey);
  if (auto worker = key.Text(u"Worker"); worker && !worker->empty()) config.worker = *worker;
  if (auto folder = key.Text(u"LogFolder"); folder && !folder->empty()) config.logFolder = *folder;
  if (auto throttle = key.Dword(u"ThrottleKBps")) config.throttleKBps = *throttle;
  return config;
}

std::string StateFolder() {
  std::string folder = win::MachinePath("run/backupserver");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace backupserver
