// Named faults laid over a product database's data, the known faults that
// the repair pass's fix-ups and the upgrade's steps meet on real servers.
// Each is a few statements of the schema owner through the engine's driver,
// written for whatever release the database is at; one that cannot be laid
// over the release says why.
#pragma once
#include <string>
#include <vector>

#include "engine_connection.h"

namespace svtool {

struct FaultOverlay {
  const char* name;
  const char* description;
  bool (*lay)(EngineConnection& owner, std::string* error);
};

const std::vector<FaultOverlay>& FaultOverlays();

// Lays the named overlays in the order given; an unknown name is refused
// before anything is laid.
bool LayFaults(EngineConnection& owner, const std::vector<std::string>& names, std::string* error);

}  // namespace svtool
