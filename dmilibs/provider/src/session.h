// What every management call shares: the one session handle, the indication
// callbacks, and the guard that keeps exceptions inside the library.
#pragma once
#include <exception>
#include <new>

#include "dmi/status.h"
#include "dmi/types.h"

namespace mifcall {

// Compares the handle with the session handle; a wrong one is logged as
// "Invalid session handle %d in <call>()".
bool ValidHandle(DmiHandle_t handle, const char* call);

// The eight indication callbacks, null until set; they survive registrations.
DmiIndicationFuncs_t& Callbacks();

// A new sender node address for an indication: the local node.
DmiNodeAddress_t* NewLocalNode(int* status);

// Runs a call's body: memory exhaustion becomes 516, any other failure of
// the platform under the provider (no machine, ...) a file error 525.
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

}  // namespace mifcall
