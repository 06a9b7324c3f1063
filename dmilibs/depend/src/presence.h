// The presence-flag rules: which states a component may still take when a
// resolution starts, from its own state and capabilities and from the
// existing version of its product. A pure function, so the rules are one
// table of cases.
#pragma once
#include <cstdint>

namespace requisor {

struct PresenceFacts {
  bool present = false;        // "Is Installed" nonzero (unknown counts)
  bool partlyPresent = false;  // a failure flag nonzero
  int capable = 0;             // SWCompAction_t bits
  // The component's failure flags: the first nonzero one, in this order,
  // decides for a partly present component.
  std::int32_t installFailed = 0;
  std::int32_t uninstallFailed = 0;
  std::int32_t upgradeFromFailed = 0;
  std::int32_t upgradeToFailed = 0;
  // The existing version of the product (FindExistingVersion), if any.
  bool hasExisting = false;
  bool existingPresent = false;
  int existingCapable = 0;
  std::int32_t existingUpgradeToFailed = 0;
  bool newerThanExisting = false;  // this version is greater than the existing one
};

// SWPresence_t bits: 1 may be present, 2 may be not present, 4 may be partly
// present.
std::int32_t PresenceFlags(const PresenceFacts& facts);

}  // namespace requisor
