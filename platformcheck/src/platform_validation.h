// The platform check driver behind getPlatformValidationStatus.
#pragma once
#include "vettora/platform_check.h"

namespace vettora {

// Zeroes every item of the record and empties every text; the drive-letter
// fields are left to the drive-letter step.
void resetPlatformCheckResult(PlatformCheckResult& record);

}  // namespace vettora
