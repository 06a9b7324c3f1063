// The library's boundary: no member throws to its caller. A body that runs
// out of memory answers 516, any other failure under it (no machine, ...)
// the file error 525, as the provider does.
#pragma once
#include <exception>
#include <new>

#include "dmi/status.h"

namespace invenkit {

template <class Body>
DmiErrorStatus_t Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DMI_OUT_OF_MEMORY;
  } catch (...) {
    return DMI_FILE_ERROR;
  }
}

// For members that answer an object rather than a status.
template <class Result, class Body>
Result GuardedOr(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace invenkit
