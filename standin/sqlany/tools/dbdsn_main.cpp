// dbdsn -ws <name> -y "<connection>" writes an ODBC data source of the
// engine's driver to the registry's ODBC.INI (and so to odbc.ini);
// dbdsn -ds <name> -y removes it. The password of the connection is never
// kept in the data source: whoever connects gives it.
#include <cstdio>

#include "connect_attributes.h"
#include "odbc_registration.h"
#include "tool_common.h"
#include "win/registry.h"
#include "win/text.h"

using namespace sqlany;
using namespace sqlany::tools;

namespace {

constexpr const char* kOdbcIni = "SOFTWARE\\ODBC\\ODBC.INI\\";

bool SetValue(win::HKEY key, const std::string& name, const std::string& value) {
  return win::RegSetValueExA(key, name.c_str(), 0, win::REG_SZ,
                             reinterpret_cast<const win::BYTE*>(value.c_str()),
                             static_cast<win::DWORD>(value.size() + 1)) == 0;
}

// The driver manager takes a data source once it names its driver, and the
// engine answers a login that names no database with its own: the driver
// goes out first (when the source is replaced) and in last, so that neither
// a login meanwhile nor a dbdsn stopped half-way ever meets a data source
// that names its driver but not yet its database.
int Write(const std::string& name, const std::string& connection) {
  ConnectParameters values = ParseConnectString(connection);
  values.erase("PWD");
  values.erase("DSN");
  values.erase("DRIVER");  // always the engine's own
  win::HKEY list = nullptr, key = nullptr;
  bool ok = win::RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kOdbcIni) + "ODBC Data Sources").c_str(),
                                 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &list, nullptr) == 0 &&
            win::RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kOdbcIni + name).c_str(), 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS, nullptr, &key, nullptr) == 0;
  if (ok) {
    long rc = win::RegDeleteValueA(key, "Driver");
    ok = rc == 0 || rc == win::ERROR_FILE_NOT_FOUND;
  }
  for (const auto& [k, v] : values) ok = ok && SetValue(key, k, v);
  ok = ok && SetValue(key, "Driver", kDriverName) && SetValue(list, name, kDriverName);
  if (key) win::RegCloseKey(key);
  if (list) win::RegCloseKey(list);
  if (!ok) return Fail("dbdsn", "cannot write the data source \"" + name + "\"");
  std::printf("Configuration \"%s\" written\n", name.c_str());
  return 0;
}

int Delete(const std::string& name) {
  win::HKEY list = nullptr;
  if (win::RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kOdbcIni) + "ODBC Data Sources").c_str(), 0,
                         win::KEY_ALL_ACCESS, &list) == 0) {
    win::RegDeleteValueA(list, name.c_str());
    win::RegCloseKey(list);
  }
  long rc = win::RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kOdbcIni + name).c_str());
  if (rc != 0) return Fail("dbdsn", "data source \"" + name + "\" not found");
  std::printf("Configuration \"%s\" deleted\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, "ws ds", "y q", &o, &error)) return Fail("dbdsn", error);
  bool write = o.Has("ws"), remove = o.Has("ds");
  std::string name = write ? o.Value("ws") : o.Value("ds");
  if (write == remove || name.empty() || name.find('\\') != std::string::npos ||
      o.positional.size() != (write ? 1u : 0u))
    return Fail("dbdsn", "usage: dbdsn -ws <name> -y \"<connection>\" | dbdsn -ds <name> -y");
  return write ? Write(name, o.positional[0]) : Delete(name);
}
