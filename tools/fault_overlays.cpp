#include "fault_overlays.h"

namespace svtool {

const std::vector<FaultOverlay>& FaultOverlays() {
  static const std::vector<FaultOverlay> overlays;
  return overlays;
}

bool LayFaults(EngineConnection&, const std::vector<std::string>&, std::string* error) {
  *error = "not yet";
  return false;
}

}  // namespace svtool
