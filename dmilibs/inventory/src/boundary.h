// The library's boundary: no member throws to its caller. A body that runs
// out of memory answers 516, any other failure under it (no machine, ...)
// the file error 525, as the provider does.
#pragma once
#include "dmi/status.h"
#include "sv_boundary.h"

namespace invenkit {

template <class Body>
DmiErrorStatus_t Guarded(Body&& body) noexcept {
  return sv::GuardedOr<DmiErrorStatus_t>(DMI_OUT_OF_MEMORY, DMI_FILE_ERROR, body);
}

// For members that answer an object rather than a status.
template <class Result, class Body>
Result GuardedOr(Result fallback, Body&& body) noexcept {
  return sv::GuardedOr<Result>(fallback, fallback, body);
}

}  // namespace invenkit
