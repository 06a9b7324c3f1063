// Named faults laid over a product database's data: the known faults that
// the repair pass's fix-ups and the upgrade's steps meet on real servers.
// They are laid as damage is, past the product's rules: on the engine's
// administrator session, with the database's triggers and key checks off,
// so that a mailbox moves without its rows following through a trigger or
// a key. Each is written for whatever release the database is at; one that
// cannot be laid over the release says why.
//
// The mailbox ids 21 to 100 are the overlays' (population.h starts at 101).
#pragma once
#include <string>
#include <vector>

#include "catalog_fingerprint.h"

namespace svtool {

class FaultSession;

struct FaultOverlay {
  const char* name;
  const char* description;
  bool (*lay)(FaultSession& session, std::string* error);
};

const std::vector<FaultOverlay>& FaultOverlays();

// Lays the named overlays in the order given, on a session of the engine's
// administrator connected to the database; an unknown name is refused
// before anything is laid.
bool LayFaults(const svcatalog::Query& admin, const std::vector<std::string>& names, std::string* error);

}  // namespace svtool
