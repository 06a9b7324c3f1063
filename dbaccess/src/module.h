// The library's process-wide state: the shared ODBC environment, the module
// lock, DatabaseType and the error tables of that type. It is set up once, at
// the first call that needs it (so no static constructor order matters, and
// the process's machine and ODBC configuration are in place by then), and
// torn down when the library is unloaded.
#pragma once
#include "odbc_headers.h"

#include <atomic>
#include <mutex>

#include "error_tables.h"

namespace tabulor {

// DatabaseType and the tables are written at set-up and by
// VXdb_SetDatabaseType, and read without the module lock.
struct Module {
  SQLHENV environment = SQL_NULL_HENV;
  bool loadFailed = false;  // the environment could not be allocated
  std::atomic<int> databaseType{1};
  std::atomic<const NativeCodeRow*> nativeTable{nullptr};
  std::atomic<const SqlStateRow*> stateTable{nullptr};
};

// The state, set up on first use.
Module& TheModule();
SQLHENV SharedEnvironment();
int DatabaseType();
// Sets DatabaseType and loads that type's tables.
void SetDatabaseType(int type);

// The module lock: one process-wide re-entrant critical section.
std::recursive_mutex& ModuleLock();
using ModuleGuard = std::lock_guard<std::recursive_mutex>;

// Tests: tears the state down so that the next call sets it up again (for a
// new machine or a new ODBC table).
void ResetModuleForTest();

}  // namespace tabulor
