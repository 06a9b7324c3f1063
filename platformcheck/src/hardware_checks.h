// The per-model hardware steps of the sequences: each compares what a probe
// found with the model's requirements and fills its items of the record.
// A failed comparison is no error (it clears the item and may block the
// upgrade); only a probe failure returns a code, and the sequence stops.
#pragma once
#include <cstdint>

#include "model_requirements.h"
#include "vettora/platform_check.h"

namespace vettora {

std::int32_t checkMemory(PlatformCheckResult& record, const ModelRequirements& model);      // 10011
std::int32_t checkProcessors(PlatformCheckResult& record, const ModelRequirements& model);  // 10007
std::int32_t checkSystemBios(PlatformCheckResult& record, const ModelRequirements& model);  // 10012
std::int32_t checkHardDrives(PlatformCheckResult& record, const ModelRequirements& model);  // 10016

}  // namespace vettora
