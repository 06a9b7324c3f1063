// CDmiSWComponent: a software component's subtype and group slots, and the
// loading, storing and deleting of its groups and rows.
#include <type_traits>

#include "dmi/mifcall.h"
#include "dmi_memory.h"
#include "invenkit/component.h"
#include "invenkit/session.h"
#include "value_lists.h"

// Holds a software component's fourteen group slots and works out its subtype when it is sought.
// Each slot is a unique_ptr to either a single-row group object or a CDmiRowList of rows. WithSlot
// maps a group id to its slot, and generic visitors tell apart a missing slot, a row list and a
// single group at compile time, which lets Dump, Clear, LoadGroup and the row writers share one
// dispatch. Slots start empty, are filled by LoadGroup or on demand by the accessors, and are
// reset by UnloadGroup and Clear. Row stores and deletes change the provider first and then bring
// the cached list in line with it.
CLASSLIB_IMPLEMENT_RUNTIME(CDmiSWComponent, CDmiComponent)

namespace {

using invenkit::DmiPtr;
using invenkit::DmiReply;

// What WithSlot hands a visitor for a group id without a slot.
struct NoSlot {};

// True only for CDmiRowList instantiations, which tells a visitor that a slot holds many rows.
template <class T>
struct IsRowList : std::false_type {};
template <class Row>
struct IsRowList<CDmiRowList<Row>> : std::true_type {};

// The type a slot's unique_ptr owns, whatever reference or const the visitor's parameter carries.
template <class Slot>
using SlotType = typename std::decay_t<Slot>::element_type;

// The fourteen slots in their order, with the titles their row lists dump.
struct SlotInfo {
  DmiId_t groupId;
  const char* listTitle;  // null for a single-row group
};
// This order fixes the order in which Dump prints and Clear unloads.
constexpr SlotInfo kSlots[] = {
    {DMI_SWGROUP_COMPONENT_ID, nullptr},
    {DMI_SWGROUP_COMPONENT_INFO, nullptr},
    {DMI_SWGROUP_SIGNATURES, "Signatures Group"},
    {DMI_SWGROUP_LOCATIONS, "Locations Group"},
    {DMI_SWGROUP_MAINTENANCE, nullptr},
    {DMI_SWGROUP_SUBCOMPONENTS, "Subcomponents Group"},
    {DMI_SWGROUP_COMPONENT_DEPENDENCIES, "Component Dependencies Group"},
    {DMI_SWGROUP_FILE_LIST, "File List Group"},
    {DMI_SWGROUP_INSTALLATIONS, "Installations Group"},
    {DMI_SWGROUP_INSTALLATION_LOG_FILES, "Installation Log Files Group"},
    {DMI_SWGROUP_SUPPORT, "Support Group"},
    {DMI_SWGROUP_INSTALLATION_INFO, nullptr},
    {DMI_SWGROUP_REGISTRY_SETTINGS, "Registry Settings Group"},
    {DMI_SWGROUP_EXTENDED_SIGNATURES, "Extended Signatures Group"},
};

// Ids a whole-group store refuses as row groups (and the unused 5, 6, 8, 11).
bool IsRowGroupId(DmiId_t id) {
  // The single-row ids such as 1, 2, 7 and 420 fall outside this set, and StoreGroup answers those
  // before asking it. For example, 13 gives true and 16 gives false.
  return (id >= 3 && id <= 6) || (id >= 8 && id <= 15) || id == 421 || id == 422;
}

template <class Row>
void DumpRowList(const CDmiRowList<Row>& list, const char* title, classlib::DumpContext& dc) {
  // Rows are numbered from 1: a three-row list prints its title, then Row 1, Row 2 and Row 3, each
  // followed by that row's own dump.
  dc << "\n" << title << "\n";
  long long position = 0;
  for (const Row* row : list) {
    dc << "Row " << ++position << "\n";
    row->Dump(dc);
  }
}

}  // namespace

// Hands visit the member slot for groupId by reference, so the visitor can reset or replace it.
// Because the return type is deduced, visit must return the same type for every slot and for
// NoSlot.
template <class Visit>
auto CDmiSWComponent::WithSlot(DmiId_t groupId, Visit&& visit) {
  switch (groupId) {
    case DMI_SWGROUP_COMPONENT_ID:
      return visit(m_componentIDGroup);
    case DMI_SWGROUP_COMPONENT_INFO:
      return visit(m_componentInfoGroup);
    case DMI_SWGROUP_SIGNATURES:
      return visit(m_signatureList);
    case DMI_SWGROUP_LOCATIONS:
      return visit(m_locationList);
    case DMI_SWGROUP_MAINTENANCE:
      return visit(m_maintenanceGroup);
    case DMI_SWGROUP_SUBCOMPONENTS:
      return visit(m_subcomponentList);
    case DMI_SWGROUP_COMPONENT_DEPENDENCIES:
      return visit(m_compDependList);
    case DMI_SWGROUP_FILE_LIST:
      return visit(m_fileList);
    case DMI_SWGROUP_INSTALLATIONS:
      return visit(m_installationList);
    case DMI_SWGROUP_INSTALLATION_LOG_FILES:
      return visit(m_instLogFileList);
    case DMI_SWGROUP_SUPPORT:
      return visit(m_supportList);
    case DMI_SWGROUP_INSTALLATION_INFO:
      return visit(m_installInfoGroup);
    case DMI_SWGROUP_REGISTRY_SETTINGS:
      return visit(m_regSettingList);
    case DMI_SWGROUP_EXTENDED_SIGNATURES:
      return visit(m_extSignatureList);
    default: {
      // Unknown ids get a NoSlot, which visitors skip at compile time instead of touching a
      // member.
      NoSlot none;
      return visit(none);
    }
  }
}

template <class Visit>
auto CDmiSWComponent::WithSlot(DmiId_t groupId, Visit&& visit) const {
  // Forwards to the non-const overload, so const callers also receive slots they can modify.
  return const_cast<CDmiSWComponent*>(this)->WithSlot(groupId, std::forward<Visit>(visit));
}

CDmiSWComponent::CDmiSWComponent() : m_subtype(DMI_SWSUBTYPE_NONE) {}

// Frees every loaded group by unloading all slots.
CDmiSWComponent::~CDmiSWComponent() { CDmiSWComponent::Clear(); }

DmiSWCompSubtype_t CDmiSWComponent::Subtype() const { return m_subtype; }

void CDmiSWComponent::Dump(classlib::DumpContext& dc) const {
  CDmiComponent::Dump(dc);
  // Null slots are skipped, so only loaded groups appear in the dump.
  for (const SlotInfo& info : kSlots)
    WithSlot(info.groupId, [&](auto& slot) {
      if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>) {
        if (slot == nullptr) return;
        if constexpr (IsRowList<SlotType<decltype(slot)>>::value)
          DumpRowList(*slot, info.listTitle, dc);
        else
          slot->Dump(dc);
      }
    });
}

void CDmiSWComponent::Clear() {
  CDmiComponent::Clear();
  m_subtype = DMI_SWSUBTYPE_NONE;
  // Walking kSlots resets all fourteen slots.
  for (const SlotInfo& info : kSlots) UnloadGroup(info.groupId);
}

DmiErrorStatus_t CDmiSWComponent::Seek(DmiId_t id, DmiHandle_t handle) {
  // Cleared first, so a failed seek leaves every slot empty and the subtype NONE.
  Clear();
  DmiErrorStatus_t rc = CDmiComponent::Seek(static_cast<std::int32_t>(id), handle);
  if (rc != DMI_OK) return rc;
  // A component that is not a software type keeps subtype DMI_SWSUBTYPE_NONE and still succeeds.
  if (m_type != DMI_COMPTYPE_DMTF_SW && m_type != DMI_COMPTYPE_MAKER_SW) return DMI_OK;
  for (DmiUnsigned_t i = 0; m_groupList && m_groupList->list && i < m_groupList->size; ++i) {
    DmiId_t group = m_groupList->list[i].id;
    // Only the maintenance and subcomponents groups decide the subtype. Maintenance alone gives
    // PATCH, subcomponents alone gives SUITE, both give DMI_MIF_ERROR and neither gives PLAIN.
    if (group != DMI_SWGROUP_MAINTENANCE && group != DMI_SWGROUP_SUBCOMPONENTS) continue;
    if (m_subtype != DMI_SWSUBTYPE_NONE) return DMI_MIF_ERROR;  // both patch and suite
    m_subtype = group == DMI_SWGROUP_MAINTENANCE ? DMI_SWSUBTYPE_PATCH : DMI_SWSUBTYPE_SUITE;
  }
  if (m_subtype == DMI_SWSUBTYPE_NONE) m_subtype = DMI_SWSUBTYPE_PLAIN;
  return DMI_OK;
}

DmiErrorStatus_t CDmiSWComponent::Load(DmiId_t id, DmiHandle_t handle) {
  DmiErrorStatus_t rc = Seek(id, handle);
  if (rc != DMI_OK) return rc;
  for (DmiUnsigned_t i = 0; m_groupList && m_groupList->list && i < m_groupList->size; ++i)
    LoadGroup(m_groupList->list[i].id, handle);
  return DMI_OK;
}

DmiErrorStatus_t CDmiSWComponent::LoadGroup(DmiId_t groupId, DmiHandle_t handle) {
  // Unloaded first so the slot never keeps rows from an earlier load. On a failure below, a single
  // group's slot is left empty or freshly made, and a row list keeps the rows read so far.
  UnloadGroup(groupId);
  const DmiGroupInfo_t* info = FindGroupInfo(groupId);
  // A group the component lacks, or one with no rows (DMI_ROW_NOT_FOUND), counts as success with
  // the slot left empty.
  if (info == nullptr) return DMI_OK;
  DmiReply<DmiMultiRowData_t> reply;
  DmiErrorStatus_t rc = invenkit::GetFirstRow(m_componentID, groupId, handle, reply.Out());
  if (rc == DMI_ROW_NOT_FOUND) return DMI_OK;
  if (rc != DMI_OK) return rc;
  DmiReply<DmiAttributeList_t> attributes;
  // The group's attribute descriptions are fetched once and handed to every row's Load to
  // interpret the row values.
  rc = DmiListAttributes(handle, DMI_FIRST, 0, 1, 1, m_componentID, groupId, 0, attributes.Out());
  if (rc != DMI_OK) return rc;
  // The Unicode flags of the default and current languages are read once and passed to every row's
  // Load.
  const int defaultUnicode = DefaultIsUnicode(), currentUnicode = CurrentIsUnicode();
  return WithSlot(groupId, [&](auto& slot) -> DmiErrorStatus_t {
    if constexpr (std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>) {
      return DMI_OK;
    } else if constexpr (IsRowList<SlotType<decltype(slot)>>::value) {
      using List = SlotType<decltype(slot)>;
      using Row = typename List::RowType;
      slot = std::make_unique<List>();
      for (;;) {
        auto row = std::make_unique<Row>();
        DmiErrorStatus_t loaded =
            row->Load(reply.get(), attributes.get(), defaultUnicode, currentUnicode);
        if (loaded != DMI_OK) return loaded;
        slot->AddTail(row.release());
        // GetNextRow works on a raw pointer, so the reply leaves DmiReply for the call, and
        // whatever is left in next goes back in.
        DmiMultiRowData_t* next = reply.release();
        DmiErrorStatus_t advanced = invenkit::GetNextRow(m_componentID, *info, handle, &next);
        reply.reset(next);
        // The first row came from GetFirstRow; each later one comes from GetNextRow until it
        // answers DMI_ROW_NOT_FOUND.
        if (advanced == DMI_ROW_NOT_FOUND) return DMI_OK;  // the end of the table
        if (advanced != DMI_OK) return advanced;
      }
    } else {
      slot = std::make_unique<SlotType<decltype(slot)>>();
      return slot->Load(reply.get(), attributes.get(), defaultUnicode, currentUnicode);
    }
  });
}

DmiErrorStatus_t CDmiSWComponent::UnloadGroup(DmiId_t groupId) {
  WithSlot(groupId, [](auto& slot) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>) slot.reset();
  });
  return DMI_OK;
}

// Whole-component stores are always refused; groups are written through StoreGroup or StoreRow.
DmiErrorStatus_t CDmiSWComponent::Store(DmiHandle_t) const { return DMI_BAD_ARGUMENT; }

DmiErrorStatus_t CDmiSWComponent::StoreGroup(DmiId_t groupId, DmiHandle_t handle) const {
  // A group the component does not carry is a successful no-op.
  if (FindGroupInfo(groupId) == nullptr) return DMI_OK;
  switch (groupId) {
    case DMI_SWGROUP_COMPONENT_ID:
    case DMI_SWGROUP_COMPONENT_INFO:
    case DMI_SWGROUP_MAINTENANCE:
      return DMI_ILLEGAL_TO_SET;  // read-only groups
    case DMI_SWGROUP_INSTALLATION_INFO:
      // Nothing to write until the group was loaded or obtained through its
      // accessor and set.
      if (m_installInfoGroup == nullptr) return DMI_ILLEGAL_TO_SET;
      return m_installInfoGroup->Store(handle, m_componentID, DefaultIsUnicode(),
                                       CurrentIsUnicode());
    default:
      // Row groups must be written row by row, so 13 gives DMI_ILLEGAL_TO_STORE, while an id
      // outside every set, such as 16, is an accepted no-op.
      return IsRowGroupId(groupId) ? DMI_ILLEGAL_TO_STORE : DMI_OK;
  }
}

DmiErrorStatus_t CDmiSWComponent::SetupStoreOrDeleteRow(DmiId_t groupId, DmiHandle_t,
                                                        const void* rowObject,
                                                        DmiRowData_t** rowData,
                                                        const DmiGroupInfo_t** groupInfo) const {
  *rowData = nullptr;
  *groupInfo = nullptr;
  int built = DMI_OK;
  // Builds the provider's row record; compId and groupId are set before the group check.
  DmiPtr<DmiRowData_t> row(DmiNewRowData(nullptr, &built));
  if (row == nullptr) return static_cast<DmiErrorStatus_t>(built);
  row->compId = m_componentID;
  row->groupId = groupId;
  const DmiGroupInfo_t* info = FindGroupInfo(groupId);
  // A group the component lacks returns DMI_OK with *rowData null, which callers read as nothing
  // to do; the record is dropped here.
  if (info == nullptr) return DMI_OK;
  bool rowGroup = false;
  DmiErrorStatus_t rc = WithSlot(groupId, [&](auto& slot) -> DmiErrorStatus_t {
    if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>) {
      if constexpr (IsRowList<SlotType<decltype(slot)>>::value) {
        using Row = typename SlotType<decltype(slot)>::RowType;
        rowGroup = true;
        // rowObject is cast to the group's row class, so callers must pass an object of that
        // class; its Store fills the record's values and keys.
        return static_cast<const Row*>(rowObject)->Store(
            row.get(), const_cast<DmiGroupInfo_t*>(info), DefaultIsUnicode(), CurrentIsUnicode());
      }
    }
    return DMI_OK;
  });
  // Single-row groups and unknown ids have no row class, so row writes to them are refused.
  if (!rowGroup) return DMI_ILLEGAL_TO_SET;  // no row class for the group
  *rowData = row.release();
  *groupInfo = info;
  // If the row's Store failed, *rowData is still handed out along with that status; callers take
  // ownership of it and return.
  return rc;
}

namespace {

// The row the provider holds under the keys of rowData, or null.
DmiMultiRowData_t* FetchRow(DmiHandle_t handle, const DmiRowData_t& rowData,
                            const DmiGroupInfo_t& info) {
  DmiErrorStatus_t rc = DMI_OK;
  // Pairs the group's key attributes with the row's key values; the request then asks for the one
  // matching row with DMI_UNIQUE, and any failure yields null.
  DmiAttributeValues_t* keys = invenkit::MakeKeyList(info.keyList, rowData.keyList, &rc);
  if (rc != DMI_OK || keys == nullptr) return nullptr;
  int built = DMI_OK;
  DmiPtr<DmiMultiRowRequest_t> request(DmiNewMultiRowRequest(1, nullptr, &built));
  if (request == nullptr) {
    DmiFreeAttributeValues(keys, nullptr);
    return nullptr;
  }
  request->list[0] = {rowData.compId, rowData.groupId, DMI_UNIQUE, keys, nullptr};
  DmiMultiRowData_t* reply = nullptr;
  if (DmiGetMultiple(handle, request.get(), &reply) != DMI_OK) return nullptr;
  return reply;
}

}  // namespace

DmiErrorStatus_t CDmiSWComponent::StoreRow(DmiId_t groupId, DmiHandle_t handle,
                                           const void* rowObject) {
  // The loaded list mirrors the database, so that the stored row can join
  // it: load it first when it is not loaded.
  DmiErrorStatus_t rc = WithSlot(groupId, [&](auto& slot) -> DmiErrorStatus_t {
    if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>)
      if constexpr (IsRowList<SlotType<decltype(slot)>>::value)
        if (slot == nullptr && FindGroupInfo(groupId) != nullptr) return LoadGroup(groupId, handle);
    return DMI_OK;
  });
  if (rc != DMI_OK) return rc;

  DmiRowData_t* built = nullptr;
  const DmiGroupInfo_t* info = nullptr;
  rc = SetupStoreOrDeleteRow(groupId, handle, rowObject, &built, &info);
  DmiPtr<DmiRowData_t> rowData(built);
  if (rc != DMI_OK) return rc;
  // Null row data means the component lacks the group, so nothing is written.
  if (rowData == nullptr) return DMI_OK;

  // The row with the same keys is replaced. Its values are kept until the
  // new row is in, so that a row the provider refuses does not cost the old.
  DmiReply<DmiMultiRowData_t> previous;
  // previous holds the old row, or null when there is none or it cannot be fetched, for the
  // restore below.
  previous.reset(FetchRow(handle, *rowData, *info));
  rc = DmiDeleteRow(handle, rowData.get());
  // DMI_ROW_NOT_FOUND and DMI_ILLEGAL_KEYS are taken to mean no existing row, so the add goes
  // ahead as an insert.
  if (rc != DMI_OK && rc != DMI_ROW_NOT_FOUND && rc != DMI_ILLEGAL_KEYS) return rc;
  const bool replaced = rc == DMI_OK;
  rc = DmiAddRow(handle, rowData.get());
  if (rc != DMI_OK) {
    // The old row is put back only when one was deleted and exactly one was fetched; the restore's
    // own status is ignored and the add's error is returned.
    if (replaced && previous.get() != nullptr && previous->size == 1)
      DmiAddRow(handle, &previous->list[0]);
    return rc;
  }

  // The list drops the rows with the stored row's keys and takes the row.
  // Keys are compared as the provider matched them, without regard to case,
  // so that the list keeps no row the database no longer holds.
  WithSlot(groupId, [&](auto& slot) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>) {
      if constexpr (IsRowList<SlotType<decltype(slot)>>::value) {
        using List = SlotType<decltype(slot)>;
        using Row = typename List::RowType;
        if (slot == nullptr) slot = std::make_unique<List>();
        // The caller's object itself, not a copy, joins the list.
        const Row* stored = static_cast<const Row*>(rowObject);
        // i advances only past rows that are kept, so after a removal the same index is examined
        // again.
        for (std::size_t i = 0; i < slot->GetCount();) {
          const Row* other = slot->GetAt(i);
          int made = DMI_OK;
          // Every other row is encoded again with its own Store to get comparable keys. The stored
          // object itself is never removed, and a row that fails to encode stays.
          DmiPtr<DmiRowData_t> otherData(other == stored ? nullptr : DmiNewRowData(nullptr, &made));
          if (otherData != nullptr &&
              other->Store(otherData.get(), const_cast<DmiGroupInfo_t*>(info), DefaultIsUnicode(),
                           CurrentIsUnicode()) == DMI_OK &&
              invenkit::SameKeys(otherData->keyList, rowData->keyList))
            slot->RemoveAt(i);
          else
            ++i;
        }
        // The Contains check keeps the object from being listed twice when it was already in the
        // list.
        if (!slot->Contains(stored)) slot->AddTail(const_cast<Row*>(stored));
      }
    }
  });
  return DMI_OK;
}

DmiErrorStatus_t CDmiSWComponent::DeleteRow(DmiId_t groupId, DmiHandle_t handle, void* rowObject) {
  DmiRowData_t* built = nullptr;
  const DmiGroupInfo_t* info = nullptr;
  DmiErrorStatus_t rc = SetupStoreOrDeleteRow(groupId, handle, rowObject, &built, &info);
  DmiPtr<DmiRowData_t> rowData(built);
  if (rc != DMI_OK) return rc;
  if (rowData == nullptr) return DMI_OK;
  // The provider is changed first; the cached list is touched only after a successful delete.
  rc = DmiDeleteRow(handle, rowData.get());
  if (rc != DMI_OK) return rc;
  WithSlot(groupId, [&](auto& slot) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>)
      if constexpr (IsRowList<SlotType<decltype(slot)>>::value)
        if (slot != nullptr)
          slot->Detach(static_cast<typename SlotType<decltype(slot)>::RowType*>(rowObject));
  });
  return DMI_OK;
}

// Returns the slot's object and loads the group through the session on first use. When the slot is
// still empty after that (no session, an unloaded component, a failed load or no rows), an empty
// object is created, so the result is never null.
template <class Slot>
Slot* CDmiSWComponent::Accessor(std::unique_ptr<Slot>& slot, DmiId_t groupId,
                                const CDmiSession* session) {
  if (slot == nullptr && session != nullptr) session->LoadComponentGroup(this, groupId);
  if (slot == nullptr) slot = std::make_unique<Slot>();
  return slot.get();
}

#define INVENKIT_ACCESSOR(name, type, member, group)        \
  type* CDmiSWComponent::name(const CDmiSession* session) { \
    return Accessor(member, group, session);                \
  }
// The numbers are the group ids passed to the session for the on-demand load.
INVENKIT_ACCESSOR(ComponentIDGrp, CDmiSWComponentIDGroup, m_componentIDGroup, 1)
INVENKIT_ACCESSOR(ComponentInfoGrp, CDmiSWComponentInfoGroup, m_componentInfoGroup, 2)
INVENKIT_ACCESSOR(SignatureListGrp, CDmiSWSignatureList, m_signatureList, 3)
INVENKIT_ACCESSOR(LocationListGrp, CDmiSWLocationList, m_locationList, 4)
INVENKIT_ACCESSOR(MaintenanceGrp, CDmiSWMaintenanceGroup, m_maintenanceGroup, 7)
INVENKIT_ACCESSOR(SubcomponentListGrp, CDmiSWSubcomponentList, m_subcomponentList, 9)
INVENKIT_ACCESSOR(CompDependListGrp, CDmiSWCompDependList, m_compDependList, 10)
INVENKIT_ACCESSOR(FileListGrp, CDmiSWFileList, m_fileList, 12)
INVENKIT_ACCESSOR(InstallationListGrp, CDmiSWInstallationList, m_installationList, 13)
INVENKIT_ACCESSOR(InstLogFileListGrp, CDmiSWInstLogFileList, m_instLogFileList, 14)
INVENKIT_ACCESSOR(SupportListGrp, CDmiSWSupportList, m_supportList, 15)
INVENKIT_ACCESSOR(InstallInfoGrp, CDmiSWInstallInfoGroup, m_installInfoGroup, 420)
INVENKIT_ACCESSOR(RegSettingListGrp, CDmiSWRegSettingList, m_regSettingList, 421)
INVENKIT_ACCESSOR(ExtSignatureListGrp, CDmiSWExtSignatureList, m_extSignatureList, 422)
#undef INVENKIT_ACCESSOR
