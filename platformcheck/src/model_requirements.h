// What each fully checked model requires of its hardware.
#pragma once
#include <cstdint>

#include "vettora/platform_check.h"

namespace vettora {

enum class CpuCountRule {
  kAsCounted,
  kHalvedUnlessOldRelease,  // halved, except for an installed release 1.x or 2.x
  kAlwaysHalved,            // hyper-threading doubles what the system counts
};

enum class BiosRule {
  kAtLeast,    // the found text sorts equal to or after the required one
  kEqual,      // the found text equals the required one
  kShownOnly,  // shown, always ok, never blocks
};

struct ModelRequirements {
  PlatformSeries series;
  std::uint32_t ramBytes;
  std::uint32_t availMemBytes;
  std::uint32_t cpuCount;
  CpuCountRule cpuCountRule;
  std::uint32_t cpuMhz;
  std::uint32_t cpuMhzTolerance;  // a lower speed must still exceed this
  const char16_t* biosSearch;
  const char16_t* biosRequired;
  std::uint32_t biosChars;
  BiosRule biosRule;
  std::uint32_t drives;
  std::uint32_t driveSizeMB;
  bool hasDriveSizeTolerance;
  std::uint32_t driveSizeTolerance;  // a smaller drive must still exceed this
  bool logDrivesBeforeComparison;
};

// The requirements of a fully checked model; null for the migration-only and
// unknown series.
const ModelRequirements* RequirementsOf(std::int32_t series);

}  // namespace vettora
