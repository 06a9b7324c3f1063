// What every library's boundary helper is made of: a body run so that no
// exception leaves it, memory exhaustion and any other failure becoming the
// results the library answers for them. Each library wraps this once with
// its own codes (nothing throws across an export).
#pragma once
#include <new>

namespace sv {

template <class Result, class Body>
Result GuardedOr(Result onOutOfMemory, Result onOther, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return onOutOfMemory;
  } catch (...) {
    return onOther;
  }
}

}  // namespace sv
