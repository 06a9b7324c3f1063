// odbc.ini from HKLM\SOFTWARE\ODBC\ODBC.INI, so the host's driver manager
// sees every data source the system registers: one section a subkey, one
// "Key = Value" line a string value, "ODBC Data Sources" first.
#include <algorithm>

#include "internal.h"
#include "registry_store.h"
#include "win/registry.h"
#include "win/text.h"

namespace win::regstore {

namespace {

// The text of a REG_SZ / REG_EXPAND_SZ value, without its terminator; none
// for other types or for text that cannot stand on one INI line.
std::optional<std::string> IniText(const Value& v) {
  auto text = StringText(v);
  if (!text) return std::nullopt;
  std::string out = ToUtf8(*text);
  if (out.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return out;
}

bool IniName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(u"[]\r\n=") == std::u16string::npos;
}

void Section(Store& store, const Child& key, std::string& out) {
  out.append("[").append(ToUtf8(key.name)).append("]\n");
  for (const auto& v : store.Values(key.id)) {
    auto text = IniText(v);
    if (!text || !IniName(v.name)) continue;
    out += ToUtf8(v.name) + " = " + *text + "\n";
  }
  out += "\n";
}

}  // namespace

std::string OdbcIniText(Store& store) {
  std::string out;
  std::optional<KeyId> at = kLocalMachine;
  for (const char16_t* name : {u"SOFTWARE", u"ODBC", u"ODBC.INI"}) {
    at = store.FindChild(*at, name);
    if (!at) return out;
  }
  auto children = store.Children(*at);
  std::stable_partition(children.begin(), children.end(), [](const Child& c) {
    return detail::EqualNoCase(c.name, u"ODBC Data Sources");
  });
  for (const auto& child : children)
    if (IniName(child.name)) Section(store, child, out);
  return out;
}

}  // namespace win::regstore
