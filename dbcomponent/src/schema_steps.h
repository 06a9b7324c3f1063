// The schema steps of the upgrade ladder (upgrade_ladder.cpp) that are
// built: one step table a ladder group, each in its own file
// (schema_step_<release>.cpp), run by RunStep (step_runner.h).
#pragma once
#include "schema_step.h"

namespace schemora {

// Group 1: every release from 02.01.27.05 to 03.03.06.02 to the schema of
// 03.10 (class of service, e-mail, rules and message waiting; directory
// synchronisation; id counters, the user insert trigger and the
// directory-sync administrator). 78 items.
extern const StepTable kUpgradeSchemaFrom020127;

}  // namespace schemora
