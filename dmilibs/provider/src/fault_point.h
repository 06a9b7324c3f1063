// The test fault hook at the provider's platform calls (file transfers and
// heap allocations). An armed "<operation>" fault fails the call; an armed
// "<operation>.skip" fault with a count lets that many calls through first,
// so a test can fail, say, the second write of a commit and not the first.
#pragma once
#include <optional>
#include <string>

#include "win/fault.h"
#include "win/types.h"

namespace mifcall {

inline std::optional<win::DWORD> InjectedFault(const std::string& operation) {
  if (win::fault::Check(operation + ".skip")) return std::nullopt;
  return win::fault::Check(operation);
}

}  // namespace mifcall
