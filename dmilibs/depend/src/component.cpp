// CSWComponent: a component version, its state and capabilities, the
// dependencies it loads from the inventory, and its dumps.
#include "requisor/component.h"

#include <memory>

#include "engine.h"
#include "invenkit/session.h"
#include "win/nls.h"

using classlib::ObjectBase;
using requisor::InventoryOk;
using requisor::TheEngine;

CLASSLIB_IMPLEMENT_RUNTIME(CSWComponent, ObjectBase)

CSWComponent::CSWComponent() : m_dependencies(nullptr) { Clear(); }

// The component must not be null. Its ID and subtype are copied, and the object takes ownership,
// since the destructor deletes it; names, version and install state come from the engine's session
// groups, and a missing group leaves the values Clear set: empty names, default version, not
// present.
CSWComponent::CSWComponent(CDmiSWComponent* component) : m_dependencies(nullptr) {
  Clear();
  m_dmiComponent = component;
  m_componentID = component->ComponentID();
  m_subtype = component->Subtype();
  CDmiSession& session = TheEngine().session;
  CDmiSWComponentIDGroup* ident = session.ComponentIDGrp(component);
  if (ident != nullptr) {
    m_manufacturer = ident->Manufacturer();
    m_product = ident->Product();
    m_version.Parse(ident->Version().c_str());
  }
  if (CDmiSWInstallInfoGroup* info = session.InstallInfoGrp(component)) {
    m_present = info->IsInstalled();
    m_partlyPresent = info->SomethingFailed();
  }
}

// No inventory component is attached here, so InstallInfo answers null and LoadDependencies does
// nothing; a null name pointer becomes an empty string.
CSWComponent::CSWComponent(DmiId_t id, const char16_t* manufacturer, const char16_t* product,
                           const CSWVersion& version)
    : m_dependencies(nullptr) {
  Clear();
  m_componentID = id;
  m_manufacturer = manufacturer ? manufacturer : u"";
  m_product = product ? product : u"";
  m_version = version;
  m_subtype = DMI_SWSUBTYPE_PLAIN;
}

// ClearDependencies deletes every dependency but leaves a freshly allocated empty list, so that
// list is deleted here as well; the owned inventory component goes last.
CSWComponent::~CSWComponent() {
  ClearDependencies();
  delete m_dependencies;
  delete m_dmiComponent;
}

// ClearDependencies reads m_dependencies, so each constructor sets it to null in its initializer
// list before calling this.
void CSWComponent::Clear() {
  m_componentID = 0;
  m_dmiComponent = nullptr;
  m_manufacturer.clear();
  m_product.clear();
  m_version = CSWVersion();
  m_subtype = DMI_SWSUBTYPE_NONE;
  m_present = m_partlyPresent = m_actionsCapable = m_actionPriority = 0;
  m_userData = nullptr;
  ClearDependencies();
  ClearActionInfo();
}

// ---- Accessors ---------------------------------------------------------------------

DmiId_t CSWComponent::ComponentID() const { return m_componentID; }
CDmiSWComponent* CSWComponent::DmiSWComponent() const { return m_dmiComponent; }
// An ID of 0, as Clear leaves it, marks a dummy, which LoadSuiteDependencies skips.
int CSWComponent::IsDummy() const { return m_componentID == 0; }
std::u16string CSWComponent::Manufacturer() const { return m_manufacturer; }
std::u16string CSWComponent::Product() const { return m_product; }
CSWVersion CSWComponent::Version() const { return m_version; }
std::u16string CSWComponent::VersionString() const { return m_version.Text(); }
void CSWComponent::GetVersionNumbers(int* major, int* minor, int* third) const {
  if (major) *major = m_version.Major();
  if (minor) *minor = m_version.Minor();
  if (third) *third = m_version.Third();
}
DmiSWCompSubtype_t CSWComponent::Subtype() const { return m_subtype; }
int CSWComponent::IsPresent() const { return m_present; }
void CSWComponent::IsPresent(int present) { m_present = present; }
int CSWComponent::IsPartlyPresent() const { return m_partlyPresent; }
void CSWComponent::IsPartlyPresent(int partlyPresent) { m_partlyPresent = partlyPresent; }
int CSWComponent::ActionsCapable() const { return m_actionsCapable; }
void CSWComponent::ActionsCapable(int actions) { m_actionsCapable = actions; }
int CSWComponent::CanInstall() const { return (m_actionsCapable & SW_ACTION_INSTALL) != 0; }
int CSWComponent::CanUpgradeTo() const { return (m_actionsCapable & SW_ACTION_UPGRADE_TO) != 0; }
int CSWComponent::CanUninstall() const { return (m_actionsCapable & SW_ACTION_UNINSTALL) != 0; }
int CSWComponent::CanUpgradeFrom() const {
  return (m_actionsCapable & SW_ACTION_UPGRADE_FROM) != 0;
}
int CSWComponent::ActionPriority() const { return m_actionPriority; }
void CSWComponent::ActionPriority(int priority) { m_actionPriority = priority; }
void* CSWComponent::UserData() const { return m_userData; }
void CSWComponent::UserData(void* data) { m_userData = data; }
// The list is made on first use, so callers never receive null.
CSWDependencyList* CSWComponent::DependencyList() {
  if (m_dependencies == nullptr) m_dependencies = new CSWDependencyList;
  return m_dependencies;
}
CSWComponent* CSWComponent::Dependee() const { return m_dependee; }
CSWDependency* CSWComponent::Dependency() const { return m_dependency; }
std::u16string CSWComponent::DependReason() const { return m_dependReason; }
SWCompAction_t CSWComponent::Action() const { return m_action; }
void CSWComponent::Action(SWCompAction_t action) { m_action = action; }
CSWComponent* CSWComponent::PreviousComponent() const { return m_previousComponent; }
CSWComponent* CSWComponent::UpgradeComponent() const { return m_upgradeComponent; }
SWCompError_t CSWComponent::ErrorStatus() const { return m_errorStatus; }
CSWComponent* CSWComponent::ErrorComponent() const { return m_errorComponent; }
CSWComponent* CSWComponent::ErrorComponentParent() const { return m_errorComponentParent; }
CSWDependency* CSWComponent::ErrorDependency() const { return m_errorDependency; }
std::u16string CSWComponent::ErrorReason() const { return m_errorReason; }

// The MustBe checks compare the whole presence value with one flag, so they hold only when that
// state is the single one allowed; the MayBe checks test the bit alone.
int CSWComponent::MustBePresent() const { return m_presence == SW_MAY_BE_PRESENT; }
int CSWComponent::MustBeNotPresent() const { return m_presence == SW_MAY_BE_NOT_PRESENT; }
int CSWComponent::MustBePartlyPresent() const { return m_presence == SW_MAY_BE_PARTLY_PRESENT; }
int CSWComponent::MayBePresent() const { return (m_presence & SW_MAY_BE_PRESENT) != 0; }
int CSWComponent::MayBeNotPresent() const { return (m_presence & SW_MAY_BE_NOT_PRESENT) != 0; }
int CSWComponent::MayBePartlyPresent() const {
  return (m_presence & SW_MAY_BE_PARTLY_PRESENT) != 0;
}
int CSWComponent::CantBePresent() const { return !MayBePresent(); }
int CSWComponent::CantBeNotPresent() const { return !MayBeNotPresent(); }
int CSWComponent::CantBePartlyPresent() const { return !MayBePartlyPresent(); }

// The group is fetched anew from the session on each call.
CDmiSWInstallInfoGroup* CSWComponent::InstallInfo() const {
  return m_dmiComponent ? TheEngine().session.InstallInfoGrp(m_dmiComponent) : nullptr;
}

// ---- Versions of the same product ------------------------------------------------

namespace {

// Scans the engine's components that share this product key, skipping this component and every
// patch, and answers the first one accepted in list order, or null; a patch never looks for other
// versions.
template <class Accept>
CSWComponent* FindOtherVersion(const CSWComponent& self, Accept&& accept) {
  if (self.Subtype() == DMI_SWSUBTYPE_PATCH) return nullptr;
  if (CSWComponentList* versions = TheEngine().Versions(requisor::MakeProductKey(self)))
    for (CSWComponent* c : *versions)
      if (c->ComponentID() != self.ComponentID() && c->Subtype() != DMI_SWSUBTYPE_PATCH &&
          accept(*c))
        return c;
  return nullptr;
}

}  // namespace

CSWComponent* CSWComponent::FindExistingVersion() const {
  // An existing version is one installed wholly or partly.
  return FindOtherVersion(
      *this, [](const CSWComponent& c) { return c.IsPresent() || c.IsPartlyPresent(); });
}

CSWComponent* CSWComponent::FindNewVersion() const {
  // A new version is one that must be present.
  return FindOtherVersion(*this, [](const CSWComponent& c) { return c.MustBePresent(); });
}

// Presence is limited to not-present, the links to what depended on this component are dropped,
// and the subtype becomes plain.
void CSWComponent::SetNonexistent() {
  m_presence = SW_MAY_BE_NOT_PRESENT;
  m_dependee = nullptr;
  m_dependency = nullptr;
  m_subtype = DMI_SWSUBTYPE_PLAIN;
}

// ---- Dependencies from the inventory --------------------------------------------

std::uint32_t CSWComponent::ClearDependencies() {
  // Each dependency is owned by the list and deleted with it; a new empty list replaces it so
  // later lookups need no null check, and the answer is always 0.
  if (m_dependencies != nullptr)
    for (CSWDependency* d : *m_dependencies) delete d;
  delete m_dependencies;
  m_dependencies = new CSWDependencyList;
  return 0;
}

// A negative set number matches any set; the first match in list order is answered.
CSWDependency* CSWComponent::FindDependency(SWDependType_t type, std::int32_t setNumber) {
  for (CSWDependency* d : *DependencyList())
    if (d->DependType() == type && (setNumber < 0 || d->SetNumber() == setNumber)) return d;
  return nullptr;
}

// Answers 0 when there is no inventory component or no rows; otherwise it answers the first
// non-zero code from AddComponents, stopping there with the earlier rows already merged.
std::uint32_t CSWComponent::LoadDependencies() {
  if (m_dmiComponent == nullptr) return 0;
  CDmiSWCompDependList* rows = TheEngine().session.CompDependListGrp(m_dmiComponent);
  if (rows == nullptr) return 0;
  for (const CDmiSWCompDependRow* row : *rows) {
    // The unique_ptr frees a row that is merged or skipped by continue; only a row kept as its own
    // dependency is released into the list.
    auto loaded = std::make_unique<CSWDependency>();
    loaded->Load(row);
    const std::u16string manufacturer = loaded->Manufacturer(), product = loaded->Product();
    // A component has one "conflicts" dependency over all its conflict rows,
    // one "needs" per required row, and one "needs" per set.
    CSWDependency* target = nullptr;
    switch (loaded->DependType()) {
      case SW_DEPEND_CONFLICTS:
        // Every conflict row after the first merges into the first conflicts dependency.
        target = FindDependency(SW_DEPEND_CONFLICTS);
        break;
      case SW_DEPEND_NEEDS:
        // Set 0 keeps each required row on its own, since a set lookup only finds a matching
        // non-zero set.
        loaded->SetNumber(0);
        break;
      case SW_DEPEND_ONE_OF_SET:
        // Rows of set 0 are dropped. The first row of a set becomes that set's needs dependency,
        // and later rows merge into it: one-of-set rows for A and then B in set 2 give a single
        // needs dependency holding both.
        if (loaded->SetNumber() == 0) continue;
        target = FindDependency(SW_DEPEND_NEEDS, loaded->SetNumber());
        if (target == nullptr) loaded->DependType(SW_DEPEND_NEEDS);
        break;
      default:
        // Other dependency types are ignored.
        continue;
    }
    CSWDependency* into = target ? target : loaded.get();
    if (std::uint32_t rc = into->AddComponents(this, manufacturer.c_str(), product.c_str(),
                                               loaded->MinVersion(), loaded->MaxVersion());
        rc != 0)
      return rc;
    // release hands ownership to the list only when nothing was merged.
    if (target == nullptr) DependencyList()->push_back(loaded.release());
  }
  return 0;
}

std::uint32_t CSWComponent::LoadSuiteDependencies() {
  // The contains dependency is listed before loading, so it stays even if the load fails.
  auto* contains = new CSWDependency;
  contains->DependType(SW_DEPEND_CONTAINS);
  DependencyList()->push_back(contains);
  CDmiSession& session = TheEngine().session;
  if (std::uint32_t rc = session.LoadComponentGroup(m_dmiComponent, 9); !InventoryOk(rc)) return rc;
  // Every row is loaded into the same contains dependency, replacing its manufacturer and product
  // before its components are added; AddComponents' answer is not checked here.
  for (const CDmiSWSubcomponentRow* row : *session.SubcomponentListGrp(m_dmiComponent)) {
    contains->Load(row);
    const std::u16string manufacturer = contains->Manufacturer(), product = contains->Product();
    contains->AddComponents(this, manufacturer.c_str(), product.c_str(), nullptr, nullptr);
  }
  // Each member learns its suite.
  for (CSWComponent* member : *contains->ComponentList()) {
    if (member->IsDummy()) continue;
    CDmiSWInstallInfoGroup* info = member->InstallInfo();
    if (info == nullptr) continue;
    info->SuiteCompID(static_cast<std::int32_t>(m_componentID));
    if (std::uint32_t rc = session.StoreComponentGroup(member->m_dmiComponent, 420);
        !InventoryOk(rc))
      return rc;
  }
  return 0;
}

std::uint32_t CSWComponent::LoadPatchDependencies() {
  // As with the suite, the patches dependency is listed before loading; the answer is the load's
  // failure or AddComponents' code.
  auto* patches = new CSWDependency;
  patches->DependType(SW_DEPEND_PATCHES);
  DependencyList()->push_back(patches);
  CDmiSession& session = TheEngine().session;
  if (std::uint32_t rc = session.LoadComponentGroup(m_dmiComponent, 7); !InventoryOk(rc)) return rc;
  patches->Load(session.MaintenanceGrp(m_dmiComponent));
  const std::u16string manufacturer = patches->Manufacturer(), product = patches->Product();
  return patches->AddComponents(this, manufacturer.c_str(), product.c_str(), nullptr, nullptr);
}

// ---- Dumps ---------------------------------------------------------------------------

void CSWComponent::DumpShortIdent(classlib::DumpContext& dc) const {
  // One line with no line end, so callers add their own.
  dc << static_cast<long long>(m_componentID) << "/" << m_manufacturer << "/" << m_product << "/"
     << m_version.Text();
}

void CSWComponent::DumpIdent(classlib::DumpContext& dc) const {
  dc << "Component ID:      " << static_cast<long long>(m_componentID) << "\n";
  dc << "Mfgr/Prod/ver:     " << m_manufacturer << "/" << m_product << "/" << m_version.Text()
     << "\n";
  dc << "Parsed version:    ";
  m_version.Dump(dc);
  dc << "\n";
  dc << "Subtype:           " << static_cast<long long>(m_subtype) << "\n";
  // Present wins over partly present when both are set.
  dc << "Is present:        " << (m_present ? "Yes" : (m_partlyPresent ? "Partly" : "No")) << "\n";
}

void CSWComponent::DumpDependencies(classlib::DumpContext& dc) const {
  // Covers both a list never made and an empty one.
  if (m_dependencies == nullptr || m_dependencies->empty()) {
    dc << "  -- no dependencies --\n\n";
    return;
  }
  for (const CSWDependency* d : *m_dependencies) d->Dump(dc);
}

void CSWComponent::DumpAction(classlib::DumpContext& dc) const {
  dc << "Component " << m_manufacturer << "/" << m_product << "/" << m_version.Text() << " - ";
  switch (m_action) {
    case SW_ACTION_NONE:
      dc << "No action";
      break;
    case SW_ACTION_INSTALL:
      dc << "Install";
      break;
    case SW_ACTION_UPGRADE_TO:
      dc << "Upgrade to";
      break;
    case SW_ACTION_UNINSTALL:
      dc << "Uninstall";
      break;
    case SW_ACTION_UPGRADE_FROM:
      dc << "Upgrade from";
      break;
    default:
      // Other positive values are printed between asterisks, and anything else as "action
      // unknown".
      if (m_action > 0)
        dc << "**" << static_cast<long long>(m_action) << "**";
      else
        dc << "action unknown";
  }
  // The other version is named only when the action matches and that component is set.
  if (m_action == SW_ACTION_UPGRADE_TO && m_previousComponent)
    dc << " (from version " << m_previousComponent->VersionString() << ")";
  if (m_action == SW_ACTION_UPGRADE_FROM && m_upgradeComponent)
    dc << " (to version " << m_upgradeComponent->VersionString() << ")";
  dc << "\n";
}

// Each related part is printed only when it is set; the dependency's Dump writes its own lines.
void CSWComponent::DumpError(classlib::DumpContext& dc) const {
  dc << "Component " << m_manufacturer << "/" << m_product << "/" << m_version.Text()
     << " - error code " << static_cast<long long>(m_errorStatus) << "\n";
  if (m_errorComponent) {
    dc << "  error component ";
    m_errorComponent->DumpShortIdent(dc);
    dc << "\n";
  }
  if (m_errorComponentParent) {
    dc << "  error comp parent ";
    m_errorComponentParent->DumpShortIdent(dc);
    dc << "\n";
  }
  if (m_errorDependency) {
    dc << "  dependency - ";
    m_errorDependency->Dump(dc);
  }
  if (!m_errorReason.empty()) dc << "  error reason - " << m_errorReason << "\n";
}

// Writes identity, dependencies, action and error, in that fixed order.
void CSWComponent::Dump(classlib::DumpContext& dc) const {
  DumpIdent(dc);
  DumpDependencies(dc);
  DumpAction(dc);
  DumpError(dc);
}
