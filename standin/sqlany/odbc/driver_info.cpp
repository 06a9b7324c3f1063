/*
 * Answers a few SQLGetInfo types with fixed engine texts or the connection's target, and returns
 * none for every other type so that psqlODBC's answer stands. The driver name is the loaded
 * library's own file name.
 */
#include <dlfcn.h>

#include "driver_info.h"

#include "driver_state.h"

namespace sqlany::driver {

namespace {

constexpr const char* kEngineVersion = "07.00.0000";

// dladdr on this function's own address gives the path of the loaded object, and only what follows
// the last slash is kept. With no slash, npos + 1 is 0 and the whole path stays. The fixed name is
// used only when dladdr fails.
std::string LibraryFileName() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LibraryFileName), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    return path.substr(path.find_last_of('/') + 1);
  }
  return "libsqlany_odbc.so";
}

}  // namespace

std::optional<std::string> EngineInfo(SQLHDBC dbc, SQLUSMALLINT type) {
  switch (type) {
    case SQL_DRIVER_NAME: return LibraryFileName();
    case SQL_DRIVER_VER: return std::string(kEngineVersion);
    case SQL_DBMS_NAME: return std::string("Adaptive Server Anywhere");
    case SQL_DBMS_VER: return std::string(kEngineVersion);
    case SQL_SERVER_NAME:
      // A handle with no connection record answers none, which leaves the type to psqlODBC.
      if (auto c = ConnectionOf(dbc)) return c->target.engineName;
      return std::nullopt;
    case SQL_DATABASE_NAME:
      if (auto c = ConnectionOf(dbc)) return c->target.databaseName;
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace sqlany::driver
