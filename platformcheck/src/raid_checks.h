// The RAID step of the sequences. The controller checks of the RAID models
// need the adapter vendor's library and join later; the model without a
// controller is preset here.
#pragma once
#include <cstdint>

#include "vettora/platform_check.h"

namespace vettora {

// No controller expected: the RAID items read ok, `raidPresent` 0. Always 0.
std::int32_t presetNoRaid(PlatformCheckResult& record);

}  // namespace vettora
