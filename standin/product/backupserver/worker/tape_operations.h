// The tape's own operations. A retension winds the cartridge through once
// (progress in percent of its length, as the throttle paces it); a reading
// of the tape's directory reads the archive on it through to its end and
// writes the tape's catalog from what it found (empty for a blank tape).
// Each answers 4, or 5 when there is no cartridge or it cannot be read.
#pragma once
#include <cstdint>

#include "operation_run.h"

namespace backupserver {

std::int32_t RunRetension(OperationRun& run);
std::int32_t RunDirectory(OperationRun& run);

}  // namespace backupserver
