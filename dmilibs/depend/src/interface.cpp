// The DmiDep interface: session, MIF installs, lookup, requests and the
// action marks, each inside the boundary guard.
#include "requisor/interface.h"

#include <memory>
#include <vector>

#include "boundary.h"
#include "dmi/status.h"
#include "engine.h"
#include "invenkit/language.h"
#include "invenkit/session.h"
#include "marks.h"
#include "mif_backup.h"
#include "resolution.h"
#include "win/nls.h"

namespace requisor {

namespace {

// Both software component types, passed as one mask to ListComponents.
constexpr int kSoftwareTypes = DMI_COMPTYPE_MAKER_SW | DMI_COMPTYPE_DMTF_SW;

// A null group yields false, so a component with no install info group is kept.
bool NeitherInstalledNorFailed(CDmiSWInstallInfoGroup* info) {
  return info != nullptr && info->IsInstalled() == 0 && !info->SomethingFailed();
}

// Every installed or failed software component into the maps; the others
// are removed from the inventory.
std::uint32_t LoadInventory() {
  Engine& engine = TheEngine();
  engine.ClearComponents();
  std::vector<DmiId_t>* listed = nullptr;
  std::uint32_t rc = engine.session.ListComponents(kSoftwareTypes, -1, &listed);
  // The list is owned here so that it is freed on every return below.
  std::unique_ptr<std::vector<DmiId_t>> ids(listed);
  // No software components at all is an empty inventory, not an error.
  if (rc == DMI_COMPONENT_NOT_FOUND) return 0;
  if (!InventoryOk(rc)) return rc;
  for (DmiId_t id : *ids) {
    auto component = std::make_unique<CDmiSWComponent>();
    engine.session.SeekComponent(component.get(), id);
    engine.session.LoadComponentGroup(component.get(), 420);
    CDmiSWInstallInfoGroup* info = engine.session.InstallInfoGrp(component.get());
    // Components that are neither installed nor failed are deleted from the database and not
    // wrapped; the unique_ptr then frees the DMI object.
    if (NeitherInstalledNorFailed(info)) {
      engine.session.DeleteComponent(id);
      continue;
    }
    engine.Add(new CSWComponent(component.release()));
  }
  return 0;
}

// Limits the caller's capabilities by the first failed earlier action.
int FailureLimit(CDmiSWInstallInfoGroup* info) {
  // -1 has all bits set, so it leaves the caller's mask unchanged. The checks run in order, so a
  // failed install wins: INSTALL and UNINSTALL remain even if other actions also failed.
  if (info == nullptr) return -1;
  if (info->InstallFailed()) return SW_ACTION_INSTALL | SW_ACTION_UNINSTALL;
  if (info->UninstallFailed()) return SW_ACTION_UNINSTALL;
  if (info->UpgradeFromFailed()) return SW_ACTION_UPGRADE_FROM;
  if (info->UpgradeToFailed()) return SW_ACTION_UPGRADE_TO | SW_ACTION_UNINSTALL;
  return -1;
}

// A suite equal in version to a known one: the known one takes the member
// rows it lacks (by manufacturer and product).
void MergeSuiteMembers(CDmiSWComponent* known, CDmiSWComponent* offered) {
  CDmiSession& session = TheEngine().session;
  CDmiSWSubcomponentList* have = session.SubcomponentListGrp(known);
  CDmiSWSubcomponentList* offeredRows = session.SubcomponentListGrp(offered);
  for (const CDmiSWSubcomponentRow* row : *offeredRows) {
    bool there = false;
    // Rows are matched by manufacturer and product, ignoring case; offered rows that match an
    // existing one are skipped.
    for (const CDmiSWSubcomponentRow* mine : *have)
      there = there || (win::EqualNoCase(mine->Manufacturer(), row->Manufacturer()) &&
                        win::EqualNoCase(mine->Product(), row->Product()));
    if (there) continue;
    // A copy keeps the texts the database holds, as the new row's keys.
    auto added = std::make_unique<CDmiSWSubcomponentRow>(*row);
    added->ComponentID(0);
    added->InstallInfo(u"");
    // The copy is released only when the store succeeds and the list then holds it; otherwise the
    // unique_ptr deletes it.
    if (InventoryOk(session.StoreComponentRow(known, 9, added.get())) &&
        have->Contains(added.get()))
      added.release();
  }
}

// Backs up the MIF, installs the copy and reads the result. A non-software component removes the
// other components with its name and returns no wrapper. A software version already known keeps
// the known component and deletes the new DMI copy; otherwise the new one joins the maps.
// Capabilities are then limited by earlier failures.
std::uint32_t InstallMif(const char16_t* mifPath, CSWComponent** component,
                         std::uint32_t* componentId, int capabilityMask, int priority) {
  Engine& engine = TheEngine();
  *component = nullptr;
  if (!engine.session.IsOpen()) return DMI_ILLEGAL_HANDLE;
  std::u16string copy;
  // The copy in the backup folder, not the caller's file, is what gets installed.
  if (std::uint32_t rc = BackUpMif(engine.mifBackupFolder, mifPath ? mifPath : u"", &copy); rc != 0)
    return rc;
  DmiId_t id = 0;
  if (std::uint32_t rc = engine.session.InstallMIFFile(copy.c_str(), &id); rc != 0) {
    *componentId = 0;
    return rc;
  }
  auto installed = std::make_unique<CDmiSWComponent>();
  if (std::uint32_t rc = engine.session.SeekComponent(installed.get(), id); !InventoryOk(rc)) {
    *componentId = 0;
    return rc;
  }
  *componentId = id;
  if (installed->Type() != DMI_COMPTYPE_MAKER_SW && installed->Type() != DMI_COMPTYPE_DMTF_SW) {
    std::vector<DmiId_t>* listed = nullptr;
    engine.session.ListComponentsByName(installed->Name().c_str(), &listed);
    std::unique_ptr<std::vector<DmiId_t>> named(listed);
    // The list can stay null if listing fails, in which case the loop runs over an empty vector.
    for (DmiId_t other : named ? *named : std::vector<DmiId_t>())
      if (other != id) engine.session.DeleteComponent(other);
    return 0;
  }
  auto wrapped = std::make_unique<CSWComponent>(installed.release());
  CSWComponent* result = wrapped.get();
  // kSkipped keeps a placeholder of the same version from being taken for the known component.
  if (CSWComponent* same =
          FindSameVersion(MakeProductKey(*wrapped), wrapped->Version(), Placeholders::kSkipped)) {
    // The version is known: it stays, and the new DMI copy goes.
    if (wrapped->Subtype() == DMI_SWSUBTYPE_SUITE && same->DmiSWComponent() != nullptr)
      MergeSuiteMembers(same->DmiSWComponent(), wrapped->DmiSWComponent());
    // If this deletion fails, the suite merge above has already changed the known component.
    if (std::uint32_t rc = engine.session.DeleteComponent(id); rc != 0) {
      *componentId = 0;
      return rc;
    }
    result = same;
    *componentId = same->ComponentID();
  } else {
    engine.Add(wrapped.release());
  }
  // A component without a DMI object passes null, so the limit is -1 and the mask is kept whole.
  int limit = FailureLimit(
      result->DmiSWComponent() ? engine.session.InstallInfoGrp(result->DmiSWComponent()) : nullptr);
  result->ActionsCapable(capabilityMask & limit);
  result->ActionPriority(priority);
  *component = result;
  return 0;
}

// Reads the MIF's language; if the component already has it, that language is deleted first, then
// the backed-up copy is installed as an alternate language.
std::uint32_t AddLanguage(const char16_t* mifPath, std::uint32_t componentId) {
  Engine& engine = TheEngine();
  std::u16string language;
  if (std::uint32_t rc = PeekMIFLanguage(mifPath, language); rc != 0) return rc;
  std::vector<std::string>* listed = nullptr;
  std::uint32_t rc = engine.session.ListLanguages(componentId, &listed);
  std::unique_ptr<std::vector<std::string>> languages(listed);
  if (rc != 0) return rc;
  const CDmiLanguage offered(language.c_str());
  for (const std::string& known : *languages)
    if (CDmiLanguage(known.c_str()) == offered)
      if (std::uint32_t deleted = engine.session.DeleteLanguage(componentId, language.c_str());
          deleted != 0)
        return deleted;
  std::u16string copy;
  if (std::uint32_t copied = BackUpMif(engine.mifBackupFolder, mifPath ? mifPath : u"", &copy);
      copied != 0)
    return copied;
  return engine.session.InstallAlternateLanguage(copy.c_str(), componentId);
}

// Resets the queue and the changed flag, then clears action info and dependencies on every
// component, placeholders included, before loading any. Loading adds reverse relations to other
// components, so a clear done after some loading would wipe them.
std::uint32_t InitialiseRequest() {
  Engine& engine = TheEngine();
  engine.pending.clear();
  engine.changed = false;
  for (auto& [key, versions] : engine.products)
    for (CSWComponent* c : versions) {
      c->ClearActionInfo();
      c->ClearDependencies();
    }
  for (auto& [key, list] : engine.products) {
    // A copy is walked because loading dependencies can append a placeholder to this very version
    // list.
    for (CSWComponent* c : CSWComponentList(list)) {
      if (c->IsDummy()) continue;
      std::uint32_t rc = c->LoadDependencies();
      if (rc == 0 && c->Subtype() == DMI_SWSUBTYPE_SUITE) rc = c->LoadSuiteDependencies();
      if (rc == 0 && c->Subtype() == DMI_SWSUBTYPE_PATCH) rc = c->LoadPatchDependencies();
      // The first failure ends the request, leaving later components without dependencies.
      if (rc != 0) return rc;
      if (!c->CanUpgradeTo()) continue;
      // The older versions of a product can be upgraded from to this one,
      // unless this one's upgrade failed and theirs did not.
      CDmiSWInstallInfoGroup* own = engine.session.InstallInfoGrp(c->DmiSWComponent());
      for (CSWComponent* v : CSWComponentList(list)) {
        // With versions 1.0, 2.0 and 3.0 and 3.0 upgradable, 1.0 and 2.0 gain UPGRADE_FROM, except
        // where 3.0's upgrade-to failed and theirs' upgrade-from did not.
        if (v->IsDummy() || !(v->Version() < c->Version())) continue;
        CDmiSWInstallInfoGroup* theirs = engine.session.InstallInfoGrp(v->DmiSWComponent());
        if (own && own->UpgradeToFailed() != 0 && theirs && theirs->UpgradeFromFailed() == 0)
          continue;
        v->ActionsCapable(v->ActionsCapable() | SW_ACTION_UPGRADE_FROM);
      }
    }
  }
  return 0;
}

std::uint32_t TerminateSession() {
  Engine& engine = TheEngine();
  // The same test as LoadInventory: components that ended neither installed nor failed are removed
  // from the database before the maps are cleared.
  for (auto& [id, component] : engine.componentIds)
    if (component->DmiSWComponent() != nullptr &&
        NeitherInstalledNorFailed(engine.session.InstallInfoGrp(component->DmiSWComponent())))
      engine.session.DeleteComponent(id);
  engine.ClearComponents();
  engine.pending.clear();
  engine.session.CloseSession();
  return 0;
}

}  // namespace

}  // namespace requisor

using requisor::Guarded;
using requisor::TheEngine;

SV_API std::uint32_t WINAPI DmiDepInitialiseSession() {
  return Guarded([]() -> std::uint32_t {
    requisor::Engine& engine = TheEngine();
    // The order matters: the backup folder, then the session, then the inventory, which needs the
    // open session.
    if (std::uint32_t rc = requisor::MakeMifBackupFolder(&engine.mifBackupFolder); rc != 0)
      return rc;
    if (std::uint32_t rc = engine.session.OpenSession(); rc != 0) return rc;
    return requisor::LoadInventory();
  });
}

SV_API std::uint32_t WINAPI DmiDepInstallMIF(const char16_t* mifPath, CSWComponent** component,
                                             std::uint32_t* componentId, int capabilityMask,
                                             int priority) {
  CSWComponent* ignoredComponent = nullptr;
  std::uint32_t ignoredId = 0;
  // Null outputs are sent to locals, so InstallMif can write them without checks.
  CSWComponent** out = component ? component : &ignoredComponent;
  std::uint32_t* id = componentId ? componentId : &ignoredId;
  std::uint32_t rc =
      Guarded([&] { return requisor::InstallMif(mifPath, out, id, capabilityMask, priority); });
  // On any error both outputs are reset, whichever path produced the error.
  if (rc != 0) {
    *out = nullptr;
    *id = 0;
  }
  return rc;
}

SV_API std::uint32_t WINAPI DmiDepAddLanguage(const char16_t* mifPath, std::uint32_t componentId) {
  return Guarded([&] { return requisor::AddLanguage(mifPath, componentId); });
}

SV_API CSWComponent* WINAPI DmiDepLookupComponent(const char16_t* manufacturer,
                                                  const char16_t* product,
                                                  const char16_t* version) {
  // Null names become empty strings; the version text is parsed by CSWVersion, and placeholders
  // can be returned.
  return requisor::GuardedOr<CSWComponent*>(nullptr, [&] {
    return requisor::FindSameVersion(
        requisor::LookupProductKey(manufacturer ? manufacturer : u"", product ? product : u""),
        CSWVersion(version));
  });
}

SV_API std::uint32_t WINAPI DmiDepInitialiseRequest() {
  return Guarded([] { return requisor::InitialiseRequest(); });
}

SV_API std::uint32_t WINAPI DmiDepRequestActions(CSWComponentList* request,
                                                 CSWComponentList** actions,
                                                 CSWComponentList** errors) {
  return Guarded([&]() -> std::uint32_t {
    // Without both outputs the caller could not take the lists: neither is
    // made, and the one given holds null, which the caller may delete.
    if (actions == nullptr || errors == nullptr) {
      if (actions != nullptr) *actions = nullptr;
      if (errors != nullptr) *errors = nullptr;
      return DMI_BAD_ARGUMENT;
    }
    *actions = new CSWComponentList;
    *errors = new CSWComponentList;
    // Null entries are rejected after both lists are made, so the caller still receives two empty
    // lists.
    if (request != nullptr)
      for (const CSWComponent* requested : *request)
        if (requested == nullptr) return DMI_BAD_ARGUMENT;
    // A null request is resolved as an empty one.
    return requisor::ResolveRequest(request ? *request : CSWComponentList(), *actions, *errors);
  });
}

SV_API std::uint32_t WINAPI DmiDepMarkActionStarted(CSWComponent* component,
                                                    const SWLocationList* locations) {
  return Guarded([&]() -> std::uint32_t {
    if (component == nullptr) return DMI_BAD_ARGUMENT;
    return requisor::MarkStarted(component, locations);
  });
}

SV_API std::uint32_t WINAPI DmiDepMarkActionCompleted(CSWComponent* component, int outcome,
                                                      const SWLocationList* locations) {
  return Guarded([&]() -> std::uint32_t {
    if (component == nullptr) return DMI_BAD_ARGUMENT;
    return requisor::MarkCompleted(component, outcome, locations);
  });
}

SV_API std::uint32_t WINAPI DmiDepTerminateSession() {
  return Guarded([] { return requisor::TerminateSession(); });
}

SV_API std::uint32_t WINAPI DmiDepAllSuites(CSWComponentList* suites) {
  return Guarded([&]() -> std::uint32_t {
    if (suites == nullptr) return DMI_BAD_ARGUMENT;
    // Suites are appended in key order, then in the order their versions were added; the caller's
    // list is not cleared.
    for (auto& [key, versions] : TheEngine().products)
      for (CSWComponent* c : versions)
        if (!c->IsDummy() && c->Subtype() == DMI_SWSUBTYPE_SUITE) suites->push_back(c);
    return 0;
  });
}

SV_API std::uint32_t WINAPI DmiDepGetSessionObj(CDmiSession** session) {
  return Guarded([&]() -> std::uint32_t {
    if (session == nullptr) return DMI_BAD_ARGUMENT;
    *session = &TheEngine().session;
    return 0;
  });
}
