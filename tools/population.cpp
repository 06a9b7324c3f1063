/*
 * Populate here does no work: it sets the error to "not yet" and answers false.
 */
#include "population.h"

namespace svtool {

bool Populate(EngineConnection&, int, PopulationReport*, std::string* error) {
  *error = "not yet";
  return false;
}

}  // namespace svtool
