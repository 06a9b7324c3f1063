/*
 * Maps each platform series to the ordered steps it must pass and to how its check ends, then runs
 * them. SequenceOf finds a series' row, and RunSequence fetches the model's requirements once. It
 * then resolves each Step to its function through a second table and calls the steps in order,
 * stopping at the first nonzero code. Only when every step passed does FinishSequence run. It
 * either marks all hardware items ok for the migration-only models or settles the drive-letter
 * item, reading the setup-mode flag from the module state.
 */
#include "platform_sequences.h"

#include "drive_letters.h"
#include "hardware_checks.h"
#include "model_requirements.h"
#include "module_state.h"
#include "raid_checks.h"
#include "software_checks.h"
#include "vettora/codes.h"

namespace vettora {

namespace {

using enum Step;

constexpr Step kMigrationSteps[] = {kSoftwareAndSu};
// The 2618k runs the same steps as the RAID models, except that kNoRaid presets the RAID items
// instead of querying a controller.
constexpr Step k2618kSteps[] = {kSoftwareAndSu, kMemory, kProcessors, kBios, kNoRaid, kHardDrives};
constexpr Step kRaidModelSteps[] = {kSoftwareAndSu, kMemory, kProcessors, kBios, kRaid, kHardDrives};

// clang-format off
constexpr PlatformSequence kSequences[] = {
  // validateMigrationPlatform serves 2617k, 5317m and 7391qd.
  {PLATFORM_SERIES_2617K,  u"2617k",  true,  kMigrationSteps, Finish::kMigrationFlags},
  {PLATFORM_SERIES_2618K,  u"2618k",  false, k2618kSteps,     Finish::kDriveLettersOk},
  {PLATFORM_SERIES_5317M,  u"5317M",  true,  kMigrationSteps, Finish::kMigrationFlags},
  {PLATFORM_SERIES_5318M,  u"5318M",  false, kRaidModelSteps, Finish::kDriveLetters},
  {PLATFORM_SERIES_7391QD, u"7391QD", true,  kMigrationSteps, Finish::kMigrationFlags},
  {PLATFORM_SERIES_7392QD, u"7392QD", false, kRaidModelSteps, Finish::kDriveLettersWithPlacement},
  {PLATFORM_SERIES_7395X,  u"7395x",  false, kRaidModelSteps, Finish::kDriveLetters},
};
// clang-format on

// A step gets the model's requirements; null for the migration-only models,
// whose sequence holds no hardware step.
using StepFunction = std::int32_t (*)(PlatformCheckResult&, const ModelRequirements*);

// Adapts a check that takes the requirements by reference. It dereferences `model`, so a hardware
// step may appear only in a sequence whose series has requirements.
template <std::int32_t (*Check)(PlatformCheckResult&, const ModelRequirements&)>
std::int32_t HardwareStep(PlatformCheckResult& record, const ModelRequirements* model) {
  return Check(record, *model);
}

std::int32_t NoRaid(PlatformCheckResult& record, const ModelRequirements*) {
  return presetNoRaid(record);
}

std::int32_t SoftwareAndSu(PlatformCheckResult& record, const ModelRequirements*) {
  return checkSoftwareVersion(record);
}

std::int32_t Raid(PlatformCheckResult& record, const ModelRequirements*) {
  return checkRaid(record);
}

struct StepEntry {
  Step step;
  StepFunction run;
};
constexpr StepEntry kStepFunctions[] = {
  {kSoftwareAndSu, SoftwareAndSu},
  {kMemory, HardwareStep<checkMemory>},
  {kProcessors, HardwareStep<checkProcessors>},
  {kBios, HardwareStep<checkSystemBios>},
  {kRaid, Raid},
  {kNoRaid, NoRaid},
  {kHardDrives, HardwareStep<checkHardDrives>},
};

// Linear search of kStepFunctions; a step without an entry yields null, which RunSequence skips
// rather than failing.
StepFunction FunctionOf(Step step) {
  for (const StepEntry& entry : kStepFunctions)
    if (entry.step == step) return entry.run;
  return nullptr;
}

// Marks the twelve hardware flags and the three drive flags ok; the software flags keep what the
// software step set.
void SetMigrationFlags(PlatformCheckResult& r) {
  for (std::int16_t* flag :
       {&r.availMemOk, &r.cpuChecked, &r.cpuCountOk, &r.cpuMhzOk, &r.biosOk, &r.ramOk,
        &r.raidCardOk, &r.raidFirmwareOk, &r.raidDriverOk, &r.powerConsoleOk, &r.driveCountOk,
        &r.driveLettersOk})
    *flag = 1;
  r.drive1.ok = 1;
  r.drive2.ok = 1;
  r.drive3.ok = 1;
}

void FinishSequence(PlatformCheckResult& record, Finish finish) {
  // Only the drive-letter finishes read the mode. With setupWizardMode 0 a 5318M gets
  // driveLettersOk 1 without any check; with 1 it runs the assignment check.
  const bool setupMode = State().setupWizardMode != 0;
  switch (finish) {
    case Finish::kMigrationFlags:
      SetMigrationFlags(record);
      return;
    case Finish::kDriveLetters:
    case Finish::kDriveLettersWithPlacement:
      if (setupMode) {
        // Only kDriveLettersWithPlacement, used by the 7392QD row, asks for the disk-placement
        // test.
        validatePlatformDriveLetterAssignment(record, finish == Finish::kDriveLettersWithPlacement);
        return;
      }
      record.driveLettersOk = 1;
      return;
    case Finish::kDriveLettersOk:
      record.driveLettersOk = 1;
      return;
  }
}

}  // namespace

const PlatformSequence* SequenceOf(std::int32_t series) {
  for (const PlatformSequence& sequence : kSequences)
    if (sequence.series == series) return &sequence;
  return nullptr;
}

std::int32_t RunSequence(PlatformCheckResult& record, const PlatformSequence& sequence) {
  // Looked up once for the whole sequence and passed to every step; the software, RAID and no-RAID
  // steps ignore it.
  const ModelRequirements* model = RequirementsOf(sequence.series);
  for (Step step : sequence.steps) {
    StepFunction run = FunctionOf(step);
    if (run == nullptr) continue;
    if (std::int32_t rc = run(record, model); rc != PRECHECK_SUCCESS) return rc;
  }
  // Reached only when every step answered 0; a failed step leaves the finish undone.
  FinishSequence(record, sequence.finish);
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
