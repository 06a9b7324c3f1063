/*
 * Holds the fixed per-step data as one constexpr table indexed by step number and gives read-only
 * access to it. Each entry pairs a frame name, a caption id into the string table and the banner
 * logged on entry; several steps share one caption id. A compile-time check keeps each entry's
 * number equal to its position, so lookup by number is a plain index.
 */
#include "step_table.h"

namespace readystep {
namespace {

constexpr std::array<StepInfo, kStepCount> kSteps{{
    {0, "Welcome", 1000, u"Welcome"},
    {1, "Platform validity check", 1100, u"Platform Validity Check"},
    {2, "Unsupported software version", 1110, u"Platform Validation - Unsupported Software Version"},
    {3, "Wrong SU", 1120, u"Platform Validation - Wrong SU"},
    {4, "Unsupported hardware configuration", 1130, u"Platform Validation - Unsupported Hardware Configuration"},
    {5, "Unsupported RAID configuration", 30005, u"Platform Validation - Unsupported RAID Configuration"},
    {6, "Computer name check", 1050, u"Checking Computer Name"},
    {7, "Free disk space", 1060, u"Checking free Disk Space"},
    {8, "Available memory", 1065, u"Checking available memory"},
    {9, "Unsupported 2617k platform", 1140, u"Unsupported 2617k"},
    {10, "Unsupported 5317m/7391qd platform", 1140, u"Unsupported 5317m/7391qd"},
    {11, "Prepare data validation", 1150, u"Preparing for Data Validation"},
    {12, "Data validity check", 1500, u"Checking Data Validity"},
    {13, "Data validation complete", 1400, u"Data Validation Complete"},
    {14, "Validate platform type (image CD)", 1300, u"Validating Platform Type"},
    {15, "Wrong image CD", 1310, u"Wrong Sonavault Image CD"},
    {16, "RAID blocks the backup", 30005, u"Prevent BackUP"},
    {17, "Select backup medium", 1600, u"Select Backup Medium (Tape or Disk)"},
    {18, "List backup devices", 1600, u"List Backup Disk Devices"},
    {19, "Start backup", 1600, u"Start Backup"},
    {20, "Finished, platform migration", 3000, u"Finished-PlatformMigration"},
    {21, "Finished, release 2.0", 3010, u"Finished - Current Software Release 2.0"},
    {22, "Finished, release 2.5", 3010, u"Finished - Current Software Release 2.5"},
    {23, "Finished, release 3.0 or later", 3020, u"Finished - Current Software Release >= 3.0"},
}};

// Fails the build if any entry is out of order, since StepOf relies on step n sitting at index n.
constexpr bool NumberedInOrder() {
  for (std::size_t i = 0; i < kSteps.size(); ++i)
    if (kSteps[i].step != static_cast<std::int16_t>(i)) return false;
  return true;
}
static_assert(NumberedInOrder());

}  // namespace

const std::array<StepInfo, kStepCount>& Steps() { return kSteps; }
// at() throws std::out_of_range for a step of 24 or more. A negative step turns into a huge size_t
// and throws too.
const StepInfo& StepOf(std::int16_t step) { return kSteps.at(static_cast<std::size_t>(step)); }

}  // namespace readystep
