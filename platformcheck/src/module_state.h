// The process-wide state of the library (one caller thread, no locking).
#pragma once
#include <cstdint>

namespace vettora {

struct ModuleState {
  // Low half of the last getPlatformValidationStatus mode; nonzero runs the
  // drive-letter check and lets BIOS and RAID failures block.
  std::int16_t setupWizardMode = 0;
  // Series of the last successful registry read (the board check uses it).
  std::int32_t currentPlatformSeries = 0;
  // Set by the software-release step: an installed release 1.x or 2.x.
  std::int32_t oldReleaseLine = 0;
  // Set by the RAID card check: the card is an LSI 1600.
  std::int32_t lsi1600Card = 0;
};

ModuleState& State();

}  // namespace vettora
