#include "inventory_lookups.h"

#include <memory>
#include <vector>

#include "invenkit.h"
#include "precheck_log.h"
#include "requisor.h"
#include "vettora/codes.h"
#include "win/nls.h"

namespace vettora {

namespace {

// The inventory's 2 is success after a language switch.
bool InventoryOk(DmiErrorStatus_t rc) { return rc == DMI_OK || rc == 2; }

constexpr const char16_t* kQfxError = u"Error getting QFX information from DMI. ";

// Ends the dependency engine's session when the SU lookup returns.
struct DependencySession {
  ~DependencySession() { DmiDepTerminateSession(); }
};

bool Failed(const CDmiSWInstallInfoGroup& info) {
  return info.InstallFailed() != 0 || info.UpgradeFromFailed() != 0 ||
         info.UpgradeToFailed() != 0 || info.UninstallFailed() != 0;
}

// A patch's SU text: its name from the first "SV" on (the whole name when it
// holds none), cut to the field's length.
std::u16string SuTextOf(const std::u16string& name) {
  std::size_t sv = name.find(u"SV");
  return name.substr(sv == std::u16string::npos ? 0 : sv).substr(0, kSuTextMax);
}

}  // namespace

int getDmiProductVersion(std::u16string& version) {
  version.clear();
  CDmiSession session;
  if (DmiErrorStatus_t rc = session.OpenSession(); !InventoryOk(rc)) {
    Log(kLogError, u"Could not open DMI session. DMISess.OpenSession()() failed, rc = %d",
        static_cast<int>(rc));
    return 0;
  }
  std::vector<DmiId_t>* listed = nullptr;
  DmiErrorStatus_t rc = session.ListComponents(-1, -1, &listed);
  std::unique_ptr<std::vector<DmiId_t>> ids(listed);
  if (!InventoryOk(rc) || ids == nullptr) {
    Log(kLogError,
        u"Could not get a list of all components ID's in DMI. DMISess.ListComponents()() failed, "
        u"rc = %d",
        static_cast<int>(rc));
    session.CloseSession();
    return 0;
  }
  bool found = false;
  for (DmiId_t id : *ids) {
    CDmiSWComponent component;
    session.SeekComponent(&component, id);
    const CDmiSWComponentIDGroup* group = session.ComponentIDGrp(&component);
    if (group == nullptr) continue;
    const std::u16string product = group->Product();
    if (!win::EqualNoCase(product, kProductName)) continue;
    // A later match replaces an earlier one.
    version = group->Version();
    Log(kLogInfo, u"Version of '%s' found in DMI, version='%s'", product.c_str(), version.c_str());
    found = true;
  }
  ids.reset();
  session.CloseSession();
  return found ? 1 : 0;
}

std::int32_t getInstalledSuText(std::u16string version, std::u16string& suText) {
  suText.clear();
  // Ended on every way out, a failed start included: a session half opened
  // is not left behind for the next check.
  DependencySession ending;
  if (std::uint32_t rc = DmiDepInitialiseSession(); rc != 0) {
    Log(kLogError, u"%sDmiDepInitializeSession() failed, rc = %d", kQfxError, static_cast<int>(rc));
    return PRECHECK_DMI_SW_INFO_UNREADABLE;
  }
  CDmiSession* session = nullptr;
  if (std::uint32_t rc = DmiDepGetSessionObj(&session); rc != 0) {
    Log(kLogError, u"%sDmiDepGetSessionObj() failed, rc = %d", kQfxError, static_cast<int>(rc));
    return PRECHECK_DMI_SW_INFO_UNREADABLE;
  }
  if (session == nullptr) {
    Log(kLogError, u"%sDmiDepInitializeSession() returned a NULL pointer.", kQfxError);
    return PRECHECK_DMI_SW_INFO_UNREADABLE;
  }
  CSWComponent* product =
      DmiDepLookupComponent(kProductManufacturer, kProductName, version.c_str());
  if (product == nullptr) {
    Log(kLogError, u"%sDmiDepLookupComponent(%s,%s,%s) returned a NULL pointer.", kQfxError,
        kProductManufacturer, kProductName, version.c_str());
    return PRECHECK_DMI_SW_INFO_UNREADABLE;
  }
  // This reloads every dependency, with the patch relations.
  if (std::uint32_t rc = DmiDepInitialiseRequest(); rc != 0) {
    Log(kLogError, u"%sDmiDepInitialiseRequest() failed, rc = %d", kQfxError, static_cast<int>(rc));
    return PRECHECK_DMI_SW_INFO_UNREADABLE;
  }

  int installed = 0;
  if (CSWDependencyList* dependencies = product->DependencyList()) {
    for (const CSWDependency* dependency : *dependencies) {
      if (dependency->DependType() != SW_DEPEND_PATCHED_BY) continue;
      for (CSWComponent* patch : *dependency->ComponentList()) {
        if (patch->DmiSWComponent() == nullptr) continue;  // a placeholder
        const CDmiSWInstallInfoGroup* info = session->InstallInfoGrp(patch->DmiSWComponent());
        if (info == nullptr || Failed(*info)) continue;  // -1, unknown, counts as failed
        if (info->IsInstalled() == 0) continue;
        const std::u16string name = patch->Product();
        Log(kLogInfo, u"Detected QFX/SU %s", name.c_str());
        ++installed;
        if (name.find(u"SU") != std::u16string::npos) suText = SuTextOf(name);
      }
    }
  }
  Log(kLogInfo, u"Number of SU/QFXs = %d", installed);
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
