#include "marks.h"

#include <memory>

#include "dmi/status.h"
#include "engine.h"
#include "invenkit/session.h"
#include "win/nls.h"

namespace requisor {

namespace {

// Sets the component's state and stores its group 420 (the patch flag only
// when asked: an action's start leaves it); a placeholder only takes the
// state. Results 0 and 2 count as success.
std::uint32_t Write(CSWComponent* c, int present, int partlyPresent, const InstallFlags& marks,
                    bool withPatchFailed) {
  c->IsPresent(present);
  c->IsPartlyPresent(partlyPresent);
  CDmiSWComponent* dmi = c->DmiSWComponent();
  if (dmi == nullptr) return 0;
  CDmiSession& session = TheEngine().session;
  CDmiSWInstallInfoGroup* info = session.InstallInfoGrp(dmi);
  if (info == nullptr) return DMI_OUT_OF_MEMORY;
  info->IsInstalled(marks.isInstalled);
  info->InstallFailed(marks.installFailed);
  info->UpgradeFromFailed(marks.upgradeFromFailed);
  info->UpgradeToFailed(marks.upgradeToFailed);
  info->UninstallFailed(marks.uninstallFailed);
  if (withPatchFailed) info->PatchFailed(marks.patchFailed);
  std::uint32_t rc = session.StoreComponentGroup(dmi, 420);
  return InventoryOk(rc) ? 0 : rc;
}

// Keeps what a component's marks were before its action started.
void Save(CSWComponent* c) {
  TheEngine().savedMarks[c] = {c->IsPresent(), c->IsPartlyPresent(), FlagsOf(c)};
}

// Puts the marks of before the start back, when there are any.
std::uint32_t Restore(CSWComponent* c) {
  auto at = TheEngine().savedMarks.find(c);
  if (at == TheEngine().savedMarks.end()) return 0;
  const SavedMarks s = at->second;
  TheEngine().savedMarks.erase(at);
  return Write(c, s.present, s.partlyPresent, s.flags, true);
}

// The pessimistic state: not present and partly present, with the failure
// flag of the action; an upgrade also marks the version it leaves.
std::uint32_t WritePessimistic(CSWComponent* c) {
  const SWCompAction_t action = c->Action();
  InstallFlags marks;
  marks.installFailed = action == SW_ACTION_INSTALL;
  marks.upgradeToFailed = action == SW_ACTION_UPGRADE_TO;
  marks.uninstallFailed = action == SW_ACTION_UNINSTALL;
  if (std::uint32_t rc = Write(c, 0, 1, marks, false); rc != 0) return rc;
  if (action != SW_ACTION_UPGRADE_TO) return 0;
  CSWComponent* previous = c->PreviousComponent();
  if (previous == nullptr) return SW_ERROR_INTERNAL;
  if (previous->DmiSWComponent() == nullptr) return SW_ERROR_UPGRADE_PARTNER;
  InstallFlags leaving;
  leaving.upgradeFromFailed = 1;
  return Write(previous, 0, 1, leaving, false);
}

// Outcome "done": the component is present after an install or upgrade and
// gone otherwise, nothing failed; the other versions of its product are gone.
std::uint32_t WriteDone(CSWComponent* c) {
  const SWCompAction_t action = c->Action();
  const int present = action == SW_ACTION_INSTALL || action == SW_ACTION_UPGRADE_TO;
  InstallFlags marks;  // nothing failed, the patch flag included
  marks.isInstalled = present;
  if (std::uint32_t rc = Write(c, present, 0, marks, true); rc != 0) return rc;
  if (c->Subtype() == DMI_SWSUBTYPE_PATCH) return 0;
  if (CSWComponentList* versions = TheEngine().Versions(MakeProductKey(*c)))
    for (CSWComponent* other : *versions) {
      if (other->ComponentID() == c->ComponentID() || other->Subtype() == DMI_SWSUBTYPE_PATCH ||
          !(other->IsPresent() || other->IsPartlyPresent()))
        continue;
      if (std::uint32_t rc = Write(other, 0, 0, InstallFlags{}, true); rc != 0) return rc;
    }
  return 0;
}

// The component's row in its suite's Subcomponents group names it while it
// is there, and 0 once it is gone.
std::uint32_t MarkSuiteRow(CSWComponent* c) {
  CDmiSession& session = TheEngine().session;
  if (c->DmiSWComponent() == nullptr) return 0;
  CDmiSWInstallInfoGroup* info = session.InstallInfoGrp(c->DmiSWComponent());
  const std::int32_t suiteId = info ? info->SuiteCompID() : 0;
  if (suiteId == 0) return 0;
  const bool there = c->IsPresent() || c->IsPartlyPresent();
  auto at = TheEngine().componentIds.find(static_cast<DmiId_t>(suiteId));
  if (at == TheEngine().componentIds.end())
    return there ? std::uint32_t{SW_ERROR_SUITE_MISSING} : 0u;
  CDmiSWComponent* suite = at->second->DmiSWComponent();
  if (suite == nullptr) return 0;
  if (std::uint32_t rc = session.LoadComponentGroup(suite, 9); !InventoryOk(rc)) return rc;
  CDmiSWSubcomponentList* rows = session.SubcomponentListGrp(suite);
  const std::vector<CDmiSWSubcomponentRow*> members(rows->begin(), rows->end());
  for (CDmiSWSubcomponentRow* row : members) {
    if (!win::EqualNoCase(row->Manufacturer(), c->Manufacturer()) ||
        !win::EqualNoCase(row->Product(), c->Product()))
      continue;
    row->ComponentID(there ? static_cast<std::int32_t>(c->ComponentID()) : 0);
    if (std::uint32_t rc = session.StoreComponentRow(suite, 9, row); !InventoryOk(rc)) return rc;
  }
  return 0;
}

// Each location becomes a row of the component's Locations group.
std::uint32_t StoreLocations(CSWComponent* c, const SWLocationList* locations) {
  if (locations == nullptr || c->IsDummy() || c->DmiSWComponent() == nullptr) return 0;
  CDmiSession& session = TheEngine().session;
  CDmiSWComponent* dmi = c->DmiSWComponent();
  for (const SWLocation& location : *locations) {
    const auto number = static_cast<std::int32_t>(location.number);
    auto row = std::make_unique<CDmiSWLocationRow>(number, number, location.path.c_str());
    std::uint32_t rc = session.StoreComponentRow(dmi, 4, row.get());
    if (!InventoryOk(rc)) return rc;
    // Stored rows belong to the component's list; a component without the
    // group (the provider holds none) keeps nothing, and the row goes.
    if (session.LocationListGrp(dmi)->Contains(row.get())) row.release();
  }
  return 0;
}

std::uint32_t SuiteAndLocations(CSWComponent* c, const SWLocationList* locations) {
  if (std::uint32_t rc = MarkSuiteRow(c); rc != 0) return rc;
  return StoreLocations(c, locations);
}

}  // namespace

std::uint32_t MarkStarted(CSWComponent* c, const SWLocationList* locations) {
  if (c->Action() == SW_ACTION_UPGRADE_FROM) return 0;  // marked with its partner
  Save(c);
  if (c->Action() == SW_ACTION_UPGRADE_TO && c->PreviousComponent() != nullptr)
    Save(c->PreviousComponent());
  if (std::uint32_t rc = WritePessimistic(c); rc != 0) return rc;
  return SuiteAndLocations(c, locations);
}

std::uint32_t MarkCompleted(CSWComponent* c, int outcome, const SWLocationList* locations) {
  if (c->Action() == SW_ACTION_UPGRADE_FROM) return 0;
  std::uint32_t rc = 0;
  switch (outcome) {
    case SW_OUTCOME_DONE:
      rc = WriteDone(c);
      break;
    case SW_OUTCOME_NOTHING_CHANGED:
      // Nothing changed: the marks of before the start come back, rather
      // than the pessimistic ones staying as a failure.
      rc = Restore(c);
      if (rc == 0 && c->Action() == SW_ACTION_UPGRADE_TO && c->PreviousComponent() != nullptr)
        rc = Restore(c->PreviousComponent());
      break;
    case SW_OUTCOME_FAILED:
      rc = WritePessimistic(c);
      break;
    default:
      return DMI_BAD_ARGUMENT;
  }
  TheEngine().savedMarks.erase(c);
  if (c->PreviousComponent() != nullptr) TheEngine().savedMarks.erase(c->PreviousComponent());
  if (rc != 0) return rc;
  return SuiteAndLocations(c, locations);
}

}  // namespace requisor
