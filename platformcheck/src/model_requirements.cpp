#include "model_requirements.h"

namespace vettora {

namespace {

using enum CpuCountRule;
using enum BiosRule;

// clang-format off
constexpr ModelRequirements kModels[] = {
  // series                 RAM         avail     cpus rule                     MHz   tol   BIOS search  required          chars rule       drives size    tolerance?  tol     log first
  {PLATFORM_SERIES_2618K,   256000000,  32000000, 1,   kAsCounted,              300,  279,  u"6.0",      u"6.0.3",         6,    kAtLeast,  1,     7000,   false,      0,      true},
  {PLATFORM_SERIES_5318M,   512000000,  64000000, 1,   kHalvedUnlessOldRelease, 2000, 1949, u"v",        u"v16.00",        6,    kShownOnly, 1,    36000,  true,       33999,  false},
  {PLATFORM_SERIES_7392QD,  512000000,  64000000, 2,   kAsCounted,              866,  809,  u"Version",  u"Version 07.00", 13,   kEqual,    3,     18000,  true,       15999,  false},
  {PLATFORM_SERIES_7395X,   1000000000, 64000000, 2,   kAlwaysHalved,           3200, 3099, u"Version",  u"Version 10.00", 13,   kAtLeast,  1,     140000, true,       137999, false},
};
// clang-format on

}  // namespace

const ModelRequirements* RequirementsOf(std::int32_t series) {
  for (const ModelRequirements& model : kModels)
    if (model.series == series) return &model;
  return nullptr;
}

}  // namespace vettora
