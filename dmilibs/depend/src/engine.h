// The engine's one process-wide state: its inventory session, the component
// maps, the queue of undecided requirements and the MIF backup folder. It
// lives for the whole process and is used from one thread.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "invenkit/session.h"
#include "requisor/component.h"

namespace requisor {

// A requirement left undecided by resolution; {null, null} is the queue's
// pass sentinel.
struct PendingDependency {
  CSWComponent* component;
  CSWDependency* dependency;
};

// The flags of a component's Installation Info group.
struct InstallFlags {
  std::int32_t isInstalled = 0;
  std::int32_t installFailed = 0;
  std::int32_t upgradeFromFailed = 0;
  std::int32_t upgradeToFailed = 0;
  std::int32_t uninstallFailed = 0;
  std::int32_t patchFailed = 0;
};

// A component's marks as they were before an action started, so that an
// action that changed nothing can put them back.
struct SavedMarks {
  int present;
  int partlyPresent;
  InstallFlags flags;
};

struct Engine {
  CDmiSession session;
  // Loaded and installed components by DMI id (placeholders are not here).
  std::map<DmiId_t, CSWComponent*> componentIds;
  // Every version of a product, in the order added, placeholders included;
  // products are visited in key order.
  std::map<std::u16string, CSWComponentList> products;
  std::deque<PendingDependency> pending;
  bool changed = false;  // a presence was forced during the current pass
  std::u16string mifBackupFolder;
  std::map<const CSWComponent*, SavedMarks> savedMarks;

  // Deletes every component (the maps own them) and empties the maps.
  void ClearComponents();
  // Enters a component into both maps.
  void Add(CSWComponent* component);
  // The versions of a product, or null when it has none.
  CSWComponentList* Versions(const std::u16string& productKey);
};

Engine& TheEngine();

// "MANUFACTURER/PRODUCT", upper-cased.
std::u16string MakeProductKey(const CSWComponent& component);
std::u16string MakeProductKeyFromNames(const std::u16string& manufacturer,
                                       const std::u16string& product);
// The key a caller's names look up: the maker's short name read as its
// full name, as the inventory reads it.
std::u16string LookupProductKey(const std::u16string& manufacturer, const std::u16string& product);

// The first version of the product equal to version, or null. A lookup by
// name sees placeholders; an installed MIF is matched only against real
// components, or it would be taken for the placeholder of its own version.
enum class Placeholders { kIncluded, kSkipped };
CSWComponent* FindSameVersion(const std::u16string& productKey, const CSWVersion& version,
                              Placeholders placeholders = Placeholders::kIncluded);

// A component's flags through the engine's session (all 0 for a placeholder).
InstallFlags FlagsOf(const CSWComponent* component);

// Results of the inventory that count as success (2: after a language switch).
inline bool InventoryOk(std::uint32_t rc) { return rc == 0 || rc == 2; }

}  // namespace requisor
