#include "specifications.h"

#include "server_config.h"
#include "server_fault.h"
#include "win/registry_key.h"

namespace backupserver {

std::optional<Specification> FindSpecification(const std::u16string& name) {
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return std::nullopt;
  win::RegistryKey key = win::RegistryKey::Open(HKEY_LOCAL_MACHINE, std::u16string(kSpecificationsKey) + u"\\" + name);
  if (!key.ok()) return std::nullopt;
  Specification spec;
  spec.name = name;
  spec.backupClass = key.Text(u"Class").value_or(u"");
  for (char16_t c : key.Text(u"Drives").value_or(u"")) {
    const char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    if (upper >= u'A' && upper <= u'Z') spec.drives.push_back(static_cast<char>(upper));
  }
  spec.withRegistry = key.Dword(u"Registry").value_or(0) != 0;
  spec.withDatabase = key.Dword(u"Database").value_or(0) != 0;
  return spec;
}

Specification RequireSpecification(const std::u16string& name) {
  auto spec = FindSpecification(name);
  if (!spec) Fail(BR_E_NO_SUCH_SPECIFICATION, u"The backup specification " + name + u" is not defined.");
  return *spec;
}

}  // namespace backupserver
