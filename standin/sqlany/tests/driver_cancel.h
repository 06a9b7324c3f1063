// SQLCancel as the driver manager passes it on: straight to the driver,
// with the driver's own statement handle. The driver manager's own
// bookkeeping of a statement's diagnostics does not take a cancel from
// another thread during a call on the statement, so the tests that cancel
// from another thread reach the driver directly.
#pragma once
// The stand-in's headers before the ODBC ones, whose macros (BOOL, ...)
// would otherwise rename the stand-in's types.
#include "win/text.h"

#include "odbc_registration.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

namespace sqlany_test {

class DriverCancel {
 public:
  DriverCancel() {
    library_ = dlopen(sqlany::DriverLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library_) cancel_ = reinterpret_cast<decltype(&::SQLCancel)>(dlsym(library_, "SQLCancel"));
  }
  ~DriverCancel() {
    if (library_) dlclose(library_);
  }
  DriverCancel(const DriverCancel&) = delete;
  DriverCancel& operator=(const DriverCancel&) = delete;

  // Whether the driver is loaded (a connection through it made first).
  bool Loaded() const { return cancel_ != nullptr; }
  SQLRETURN operator()(SQLHSTMT driverStmt) const { return cancel_(driverStmt); }

  // The driver's handle of an application's statement.
  static SQLHSTMT DriverHandle(SQLHDBC dbc, SQLHSTMT stmt) {
    SQLHSTMT handle = stmt;
    return SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DRIVER_HSTMT, &handle, sizeof handle, nullptr)) ? handle : nullptr;
  }

 private:
  void* library_ = nullptr;
  decltype(&::SQLCancel) cancel_ = nullptr;
};

}  // namespace sqlany_test
