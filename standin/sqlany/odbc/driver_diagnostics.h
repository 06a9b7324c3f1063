// The diagnostics the application reads: the driver's own where it refused
// the call itself (driver_state.h), else psqlODBC's, with the engine's
// native code and SQLSTATE (native_codes.h).
#pragma once
#include <string>

#include "psqlodbc.h"

namespace sqlany::driver {

struct Diagnostic {
  std::string sqlstate;
  int native = 0;
  std::u16string message;
};

// One diagnostic record as the application sees it: psqlODBC's, with the
// engine's native code and SQLSTATE, and no row's values.
SQLRETURN ReadDiagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, Diagnostic* out);

// A message read back, without the prefix that posting it adds again.
std::string Unprefixed(const std::u16string& message);

// The diagnostics that a statement of the driver's holds of the
// application's call stand on the application's statement `to`, in place
// of those it had, as the application reads them there.
void CarryDiagnostics(SQLHSTMT from, SQLHSTMT to);

// SQLGetDiagRecW and SQLGetDiagFieldW.
SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlstate, SQLINTEGER* native,
                     SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length);
SQLRETURN GetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER info,
                       SQLSMALLINT capacity, SQLSMALLINT* length);

}  // namespace sqlany::driver
