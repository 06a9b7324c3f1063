#include "presence.h"

#include "requisor/component.h"

namespace requisor {

namespace {

bool Can(int capable, SWCompAction_t action) { return (capable & action) != 0; }

// A failed earlier action: it may stay partly present, or be finished or
// undone as far as its capabilities allow.
std::int32_t PartlyPresentFlags(const PresenceFacts& f) {
  std::int32_t flags = SW_MAY_BE_PARTLY_PRESENT;
  if (f.installFailed != 0) {
    if (Can(f.capable, SW_ACTION_INSTALL)) flags |= SW_MAY_BE_PRESENT;
    if (Can(f.capable, SW_ACTION_UNINSTALL)) flags |= SW_MAY_BE_NOT_PRESENT;
  } else if (f.uninstallFailed != 0) {
    if (Can(f.capable, SW_ACTION_UNINSTALL)) flags |= SW_MAY_BE_NOT_PRESENT;
  } else if (f.upgradeFromFailed != 0) {
    // An interrupted upgrade away from this version: it can be left when the
    // upgrade's target is marked as its failed target and can be upgraded
    // to again, or when this version can be uninstalled.
    if (!f.hasExisting || f.existingUpgradeToFailed == 0) return flags;
    if (Can(f.existingCapable, SW_ACTION_UPGRADE_TO)) flags |= SW_MAY_BE_NOT_PRESENT;
    if (Can(f.capable, SW_ACTION_UNINSTALL)) flags |= SW_MAY_BE_NOT_PRESENT;
  } else if (f.upgradeToFailed != 0) {
    if (Can(f.capable, SW_ACTION_UPGRADE_TO)) flags |= SW_MAY_BE_PRESENT;
    if (Can(f.capable, SW_ACTION_UNINSTALL)) flags |= SW_MAY_BE_NOT_PRESENT;
  }
  return flags;  // only "Patch Failed": it stays as it is
}

}  // namespace

std::int32_t PresenceFlags(const PresenceFacts& f) {
  constexpr std::int32_t kEither = SW_MAY_BE_PRESENT | SW_MAY_BE_NOT_PRESENT;
  if (f.present)
    return Can(f.capable, SW_ACTION_UPGRADE_FROM) || Can(f.capable, SW_ACTION_UNINSTALL)
               ? kEither
               : SW_MAY_BE_PRESENT;
  if (f.partlyPresent) return PartlyPresentFlags(f);
  if (Can(f.capable, SW_ACTION_INSTALL) && !f.hasExisting) return kEither;
  if (!Can(f.capable, SW_ACTION_UPGRADE_TO) || !f.hasExisting) return SW_MAY_BE_NOT_PRESENT;
  return f.newerThanExisting && f.existingPresent ? kEither : SW_MAY_BE_NOT_PRESENT;
}

}  // namespace requisor
