/*
 * Loads the library once, on the first call, and fills a static table of entry pointers with
 * dlsym; later calls return that same table, loaded or not.
 */
#include "psqlodbc.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace sqlany {

const PsqlodbcEntries& Psqlodbc() {
  static PsqlodbcEntries entries;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* env = std::getenv("SV_PSQLODBC");
    const char* candidates[] = {env, "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so",
                                "/usr/lib/odbc/psqlodbcw.so", "psqlodbcw.so"};
    void* library = nullptr;
    // The environment variable comes first when it is set and not empty, then fixed paths, then a
    // bare name left to the loader's search.
    for (const char* path : candidates)
      if (path && *path && (library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL))) break;
    if (!library) return;
    bool all = true;
#define SQLANY_RESOLVE(name)                                                    \
  entries.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  all = all && entries.name != nullptr;
    SQLANY_PSQLODBC_ENTRIES(SQLANY_RESOLVE)
#undef SQLANY_RESOLVE
    entries.loaded = all;
  });
  return entries;
}

}  // namespace sqlany
