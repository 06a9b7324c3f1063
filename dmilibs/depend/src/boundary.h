// The interface's boundary: nothing throws to the caller. An exception
// inside a DmiDep function answers 0x42FF (the lookup answers null).
#pragma once
#include <cstdint>

#include "requisor/codes.h"
#include "sv_boundary.h"

namespace requisor {

template <class Body>
std::uint32_t Guarded(Body&& body) noexcept {
  return sv::GuardedOr<std::uint32_t>(SW_ERROR_EXCEPTION, SW_ERROR_EXCEPTION, body);
}

template <class Result, class Body>
Result GuardedOr(Result fallback, Body&& body) noexcept {
  return sv::GuardedOr<Result>(fallback, fallback, body);
}

}  // namespace requisor
