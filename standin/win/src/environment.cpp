// The Windows environment values of the machine, read straight from its
// registry store (no fault hook fires here: a test's registry fault belongs
// to the call it is aimed at), and unixODBC pointed at the machine's files
// when the library is loaded.
#include "win/environment.h"

#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "registry_store.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace win {
namespace {

using regstore::KeyId;
using regstore::Store;
using Environment = std::vector<std::pair<std::u16string, std::u16string>>;

std::optional<KeyId> FindKey(Store& store, KeyId root, std::u16string_view path) {
  std::optional<KeyId> at = root;
  std::size_t start = 0;
  // Walks one backslash-separated component at a time and stops at the first missing child. After
  // the last component, start passes the end. An empty path still looks up one empty component.
  while (at && start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    at = store.FindChild(*at, path.substr(start, end - start));
    start = end + 1;
  }
  return at;
}

std::optional<std::u16string> StringValue(Store& store, KeyId root, std::u16string_view path,
                                          std::u16string_view name) {
  auto key = FindKey(store, root, path);
  if (!key) return std::nullopt;
  auto value = store.GetValue(*key, name);
  return value ? regstore::StringText(*value) : std::nullopt;
}

// The match is linear and ignores case, so SetVariable keeps the first spelling of a name and only
// replaces its value.
Environment::iterator Find(Environment& env, std::u16string_view name) {
  for (auto it = env.begin(); it != env.end(); ++it)
    if (detail::EqualNoCase(it->first, name)) return it;
  return env.end();
}

void SetVariable(Environment& env, const std::u16string& name, const std::u16string& value) {
  auto it = Find(env, name);
  if (it != env.end()) it->second = value;
  else env.emplace_back(name, value);
}

// %NAME% references to values already known; unknown ones stay as written.
std::u16string Expand(Environment& env, const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    // Only a % with a later % can start a reference, and an unknown name copies just the first %.
    // With Y=1 known, "%X%Y%" becomes "%X1".
    std::size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
    auto it = close != std::u16string::npos ? Find(env, std::u16string_view(text).substr(i + 1, close - i - 1))
                                            : env.end();
    if (it == env.end()) {
      out += text[i++];
    } else {
      out += it->second;
      i = close + 1;
    }
  }
  return out;
}

void SetVariablesFromKey(Store& store, Environment& env, KeyId root, std::u16string_view path) {
  auto key = FindKey(store, root, path);
  if (!key) return;
  for (const auto& v : store.Values(*key)) {
    auto text = regstore::StringText(v);
    if (!text || v.name.empty()) continue;
    // REG_EXPAND_SZ is expanded against variables already set, so it sees machine values, earlier
    // values of the same key, and for the user key the machine ones.
    SetVariable(env, v.name, v.type == REG_EXPAND_SZ ? Expand(env, *text) : *text);
  }
}

Environment Read(Store& store) {
  Environment env;
  const KeyId hklm = regstore::kLocalMachine;
  const std::u16string control = u"SYSTEM\\CurrentControlSet\\Control\\";
  // ActiveComputerName is preferred; the ComputerName key is the fallback.
  auto computer = StringValue(store, hklm, control + u"ComputerName\\ActiveComputerName", u"ComputerName");
  if (!computer) computer = StringValue(store, hklm, control + u"ComputerName\\ComputerName", u"ComputerName");
  if (computer) SetVariable(env, u"COMPUTERNAME", *computer);
  // Without SystemRoot, "C:\WINNT" is used. SystemDrive is always the root's first two chars, such
  // as "C:".
  std::u16string root = StringValue(store, hklm, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"SystemRoot")
                            .value_or(u"C:\\WINNT");
  SetVariable(env, u"SystemRoot", root);
  SetVariable(env, u"windir", root);
  SetVariable(env, u"SystemDrive", root.substr(0, 2));
  SetVariablesFromKey(store, env, hklm, control + u"Session Manager\\Environment");
  // User values come after machine ones and replace any of the same name, Path included, rather
  // than appending to them.
  SetVariablesFromKey(store, env, regstore::kCurrentUser, u"Environment");
  return env;
}

DWORD Answer(const std::u16string& value, char16_t* buffer, DWORD size) {
  // A buffer that is too small or null gets the needed size, including the NUL, without setting
  // the last error. "abc" with size 3 returns 4; with size 4 it is copied and returns 3.
  if (value.size() + 1 > size || !buffer) return static_cast<DWORD>(value.size() + 1);
  std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value.size());
}

std::optional<std::u16string> Lookup(std::u16string_view name) {
  // Each lookup reads the registry store again.
  auto env = MachineEnvironment();
  auto it = Find(env, name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

// Process attach, before any library of the process makes an ODBC call or
// reads its environment: unixODBC and the C runtime's environment follow the
// machine. Never throws: a process without its machine stops later, with the
// machine's own message.
__attribute__((constructor)) void StartAProcessOfTheMachine() {
  const char* machine = std::getenv("SV_MACHINE");
  // With SV_MACHINE unset or empty the process environment is left alone, and an ODBCSYSINI the
  // process already has is kept.
  if (!machine || !*machine) return;
  if (!std::getenv("ODBCSYSINI")) UseMachineOdbcFiles(machine);
  try {
    // Any exception is swallowed, so a library load never fails here.
    for (const auto& assignment : MachineEnvironmentAssignments()) {
      auto eq = assignment.find('=');
      ::setenv(assignment.substr(0, eq).c_str(), assignment.c_str() + eq + 1, 1);
    }
  } catch (...) {
  }
}

}  // namespace

Environment MachineEnvironment() {
  // The store's recursive mutex is held for the whole read. A machine or store error reads as an
  // empty environment; other exceptions propagate.
  std::lock_guard<std::recursive_mutex> guard(Store::Mutex());
  try {
    return Read(Store::Get());
  } catch (const MachineError&) {
    return {};
  } catch (const regstore::StoreError&) {
    return {};
  }
}

std::vector<std::string> MachineEnvironmentAssignments() {
  std::vector<std::string> out;
  for (const auto& [name, value] : MachineEnvironment())
    if (!detail::EqualNoCase(name, u"Path") && name.find(u'=') == std::u16string::npos)
      out.push_back(ToUtf8(name) + "=" + ToUtf8(value));
  return out;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  auto value = name ? Lookup(name) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return Answer(*value, buffer, size);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  auto value = name ? Lookup(ToWide(name, CodePage::Ansi1252)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::string narrow;  // a character the code page lacks reads as "?", as on Windows
  // Each UTF-16 unit is converted alone, so each unit the code page lacks becomes one "?".
  for (char16_t c : *value) narrow += ToNarrow(std::u16string_view(&c, 1), CodePage::Ansi1252).value_or("?");
  if (narrow.size() + 1 > size || !buffer) return static_cast<DWORD>(narrow.size() + 1);
  std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(narrow.size());
}

void UseMachineOdbcFiles(const std::string& machineRoot) {
  ::setenv("ODBCSYSINI", machineRoot.c_str(), 1);
  ::setenv("ODBCINI", (machineRoot + "/odbc.user.ini").c_str(), 1);
}

}  // namespace win
