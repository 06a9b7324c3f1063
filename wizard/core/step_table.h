// The 24 steps of the wizard: frame, caption id (string table) and the banner
// written to the log when the step is entered.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "form_layout.h"

namespace readystep {

struct StepInfo {
  std::int16_t step;
  std::string_view frame;
  std::uint16_t captionId;
  std::u16string_view banner;
};

const std::array<StepInfo, kStepCount>& Steps();
const StepInfo& StepOf(std::int16_t step);

}  // namespace readystep
