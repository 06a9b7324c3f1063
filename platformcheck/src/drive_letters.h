// The drive-letter step of the RAID models' sequences, in setup mode only:
// four hard-drive partitions on C:, D:, E: and F:, the CD-ROM drive on Z:.
// The step surveys the letters, reports what it finds in
// `driveLettersCurrent`, and moves the fourth partition and the CD-ROM
// drive to their letters itself through the volume mount points; anything
// else is wrong and not correctable, which blocks the upgrade.
//
// Every outcome answers 0: the verdict is in `driveLettersOk` and
// `preventUpgrade`, the reasons in the install log.
#pragma once
#include <cstdint>

#include "vettora/platform_check.h"

namespace vettora {

// The step; `diskPlacement` (the 7392qd's) first requires C: and D: on
// physical disk 0 and E: on disk 1. Outside setup mode it only logs.
std::int32_t validatePlatformDriveLetterAssignment(PlatformCheckResult& record,
                                                   std::int32_t diskPlacement);

// Moves the volume at `currentRoot` ("G:\") to `newRoot` ("F:\"); 1 when it
// answers to the new letter, else 0. A move that fails once the old letter
// is deleted gives the volume its old letter back.
std::int32_t _DriveLetterAssignmentHelper(const char16_t* currentRoot, const char16_t* newRoot);

// 1 when the volume ("\\.\C:") lies wholly on the physical disk, else 0.
std::int32_t checkVolumeOnDisk(std::int32_t disk, const char16_t* volumePath);

}  // namespace vettora
