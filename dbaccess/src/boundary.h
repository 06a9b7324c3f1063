// The boundary of the library's exports: nothing thrown inside an export
// leaves it. An exception (memory exhausted, or anything unexpected) is
// debug-printed with the export's name and answered with `failure` (41415
// unless the export has a code of its own for it); the export's own guards
// (sessions, scopes) have released what it held.
#pragma once
#include <new>

#include "reporting.h"
#include "tabulor.h"

namespace tabulor {

template <class Body>
int Guarded(const char16_t* exportName, Body&& body, int failure = VXDB_ERR_ODBC_CALL) noexcept {
  const char16_t* what = u"unexpected failure";
  try {
    return body();
  } catch (const std::bad_alloc&) {
    what = u"out of memory";
  } catch (...) {
  }
  try {
    DebugPrint(u"%s: %s\n", exportName, what);
  } catch (...) {
  }
  return failure;
}

}  // namespace tabulor
