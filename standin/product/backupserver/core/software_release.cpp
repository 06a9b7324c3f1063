#include "software_release.h"

#include <vector>

#include "win/registry_key.h"

namespace backupserver {
namespace {

std::vector<unsigned long> Groups(const std::u16string& release) {
  std::vector<unsigned long> groups{0};
  for (char16_t c : release) {
    if (c == u'.')
      groups.push_back(0);
    else if (c >= u'0' && c <= u'9')
      groups.back() = groups.back() * 10 + static_cast<unsigned long>(c - u'0');
  }
  return groups;
}

}  // namespace

std::u16string InstalledRelease() {
  using win::RegistryKey;
  const RegistryKey setup = RegistryKey::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Setup");
  win::DWORD size = 0;
  const bool complete =
      setup.ok() && win::RegQueryValueExW(setup.get(), u"Complete", nullptr, nullptr, nullptr, &size) == 0;
  const RegistryKey key = RegistryKey::Open(
      HKEY_LOCAL_MACHINE, complete ? u"SOFTWARE\\Orvane\\Setup\\svserver" : u"SOFTWARE\\Orvane\\ZELK");
  return key.Text(u"Version").value_or(u"");
}

int CompareReleases(const std::u16string& a, const std::u16string& b) {
  std::vector<unsigned long> x = Groups(a), y = Groups(b);
  x.resize(std::max(x.size(), y.size()));
  y.resize(x.size());
  return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace backupserver
