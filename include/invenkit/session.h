// The inventory session: the one way to the DMI service provider. A caller
// constructs a CDmiSession, opens it, lists the ids of the software
// components, seeks each into a CDmiSWComponent and reaches its groups
// through the group accessors, which load a group the first time it is asked
// for. The session writes the maker's Installation Info group back and adds,
// replaces and deletes rows of table groups.
//
// Every member that talks to the provider answers a DMI status
// (dmi/status.h): 515 when the session is not open, the provider's status
// passed on, 534 when the provider returned other than exactly one component
// or row, and 2 for success after the session switched its language around
// the call (callers treat 2 like 0); a null component or output, 514. Id
// arrays and language lists handed out are the caller's to delete; the
// objects the accessors return belong to the component.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/object.h"
#include "dmi/status.h"
#include "dmi/types.h"
#include "invenkit/component.h"
#include "invenkit/language.h"
#include "sv_export.h"

class SV_CLASS_API CDmiSession : public classlib::ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(CDmiSession)

 public:
  CDmiSession();
  ~CDmiSession() override;  // closes the session
  CDmiSession(const CDmiSession&) = delete;
  CDmiSession& operator=(const CDmiSession&) = delete;

  // Registers with the provider at the node (address, rpc, transport); the
  // form without arguments is the local node ("", "local", "").
  DmiErrorStatus_t OpenSession(const char* address, const char* rpc, const char* transport);
  DmiErrorStatus_t OpenSession(const char16_t* address, const char16_t* rpc,
                               const char16_t* transport);
  DmiErrorStatus_t OpenSession();
  DmiErrorStatus_t CloseSession();
  int IsOpen() const;

  // Installs a MIF file as a new component; its id (0 on failure).
  DmiErrorStatus_t InstallMIFFile(const char16_t* path, DmiId_t* newId) const;
  DmiErrorStatus_t InstallAlternateLanguage(const char16_t* path, DmiId_t componentId) const;

  // Switches the provider's language; previous receives the one before.
  DmiErrorStatus_t SetLanguage(const char* language, std::u16string& previous);
  DmiErrorStatus_t SetLanguage(const char* language);
  DmiErrorStatus_t SetLanguage(const char16_t* language, std::u16string& previous);
  DmiErrorStatus_t SetLanguage(const char16_t* language);
  DmiErrorStatus_t GetLanguage(std::u16string& language) const;  // 0
  // The component's language strings, 8-bit as the provider lists them.
  DmiErrorStatus_t ListLanguages(DmiId_t componentId, std::vector<std::string>** languages);
  DmiErrorStatus_t DeleteLanguage(DmiId_t componentId, const char16_t* language);

  // The ids of the components whose type and subtype meet the masks (258 and
  // no array when none does); components of type 1 are never listed.
  DmiErrorStatus_t ListComponents(int typeMask, int subtypeMask, std::vector<DmiId_t>** ids) const;
  // The ids of the components named so, without regard to case (258: none).
  DmiErrorStatus_t ListComponentsByName(const char16_t* name, std::vector<DmiId_t>** ids) const;

  // A software component's header, group list, type and subtype; its groups
  // are unloaded.
  DmiErrorStatus_t SeekComponent(CDmiSWComponent* component, DmiId_t id) const;
  // The base seek: header, group list and type only.
  DmiErrorStatus_t SeekComponent(CDmiComponent* component, DmiId_t id) const;
  // Seek, then load every group.
  DmiErrorStatus_t LoadComponent(CDmiSWComponent* component, DmiId_t id) const;
  DmiErrorStatus_t LoadComponentGroup(CDmiSWComponent* component, DmiId_t groupId) const;
  DmiErrorStatus_t UnloadGroup(CDmiSWComponent* component, DmiId_t groupId) const;

  DmiErrorStatus_t StoreComponent(const CDmiSWComponent* component) const;  // 514
  // Writes a single-row group back: the Installation Info group (420); the
  // read-only groups answer 262, row groups 513.
  DmiErrorStatus_t StoreComponentGroup(const CDmiSWComponent* component, DmiId_t groupId) const;
  // Adds a row, or replaces the row with the same keys; once stored the row
  // object is the component's, in the group's list.
  DmiErrorStatus_t StoreComponentRow(CDmiSWComponent* component, DmiId_t groupId,
                                     const void* row) const;

  DmiErrorStatus_t DeleteComponent(DmiId_t id) const;
  DmiErrorStatus_t DeleteComponentGroup(CDmiComponent* component, DmiId_t groupId) const;
  // Deletes the row with the row object's keys (266 when there is none) and
  // takes the object out of the loaded list: it is the caller's again.
  DmiErrorStatus_t DeleteComponentRow(CDmiSWComponent* component, DmiId_t groupId, void* row) const;

  // The component's object or list for one group, loaded on first use; never
  // null for a component (a group the component lacks reads as default
  // values), null without one.
  CDmiSWComponentIDGroup* ComponentIDGrp(CDmiSWComponent* component) const;
  CDmiSWComponentInfoGroup* ComponentInfoGrp(CDmiSWComponent* component) const;
  CDmiSWSignatureList* SignatureListGrp(CDmiSWComponent* component) const;
  CDmiSWLocationList* LocationListGrp(CDmiSWComponent* component) const;
  CDmiSWMaintenanceGroup* MaintenanceGrp(CDmiSWComponent* component) const;
  CDmiSWSubcomponentList* SubcomponentListGrp(CDmiSWComponent* component) const;
  CDmiSWCompDependList* CompDependListGrp(CDmiSWComponent* component) const;
  CDmiSWFileList* FileListGrp(CDmiSWComponent* component) const;
  CDmiSWInstallationList* InstallationListGrp(CDmiSWComponent* component) const;
  CDmiSWInstLogFileList* InstLogFileListGrp(CDmiSWComponent* component) const;
  CDmiSWSupportList* SupportListGrp(CDmiSWComponent* component) const;
  CDmiSWInstallInfoGroup* InstallInfoGrp(CDmiSWComponent* component) const;
  CDmiSWRegSettingList* RegSettingListGrp(CDmiSWComponent* component) const;
  CDmiSWExtSignatureList* ExtSignatureListGrp(CDmiSWComponent* component) const;

 private:
  // Switches the provider to the language when the session's differs, runs
  // the operation, switches back; 0 becomes 2 after a switch.
  template <class Operation>
  DmiErrorStatus_t InLanguage(const CDmiLanguage& language, Operation&& operation) const;
  template <class Seek>
  DmiErrorStatus_t SeekWith(CDmiComponent* component, DmiId_t id, Seek&& seek) const;
  template <class Accept>
  DmiErrorStatus_t WalkComponents(Accept&& accept, std::vector<DmiId_t>** ids) const;
  DmiErrorStatus_t SwitchLanguage(const std::u16string& language, std::u16string& previous) const;

  DmiHandle_t m_handle;
  DmiNodeAddress_t* m_nodeAddress;  // owned
  mutable CDmiLanguage m_language;
};
