// Action ordering: the resolved actions put in the order the install driver
// carries them out. A dependee comes before what depends on it; dependents,
// members and patches are removed before what they rely on; removals come
// before installations; the caller's priorities break ties. Cycles of
// "needs" and "conflicts" edges are broken; a cycle of patch and suite edges
// is an error on every member.
#pragma once
#include <cstdint>

#include "requisor/component.h"

namespace requisor {

// Reorders the action list in place: 0, 0x4209 (an unbreakable loop; every
// component of it is in the error list) or 0x42FE. After a failure the list
// is left as it was.
std::uint32_t SortActions(CSWComponentList* actions, CSWComponentList* errors);

}  // namespace requisor
