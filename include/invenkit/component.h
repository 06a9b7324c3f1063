// A component of the inventory (CDmiComponent) and a software component
// (CDmiSWComponent) with its fourteen group slots. Components are sought
// and their groups loaded, stored and deleted through a CDmiSession
// (invenkit/session.h); a component owns the group objects and row lists
// loaded into it, until it is cleared, sought again or destroyed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "classlib/object.h"
#include "dmi/status.h"
#include "dmi/types.h"
#include "invenkit/groups.h"
#include "invenkit/language.h"
#include "invenkit/rows.h"
#include "sv_export.h"

class CDmiSession;

// The kind of a component, a bit value so that callers can pass masks.
enum DmiCompType_t : std::int32_t {
  DMI_COMPTYPE_NONE = 0,      // not sought
  DMI_COMPTYPE_OTHER = 1,     // any other component
  DMI_COMPTYPE_MAKER_SW = 4,  // a DMTF software component with the maker's Installation Info
  DMI_COMPTYPE_DMTF_SW = 8,   // a DMTF software component
};

// The kind of a software component, a bit value too.
enum DmiSWCompSubtype_t : std::int32_t {
  DMI_SWSUBTYPE_NONE = 0,   // not a software component, or not sought
  DMI_SWSUBTYPE_SUITE = 1,  // has the Subcomponents group
  DMI_SWSUBTYPE_PLAIN = 2,  // neither
  DMI_SWSUBTYPE_PATCH = 4,  // has the Maintenance group
};

// The groups the classes know, with the slot of CDmiSWComponent each loads
// into. The provider holds only 1, 2, 7, 9, 10 and 420.
enum DmiSWGroupId_t : DmiId_t {
  DMI_SWGROUP_COMPONENT_ID = 1,
  DMI_SWGROUP_COMPONENT_INFO = 2,
  DMI_SWGROUP_SIGNATURES = 3,
  DMI_SWGROUP_LOCATIONS = 4,
  DMI_SWGROUP_MAINTENANCE = 7,
  DMI_SWGROUP_SUBCOMPONENTS = 9,
  DMI_SWGROUP_COMPONENT_DEPENDENCIES = 10,
  DMI_SWGROUP_FILE_LIST = 12,
  DMI_SWGROUP_INSTALLATIONS = 13,
  DMI_SWGROUP_INSTALLATION_LOG_FILES = 14,
  DMI_SWGROUP_SUPPORT = 15,
  DMI_SWGROUP_INSTALLATION_INFO = 420,
  DMI_SWGROUP_REGISTRY_SETTINGS = 421,
  DMI_SWGROUP_EXTENDED_SIGNATURES = 422,
};

class SV_CLASS_API CDmiComponent : public classlib::ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(CDmiComponent)

 public:
  CDmiComponent();
  ~CDmiComponent() override;  // runs Clear
  CDmiComponent(const CDmiComponent&) = delete;
  CDmiComponent& operator=(const CDmiComponent&) = delete;

  DmiId_t ComponentID() const;
  std::u16string Name() const;
  std::u16string Pragma() const;
  std::u16string Description() const;
  int IsLoaded() const;  // the id is nonzero
  DmiCompType_t Type() const;
  CDmiLanguage DefaultLanguage() const;
  CDmiLanguage CurrentLanguage() const;
  void Dump(classlib::DumpContext& dc) const override;
  // Not loaded again: id 0, empty texts, no group list, type 0; the
  // languages stay.
  virtual void Clear();

 protected:
  friend class CDmiSession;
  // The component's header, group list and type from the provider.
  virtual DmiErrorStatus_t Seek(std::int32_t id, DmiHandle_t handle);
  DmiErrorStatus_t DeleteGroup(DmiId_t groupId, DmiHandle_t handle);
  // The group's information from the group list, or null.
  const DmiGroupInfo_t* FindGroupInfo(DmiId_t groupId) const;
  int DefaultIsUnicode() const;
  int CurrentIsUnicode() const;

  DmiId_t m_componentID;
  std::u16string m_name;
  std::u16string m_pragma;
  std::u16string m_description;
  DmiGroupList_t* m_groupList;  // the provider's, owned
  DmiCompType_t m_type;
  CDmiLanguage m_defaultLanguage;
  CDmiLanguage m_currentLanguage;
};

class SV_CLASS_API CDmiSWComponent : public CDmiComponent {
  CLASSLIB_DECLARE_RUNTIME(CDmiSWComponent)

 public:
  CDmiSWComponent();
  ~CDmiSWComponent() override;  // runs Clear
  DmiSWCompSubtype_t Subtype() const;
  // The header, then every loaded group in slot order.
  void Dump(classlib::DumpContext& dc) const override;
  // Also unloads every group and sets the subtype to 0.
  void Clear() override;

 private:
  friend class CDmiSession;
  // Reached by CDmiSession only.
  DmiErrorStatus_t Seek(DmiId_t id, DmiHandle_t handle);
  DmiErrorStatus_t Load(DmiId_t id, DmiHandle_t handle);
  DmiErrorStatus_t LoadGroup(DmiId_t groupId, DmiHandle_t handle);
  DmiErrorStatus_t UnloadGroup(DmiId_t groupId);
  DmiErrorStatus_t Store(DmiHandle_t handle) const;
  DmiErrorStatus_t StoreGroup(DmiId_t groupId, DmiHandle_t handle) const;
  DmiErrorStatus_t SetupStoreOrDeleteRow(DmiId_t groupId, DmiHandle_t handle, const void* rowObject,
                                         DmiRowData_t** rowData,
                                         const DmiGroupInfo_t** groupInfo) const;
  DmiErrorStatus_t StoreRow(DmiId_t groupId, DmiHandle_t handle, const void* rowObject);
  DmiErrorStatus_t DeleteRow(DmiId_t groupId, DmiHandle_t handle, void* rowObject);

  CDmiSWComponentIDGroup* ComponentIDGrp(const CDmiSession* session);
  CDmiSWComponentInfoGroup* ComponentInfoGrp(const CDmiSession* session);
  CDmiSWSignatureList* SignatureListGrp(const CDmiSession* session);
  CDmiSWLocationList* LocationListGrp(const CDmiSession* session);
  CDmiSWMaintenanceGroup* MaintenanceGrp(const CDmiSession* session);
  CDmiSWSubcomponentList* SubcomponentListGrp(const CDmiSession* session);
  CDmiSWCompDependList* CompDependListGrp(const CDmiSession* session);
  CDmiSWFileList* FileListGrp(const CDmiSession* session);
  CDmiSWInstallationList* InstallationListGrp(const CDmiSession* session);
  CDmiSWInstLogFileList* InstLogFileListGrp(const CDmiSession* session);
  CDmiSWSupportList* SupportListGrp(const CDmiSession* session);
  CDmiSWInstallInfoGroup* InstallInfoGrp(const CDmiSession* session);
  CDmiSWRegSettingList* RegSettingListGrp(const CDmiSession* session);
  CDmiSWExtSignatureList* ExtSignatureListGrp(const CDmiSession* session);

  // The slot of a group, by its id (the library's table of slots).
  template <class Visit>
  auto WithSlot(DmiId_t groupId, Visit&& visit);
  template <class Visit>
  auto WithSlot(DmiId_t groupId, Visit&& visit) const;
  template <class Slot>
  Slot* Accessor(std::unique_ptr<Slot>& slot, DmiId_t groupId, const CDmiSession* session);

  DmiSWCompSubtype_t m_subtype;
  std::unique_ptr<CDmiSWComponentIDGroup> m_componentIDGroup;
  std::unique_ptr<CDmiSWComponentInfoGroup> m_componentInfoGroup;
  std::unique_ptr<CDmiSWSignatureList> m_signatureList;
  std::unique_ptr<CDmiSWLocationList> m_locationList;
  std::unique_ptr<CDmiSWMaintenanceGroup> m_maintenanceGroup;
  std::unique_ptr<CDmiSWSubcomponentList> m_subcomponentList;
  std::unique_ptr<CDmiSWCompDependList> m_compDependList;
  std::unique_ptr<CDmiSWFileList> m_fileList;
  std::unique_ptr<CDmiSWInstallationList> m_installationList;
  std::unique_ptr<CDmiSWInstLogFileList> m_instLogFileList;
  std::unique_ptr<CDmiSWSupportList> m_supportList;
  std::unique_ptr<CDmiSWInstallInfoGroup> m_installInfoGroup;
  std::unique_ptr<CDmiSWRegSettingList> m_regSettingList;
  std::unique_ptr<CDmiSWExtSignatureList> m_extSignatureList;
};
