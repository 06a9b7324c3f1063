// Records the wizard hands to vettora to fill, laid out byte for byte as the
// library fills them (little-endian, natural alignment), and its buffer sizes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vettora/platform_check.h"
#include "vettora/precheck_exports.h"

namespace readystep {

// The platform check record is shared with vettora, which fills it in place.
using ::PlatformCheckResult;

// Filled in place by IsSufficientMemory; shared with vettora too.
using ::MemoryRequirement;

// Caller-owned buffers the libraries write NUL-terminated text into.
constexpr std::size_t kMessageBufferBytes = 400;
constexpr std::size_t kNameBufferBytes = 300;

}  // namespace readystep
