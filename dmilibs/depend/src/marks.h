// How the start and the outcome of an action are written back to the
// inventory's Installation Info group (420): pessimistic marks at the start,
// so that an action interrupted before its end is seen as failed by the next
// session, and the outcome's marks at the end.
#pragma once
#include <cstdint>

#include "requisor/interface.h"

namespace requisor {

std::uint32_t MarkStarted(CSWComponent* component, const SWLocationList* locations);
std::uint32_t MarkCompleted(CSWComponent* component, int outcome, const SWLocationList* locations);

}  // namespace requisor
