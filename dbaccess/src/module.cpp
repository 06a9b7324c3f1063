/*
 * Keeps the library's one process-wide state, built lazily on first use and released when the
 * library unloads. TheModule sets it up once under a mutex: Attach allocates the shared ODBC
 * environment, picks DatabaseType from the configured data sources and loads that type's error
 * tables. Detach undoes each step. Unload and ResetModuleForTest both run Detach only if set-up
 * happened, then clear the flag so that the next TheModule call attaches again. The re-entrant
 * module lock lives in the same state but is not taken here.
 */
#include "module.h"

#include <cstdio>
#include <string>

#include "bulk_load.h"
#include "odbc_api.h"
#include "tabulor.h"
#include "win/last_error.h"

namespace tabulor {
namespace {

struct State {
  std::mutex setUpMutex;
  std::atomic<bool> setUp{false};
  Module module;
  std::recursive_mutex lock;
};

// Made on first use and never destroyed: nothing depends on the order in
// which static objects are built or torn down.
State& TheState() {
  static State* state = new State;
  return *state;
}

// Comparison works on narrowed text: any character above 255 becomes '?', and only ASCII A to Z
// are lowered, so u"VORN" becomes "vorn". At most maxChars characters are read, stopping early at
// a zero.
std::string LowerLatin1(const SQLWCHAR* text, std::size_t maxChars) {
  std::string out;
  for (std::size_t i = 0; i < maxChars && text[i] != 0; ++i) {
    unsigned c = text[i];
    char byte = c < 256 ? static_cast<char>(c) : '?';
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    out += byte;
  }
  return out;
}

// DatabaseType from the driver of the data source "vorn": 0 for the SQL
// Anywhere family, 1 for any other database or none.
int DetectDatabaseType(SQLHENV environment) {
  constexpr std::size_t kCompared = 33;
  SQLWCHAR name[kCompared + 1] = {};
  SQLWCHAR description[256] = {};
  SQLSMALLINT nameLength = 0, descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLRETURN rc = Odbc().DataSources(environment, direction, name, kCompared + 1, &nameLength,
                                      description, 256, &descriptionLength);
    // Any failure, including the end of the list, answers 1, so a missing matching data source
    // means type 1.
    if (!Succeeded(rc)) return 1;
    direction = SQL_FETCH_NEXT;
    if (LowerLatin1(name, kCompared) != "vorn") continue;
    // Only the first 33 description characters are searched, so a driver phrase must start within
    // them.
    std::string driver = LowerLatin1(description, kCompared);
    bool sqlAnywhere = driver.find("sql anywhere") != std::string::npos ||
                       driver.find("adaptive server anywhere") != std::string::npos;
    return sqlAnywhere ? 0 : 1;
  }
}

void LoadTables(Module& module, int type) {
  ErrorTableIds ids = ErrorTableIdsFor(type);
  auto native = static_cast<const NativeCodeRow*>(FindResource(ids.nativeType, ids.nativeId));
  // A missing table is printed and stored as null, and the lookups answer 0 for a null table.
  if (!native) std::printf("Unable to get error code table: %d\n", static_cast<int>(win::GetLastError()));
  auto state = static_cast<const SqlStateRow*>(FindResource(ids.stateType, ids.stateId));
  if (!state) std::printf("Unable to get error state table: %d\n", static_cast<int>(win::GetLastError()));
  std::fflush(stdout);
  module.nativeTable = native;
  module.stateTable = state;
}

void Attach(Module& module) {
  SQLHANDLE environment = SQL_NULL_HANDLE;
  SQLRETURN rc = Odbc().AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
  if (Succeeded(rc)) {
    // ODBC 2 behaviour: a statement that touches no row reports a count of 0.
    rc = Odbc().SetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                           reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  }
  if (!Succeeded(rc)) {
    VXdb_ErrHandler(rc, environment, nullptr, nullptr, __LINE__, 1);
    module.loadFailed = true;
  }
  module.environment = environment;
  // Without an environment no data source can be listed, so the type falls back to 1.
  module.databaseType = environment ? DetectDatabaseType(environment) : 1;
  LoadTables(module, module.databaseType);
}

void Detach(Module& module) {
  ReleaseBulkLoads();
  if (module.environment) Odbc().FreeHandle(SQL_HANDLE_ENV, module.environment);
  module.environment = SQL_NULL_HENV;
  module.loadFailed = false;
  module.databaseType = 1;
  module.nativeTable = nullptr;
  module.stateTable = nullptr;
}

// Process detach: the library is unloaded or the process ends.
__attribute__((destructor)) void Unload() {
  State& state = TheState();
  std::lock_guard guard(state.setUpMutex);
  if (state.setUp) Detach(state.module);
  state.setUp = false;
}

}  // namespace

Module& TheModule() {
  State& state = TheState();
  // Double-checked: once set up, the acquire load skips the mutex, and the release store publishes
  // the attached module to threads that then read it without locking.
  if (!state.setUp.load(std::memory_order_acquire)) {
    std::lock_guard guard(state.setUpMutex);
    if (!state.setUp.load(std::memory_order_relaxed)) {
      Attach(state.module);
      state.setUp.store(true, std::memory_order_release);
    }
  }
  return state.module;
}

SQLHENV SharedEnvironment() { return TheModule().environment; }
int DatabaseType() { return TheModule().databaseType; }

void SetDatabaseType(int type) {
  Module& module = TheModule();
  module.databaseType = type;
  LoadTables(module, type);
}

std::recursive_mutex& ModuleLock() { return TheState().lock; }

void ResetModuleForTest() {
  State& state = TheState();
  std::lock_guard guard(state.setUpMutex);
  if (state.setUp) Detach(state.module);
  state.setUp = false;
}

}  // namespace tabulor
