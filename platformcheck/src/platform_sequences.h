// The per-model check sequences: which steps each series runs, in order, and
// how the sequence finishes after its last step.
#pragma once
#include <cstdint>
#include <span>

#include "vettora/platform_check.h"

namespace vettora {

enum class Step {
  kSoftwareAndSu,  // installed release and service update
  kMemory,
  kProcessors,
  kBios,
  kRaid,       // one supported RAID controller expected
  kNoRaid,     // no controller expected
  kHardDrives,
};

enum class Finish {
  kMigrationFlags,             // every hardware item reads ok; nothing measured
  kDriveLetters,               // setup mode: drive-letter check; else ok
  kDriveLettersWithPlacement,  // the same, with the disk-placement test
  kDriveLettersOk,             // no drive-letter check for this model
};

struct PlatformSequence {
  PlatformSeries series;
  const char16_t* modelWord;  // as the failure line names the model
  bool migrationOnly;
  std::span<const Step> steps;
  Finish finish;
};

// Null for an unknown series.
const PlatformSequence* SequenceOf(std::int32_t series);

// Runs the steps in order and stops at the first that answers a code other
// than 0, returning it; the fields of later steps keep their reset values.
std::int32_t RunSequence(PlatformCheckResult& record, const PlatformSequence& sequence);

}  // namespace vettora
