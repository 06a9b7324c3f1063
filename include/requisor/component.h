// The dependency engine's model: one CSWComponent per component version the
// inventory knows (or a placeholder for a required product that is absent),
// and one CSWDependency per relation from a component to the versions of
// another product. The engine owns every component; a component owns its
// inventory object and its dependencies; candidate lists and partner
// pointers are references.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/object.h"
#include "dmi/types.h"
#include "invenkit/component.h"
#include "requisor/codes.h"
#include "requisor/version.h"
#include "sv_export.h"

class CSWComponent;
class CSWDependency;
class CDmiSWCompDependRow;
class CDmiSWMaintenanceGroup;
class CDmiSWSubcomponentRow;

using CSWComponentList = std::vector<CSWComponent*>;
using CSWDependencyList = std::vector<CSWDependency*>;

// The relation of a dependency. 1 to 4 come from inventory rows; 12 to 15
// are the reverse relations the engine adds to the other side.
enum SWDependType_t : std::int32_t {
  SW_DEPEND_NONE = 0,
  SW_DEPEND_CONFLICTS = 1,    // the owner excludes the candidates
  SW_DEPEND_NEEDS = 2,        // one of the candidates must be present
  SW_DEPEND_ONE_OF_SET = 3,   // a row of a set; loaded as "needs"
  SW_DEPEND_PATCHES = 4,      // the owner (a patch) applies to the candidates
  SW_DEPEND_NEEDED_BY = 12,   // the candidates need the owner
  SW_DEPEND_IS_PART_OF = 13,  // the candidates are suites holding the owner
  SW_DEPEND_CONTAINS = 14,    // the owner (a suite) consists of the candidates
  SW_DEPEND_PATCHED_BY = 15,  // the candidates are patches of the owner
};

// The action chosen for a component; the same bits form the capability mask.
enum SWCompAction_t : std::int32_t {
  SW_ACTION_NONE = 0,
  SW_ACTION_INSTALL = 1,     // install; no other version present
  SW_ACTION_UPGRADE_TO = 2,  // install over PreviousComponent
  SW_ACTION_UNINSTALL = 4,
  SW_ACTION_UPGRADE_FROM = 8,  // replaced by UpgradeComponent
};

// The states a component may still take during resolution, a bit set.
enum SWPresence_t : std::int32_t {
  SW_MAY_BE_PRESENT = 1,
  SW_MAY_BE_NOT_PRESENT = 2,
  SW_MAY_BE_PARTLY_PRESENT = 4,
  SW_PRESENCE_UNDECIDED = 7,
};

class SV_CLASS_API CSWDependency : public classlib::ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(CSWDependency)

 public:
  CSWDependency();
  CSWDependency(SWDependType_t type, std::int32_t setNumber, const char16_t* manufacturer,
                const char16_t* product, const CSWVersion& minVersion,
                const CSWVersion& maxVersion);
  ~CSWDependency() override;
  CSWDependency(const CSWDependency&) = delete;
  CSWDependency& operator=(const CSWDependency&) = delete;

  SWDependType_t DependType() const;
  void DependType(SWDependType_t type);
  std::int32_t SetNumber() const;
  void SetNumber(std::int32_t setNumber);
  std::u16string Manufacturer() const;
  std::u16string Product() const;
  const CSWVersion* MinVersion() const;  // empty: no bound
  const CSWVersion* MaxVersion() const;
  CSWComponentList* ComponentList();
  const CSWComponentList* ComponentList() const;
  int IsSatisfied() const;
  void IsSatisfied(int satisfied);
  int IsEmpty() const;  // no candidates
  // Candidate iteration: position 0 first; null after the last.
  CSWComponent* GetFirstComponent(std::size_t& position) const;
  CSWComponent* GetNextComponent(std::size_t& position) const;

  // From a Component Dependencies row (its type, the set number of a
  // one-of-set row, names and bounds), a Maintenance group ("patches") or a
  // Subcomponents row ("contains"; the row's version is not a bound). 0.
  std::uint32_t Load(const CDmiSWCompDependRow* row);
  std::uint32_t Load(const CDmiSWMaintenanceGroup* group);
  std::uint32_t Load(const CDmiSWSubcomponentRow* row);
  // Adds the versions of the product in range as candidates, with the
  // reverse relation on each; a required or patched product with no version
  // in range gets a placeholder. 0.
  std::uint32_t AddComponents(CSWComponent* owner, const char16_t* manufacturer,
                              const char16_t* product, const CSWVersion* minVersion,
                              const CSWVersion* maxVersion);
  void Dump(classlib::DumpContext& dc) const override;

 private:
  SWDependType_t m_type;
  std::int32_t m_setNumber;
  std::u16string m_manufacturer;
  std::u16string m_product;
  CSWVersion m_minVersion;
  CSWVersion m_maxVersion;
  CSWComponentList m_candidates;
  int m_satisfied;
};

class SV_CLASS_API CSWComponent : public classlib::ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(CSWComponent)

 public:
  CSWComponent();
  // Wraps an inventory component (and owns it): names and version from its
  // ComponentID group, present and partly present from its Installation Info.
  explicit CSWComponent(CDmiSWComponent* component);
  // A placeholder: a plain component with no inventory object.
  CSWComponent(DmiId_t id, const char16_t* manufacturer, const char16_t* product,
               const CSWVersion& version);
  ~CSWComponent() override;
  CSWComponent(const CSWComponent&) = delete;
  CSWComponent& operator=(const CSWComponent&) = delete;

  DmiId_t ComponentID() const;
  CDmiSWComponent* DmiSWComponent() const;
  int IsDummy() const;  // a placeholder (id 0)
  std::u16string Manufacturer() const;
  std::u16string Product() const;
  CSWVersion Version() const;
  std::u16string VersionString() const;
  void GetVersionNumbers(int* major, int* minor, int* third) const;
  DmiSWCompSubtype_t Subtype() const;
  int IsPresent() const;
  void IsPresent(int present);
  int IsPartlyPresent() const;
  void IsPartlyPresent(int partlyPresent);
  int ActionsCapable() const;
  void ActionsCapable(int actions);
  int CanInstall() const;
  int CanUpgradeTo() const;
  int CanUninstall() const;
  int CanUpgradeFrom() const;
  int ActionPriority() const;
  void ActionPriority(int priority);
  void* UserData() const;
  void UserData(void* data);
  CSWDependencyList* DependencyList();
  CSWComponent* Dependee() const;
  CSWDependency* Dependency() const;
  std::u16string DependReason() const;
  SWCompAction_t Action() const;
  void Action(SWCompAction_t action);
  CSWComponent* PreviousComponent() const;
  CSWComponent* UpgradeComponent() const;
  SWCompError_t ErrorStatus() const;
  CSWComponent* ErrorComponent() const;
  CSWComponent* ErrorComponentParent() const;  // always null
  CSWDependency* ErrorDependency() const;
  std::u16string ErrorReason() const;

  int MustBePresent() const;
  int MustBeNotPresent() const;
  int MustBePartlyPresent() const;
  int MayBePresent() const;
  int MayBeNotPresent() const;
  int MayBePartlyPresent() const;
  int CantBePresent() const;
  int CantBeNotPresent() const;
  int CantBePartlyPresent() const;

  std::uint32_t ClearDependencies();
  std::uint32_t LoadDependencies();
  std::uint32_t LoadSuiteDependencies();
  std::uint32_t LoadPatchDependencies();
  // The first other, present or partly present, non-patch version of the
  // product; the first other non-patch version that must be present. Null
  // for a patch or when none.
  CSWComponent* FindExistingVersion() const;
  CSWComponent* FindNewVersion() const;
  // A placeholder can only be not present.
  void SetNonexistent();

  // Resolution.
  std::uint32_t ClearActionInfo();
  std::uint32_t SetPresenceFlags();
  std::uint32_t ForcePresent(CSWComponentList* actions, CSWComponentList* errors,
                             CSWComponent* dependee, CSWDependency* dependency,
                             const char16_t* reason);
  std::uint32_t ForceNotPresent(CSWComponentList* actions, CSWComponentList* errors,
                                CSWComponent* dependee, CSWDependency* dependency,
                                const char16_t* reason);
  std::uint32_t CheckDependencies(CSWComponentList* actions, CSWComponentList* errors);
  std::uint32_t FlagError(SWCompError_t code, CSWComponentList* errors, CSWComponent* component,
                          CSWDependency* dependency, const char16_t* reason);
  std::uint32_t SetActionInfo();

  void Dump(classlib::DumpContext& dc) const override;
  void DumpIdent(classlib::DumpContext& dc) const;
  void DumpShortIdent(classlib::DumpContext& dc) const;
  void DumpDependencies(classlib::DumpContext& dc) const;
  void DumpAction(classlib::DumpContext& dc) const;
  void DumpError(classlib::DumpContext& dc) const;

 private:
  void Clear();
  std::uint32_t Force(std::int32_t state, CSWComponentList* actions, CSWComponentList* errors,
                      CSWComponent* dependee, CSWDependency* dependency, const char16_t* reason);
  // The component's Installation Info group through the engine's session;
  // null for a placeholder.
  CDmiSWInstallInfoGroup* InstallInfo() const;
  CSWDependency* FindDependency(SWDependType_t type, std::int32_t setNumber = -1);

  DmiId_t m_componentID;
  CDmiSWComponent* m_dmiComponent;  // owned
  std::u16string m_manufacturer;
  std::u16string m_product;
  CSWVersion m_version;
  DmiSWCompSubtype_t m_subtype;
  int m_present;
  int m_partlyPresent;
  int m_actionsCapable;
  int m_actionPriority;
  void* m_userData;
  CSWDependencyList* m_dependencies;  // owned, with its dependencies
  std::int32_t m_presence;            // SWPresence_t bits
  CSWComponent* m_dependee;
  CSWDependency* m_dependency;
  std::u16string m_dependReason;
  SWCompAction_t m_action;
  CSWComponent* m_upgradeComponent;
  CSWComponent* m_previousComponent;
  SWCompError_t m_errorStatus;
  CSWComponent* m_errorComponent;
  CSWComponent* m_errorComponentParent;
  CSWDependency* m_errorDependency;
  std::u16string m_errorReason;
};
