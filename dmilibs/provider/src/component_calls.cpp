// Components, groups and attributes: listing, installing from MIF files and
// deleting, all over the in-memory image of DMI.dat.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "dmi/mifcall.h"
#include "dmi_log.h"
#include "mif_installer.h"
#include "session.h"
#include "structures.h"
#include "win/clock.h"
#include "win/files.h"
#include "win/format.h"
#include "win/last_error.h"
#include "win/text.h"

namespace mifcall {

namespace {

// ---- Reply building ---------------------------------------------------------

bool SetString(DmiString_t** field, std::string_view text) {
  // The status that NewDmiString reports is not used. Success is judged only by a non-null string,
  // so callers report any failure here as DMI_OUT_OF_MEMORY.
  int status = DMI_OK;
  *field = NewDmiString(text, &status);
  return *field != nullptr;
}

bool FillComponentInfo(DmiComponentInfo_t& info, const ComponentRecord& record) {
  info.id = record.id;
  info.exactLanguage = 1;
  // Stops at the first string that cannot be allocated and leaves later fields unset.
  // ListComponents then frees the whole list.
  return SetString(&info.name, record.name) && SetString(&info.pragma, "") &&
         SetString(&info.description, record.description);
}

DmiErrorStatus_t FillGroupInfo(DmiGroupInfo_t& info, const GroupDef& def) {
  info.id = def.id;
  if (!SetString(&info.name, def.name) || !SetString(&info.pragma, "") ||
      !SetString(&info.className, def.className) || !SetString(&info.description, ""))
    return DMI_OUT_OF_MEMORY;
  // A group without keys leaves keyList as the list allocator set it. Key ids are copied in their
  // order in the definition.
  if (def.keys.empty()) return DMI_OK;
  int status = DMI_OK;
  info.keyList = DmiNewAttributeIds(static_cast<DmiUnsigned_t>(def.keys.size()), nullptr, &status);
  if (info.keyList == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (std::size_t i = 0; i < def.keys.size(); ++i) info.keyList->list[i] = def.keys[i];
  return DMI_OK;
}

DmiErrorStatus_t FillAttributeInfo(DmiAttributeInfo_t& info, const AttributeDef& def) {
  info.id = def.id;
  info.storage = def.storage;
  info.access = def.access;
  info.type = def.type;
  info.maxSize = def.maxSize;
  if (!SetString(&info.name, def.name)) return DMI_OUT_OF_MEMORY;
  // Only enumerated attributes get an enumList.
  if (def.enumeration == nullptr) return DMI_OK;
  const auto& values = def.enumeration->values;
  int status = DMI_OK;
  info.enumList = DmiNewEnumList(static_cast<DmiUnsigned_t>(values.size()), nullptr, &status);
  if (info.enumList == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (std::size_t i = 0; i < values.size(); ++i) {
    info.enumList->list[i].value = values[i].value;
    // A failed name stops the copy partway. ListAttributes frees the list, including the names
    // already set.
    if (!SetString(&info.enumList->list[i].name, values[i].name)) return DMI_OUT_OF_MEMORY;
  }
  return DMI_OK;
}

// Picks elements by request mode from `items`, where `position` finds the
// element named by id (-1 when absent): mode 0 that one, 1 from the first, 2
// those after it; at most maxCount (0: no limit). False when nothing is left.
template <class T, class Position>
bool Select(const std::vector<T>& items, DmiRequestMode_t mode, DmiUnsigned_t maxCount,
            Position position, std::vector<T>* out) {
  std::size_t start = 0;
  if (mode != DMI_FIRST) {
    int at = position();
    if (at < 0) return false;
    // For five items with position() at 2: DMI_NEXT yields items 3 and 4, DMI_UNIQUE yields item 2
    // alone, and DMI_NEXT with maxCount 1 yields item 3 only. When the named element is the last
    // one, DMI_NEXT has nothing left, so the call answers false.
    start = static_cast<std::size_t>(at) + (mode == DMI_NEXT ? 1 : 0);
  }
  std::size_t end = mode == DMI_UNIQUE ? start + 1 : items.size();
  for (std::size_t i = start; i < end && i < items.size(); ++i) {
    if (maxCount != 0 && out->size() == maxCount) break;
    out->push_back(items[i]);
  }
  return !out->empty();
}

// ---- Component list ---------------------------------------------------------

DmiErrorStatus_t ListComponents(DmiRequestMode_t mode, DmiUnsigned_t maxCount, DmiId_t compId,
                                DmiComponentList_t** reply) {
  const Database& db = Db();
  std::vector<int> used;  // used entries in table (slot) order
  for (std::uint32_t k = 0; k < kCapacity; ++k)
    if (db.table[k].componentId != 0) used.push_back(static_cast<int>(k));
  // named is a table slot, or -1 for an unknown id or id 0. The position lambda turns that slot
  // into its rank among the used slots, which is what Select walks.
  int named = FindComponent(compId);
  std::vector<int> picked;
  auto position = [&]() -> int {
    for (std::size_t i = 0; i < used.size(); ++i)
      if (used[i] == named) return static_cast<int>(i);
    return -1;
  };
  // For DMI_FIRST, compId is not consulted, so listing starts at the first used slot even when the
  // id is unknown. An empty table still ends in DMI_COMPONENT_NOT_FOUND.
  if (mode != DMI_FIRST && named < 0) return DMI_COMPONENT_NOT_FOUND;
  if (!Select(used, mode, maxCount, position, &picked)) return DMI_COMPONENT_NOT_FOUND;

  int status = DMI_OK;
  DmiComponentList_t* list =
      DmiNewComponentList(static_cast<DmiUnsigned_t>(picked.size()), nullptr, &status);
  if (list == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const ComponentRecord* record = db.components[picked[i]].get();
    // A used table entry with no loaded record discards the whole list, as does a failed string
    // allocation. No partial list is returned.
    if (record == nullptr || !FillComponentInfo(list->list[i], *record)) {
      DmiFreeComponentList(list, nullptr);
      return DMI_LIST_INCONSISTENT;
    }
  }
  *reply = list;
  return DMI_OK;
}

// ---- Installing from file data ----------------------------------------------

// The folder for temporary files, with its trailing backslash.
std::u16string TempFolder() { return u"C:\\Windows\\Temp\\"; }

// Writes MIF text into a new file of its own in the temporary folder, in
// text mode (LF becomes CR LF); its path in *path.
DmiErrorStatus_t WriteTempMif(std::string_view text, std::string* path) {
  std::u16string folder = TempFolder();
  std::optional<std::string> narrow = win::ToNarrow(folder);
  // MakeParentFolders creates only the folders that end before a backslash. Appending a name makes
  // the trailing backslash count, so "C:\Windows\Temp\x" creates "C:\Windows" and then
  // "C:\Windows\Temp".
  if (!narrow || MakeParentFolders(folder + u"x") != 0) {
    LogMessage("Can not read system temp dir");
    return DMI_FILE_ERROR;
  }
  // A name nobody else holds: created exclusively, tried until one is free.
  static unsigned counter = win::GetTickCount();
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 0x10000 && file == nullptr; ++attempt) {
    *path = *narrow + win::FormatA("mif%04X.tmp", ++counter & 0xFFFF);
    file = win::OpenFileA(path->c_str(), "wx");
    // Only a name that is already taken leads to another try. Any other error ends the loop with
    // no file.
    if (file == nullptr && win::GetLastError() != win::ERROR_FILE_EXISTS &&
        win::GetLastError() != win::ERROR_ALREADY_EXISTS)
      break;
  }
  if (file == nullptr) {
    LogMessage("Can not open temporary mif-file");
    return DMI_FILE_ERROR;
  }
  std::string bytes;
  for (char c : text) {
    // A CR goes before each LF, so "a\nb" is written as "a\r\nb".
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even when the write failed. A failure in either step deletes the file.
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    LogMessage(written ? "Can not close temporary mif-file"
                       : "Can not write to temporary mif-file");
    win::DeleteFileA(path->c_str());
    return DMI_FILE_ERROR;
  }
  return DMI_OK;
}

// The NUL-terminated text an octet string holds, read no further than its size.
std::string OctetText(const DmiOctetString_t* data) {
  if (data == nullptr || data->body == nullptr) return {};
  // The text ends at the first NUL inside size bytes, or at size bytes when there is none: body
  // "ab\0cd" with size 5 gives "ab".
  return std::string(data->body, strnlen(data->body, data->size));
}

void AnnounceAdded(DmiComponentInfo_t* info) {
  // The callback is optional. info stays owned by the caller, which frees it after this returns.
  DmiComponentAddedFunc added = Callbacks().componentAdded;
  if (added == nullptr) return;
  int status = DMI_OK;
  DmiNodeAddress_t* sender = NewLocalNode(&status);
  added(kDmiSessionHandle, sender, info);
  DmiFreeNodeAddress(sender, nullptr);  // valid during the call only
}

DmiErrorStatus_t InstallOne(const DmiFileDataInfo_t& entry, DmiId_t* newId) {
  // Only a MIF file name or in-line MIF data is accepted.
  if (entry.fileType != DMI_MIF_FILE_NAME && entry.fileType != DMI_MIF_FILE_DATA) {
    LogFormat(0, "Invalid file type '%d' in DmiAddComponent()", static_cast<int>(entry.fileType));
    return DMI_BAD_ARGUMENT;
  }
  std::string path = OctetText(entry.fileData);  // a path, or the MIF text itself
  bool temporary = entry.fileType == DMI_MIF_FILE_DATA;
  if (temporary) {
    // The text is moved out, so path can receive the temporary file's path.
    std::string text = std::move(path);
    if (DmiErrorStatus_t rc = WriteTempMif(text, &path); rc != DMI_OK) return rc;
  }
  int status = DMI_OK;
  DmiComponentInfo_t* info = DmiNewComponentInfo(nullptr, &status);
  DmiErrorStatus_t rc =
      info ? InstallMif(path, newId, info) : static_cast<DmiErrorStatus_t>(status);
  // The temporary copy is removed whether or not the install succeeded.
  if (temporary) win::DeleteFileA(path.c_str());
  if (rc == DMI_OK) AnnounceAdded(info);
  DmiFreeComponentInfo(info);
  return rc;
}

DmiErrorStatus_t AddComponent(DmiFileDataList_t* files, DmiId_t* compId) {
  // An empty list may come with a null list pointer.
  if (files == nullptr || (files->size != 0 && files->list == nullptr)) return DMI_BAD_ARGUMENT;
  DmiId_t id = 0;
  // Files are installed in order. The first failure is returned, and the files installed before it
  // stay installed. *compId ends as the id of the last file installed, and is left untouched when
  // the list is empty.
  for (DmiUnsigned_t i = 0; i < files->size; ++i) {
    DmiErrorStatus_t rc = InstallOne(files->list[i], &id);
    if (rc != DMI_OK) return rc;
    if (compId != nullptr) *compId = id;
  }
  return DMI_OK;
}

DmiErrorStatus_t DeleteComponent(DmiId_t compId) {
  Database& db = Db();
  int index = FindComponent(compId);
  if (index < 0) return DMI_COMPONENT_NOT_FOUND;
  // A zero id is what sends FlushComponent down the deletion path, and it drops the entry from the
  // table that gets written.
  db.table[index].componentId = 0;
  DmiErrorStatus_t rc = FlushComponent(index);
  if (rc != DMI_OK) {
    db.table[index].componentId = compId;  // not deleted after all
    return rc;
  }
  // The record is released only after the commit succeeds, so a failed deletion leaves the
  // component whole.
  db.components[index].reset();
  if (DmiComponentDeletedFunc deleted = Callbacks().componentDeleted) {
    int status = DMI_OK;
    DmiNodeAddress_t* sender = NewLocalNode(&status);
    deleted(kDmiSessionHandle, sender, compId);
    DmiFreeNodeAddress(sender, nullptr);
  }
  return DMI_OK;
}

// ---- Groups and attributes --------------------------------------------------

ComponentRecord* FindRecord(DmiId_t compId) {
  int index = FindComponent(compId);
  // Also null when a used slot has no loaded record.
  return index < 0 ? nullptr : Db().components[index].get();
}

DmiErrorStatus_t ListGroups(DmiRequestMode_t mode, DmiUnsigned_t maxCount, DmiId_t compId,
                            DmiId_t groupId, DmiGroupList_t** reply) {
  ComponentRecord* record = FindRecord(compId);
  if (record == nullptr) return DMI_COMPONENT_NOT_FOUND;
  std::vector<const GroupDef*> all, picked;
  // Groups are listed in the record's order. groupId is looked up only for DMI_UNIQUE and
  // DMI_NEXT.
  for (const auto& g : record->groups) all.push_back(g.def);
  auto position = [&]() -> int {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i]->id == groupId) return static_cast<int>(i);
    return -1;
  };
  if (!Select(all, mode, maxCount, position, &picked)) return DMI_GROUP_NOT_FOUND;
  int status = DMI_OK;
  DmiGroupList_t* list =
      DmiNewGroupList(static_cast<DmiUnsigned_t>(picked.size()), nullptr, &status);
  if (list == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (std::size_t i = 0; i < picked.size(); ++i)
    if (DmiErrorStatus_t rc = FillGroupInfo(list->list[i], *picked[i]); rc != DMI_OK) {
      DmiFreeGroupList(list, nullptr);
      return rc;
    }
  *reply = list;
  return DMI_OK;
}

DmiErrorStatus_t ListAttributes(DmiRequestMode_t mode, DmiUnsigned_t maxCount, DmiId_t compId,
                                DmiId_t groupId, DmiId_t attribId, DmiAttributeList_t** reply) {
  ComponentRecord* record = FindRecord(compId);
  if (record == nullptr) return DMI_COMPONENT_NOT_FOUND;
  GroupRecord* group = record->FindGroup(groupId);
  if (group == nullptr) return DMI_GROUP_NOT_FOUND;
  std::vector<const AttributeDef*> all, picked;
  for (const auto& a : group->def->attributes) all.push_back(&a);
  // Select treats a negative index as an attribute that is not found.
  auto position = [&] { return AttributeIndex(*group->def, attribId); };
  if (!Select(all, mode, maxCount, position, &picked)) return DMI_ATTRIBUTE_NOT_FOUND;
  int status = DMI_OK;
  DmiAttributeList_t* list =
      DmiNewAttributeList(static_cast<DmiUnsigned_t>(picked.size()), nullptr, &status);
  if (list == nullptr) return static_cast<DmiErrorStatus_t>(status);
  for (std::size_t i = 0; i < picked.size(); ++i)
    if (DmiErrorStatus_t rc = FillAttributeInfo(list->list[i], *picked[i]); rc != DMI_OK) {
      DmiFreeAttributeList(list, nullptr);
      return rc;
    }
  *reply = list;
  return DMI_OK;
}

bool ValidMode(DmiRequestMode_t mode, const char* call) {
  // Relies on the mode order given at Select, where DMI_NEXT is the largest mode.
  if (mode <= DMI_NEXT) return true;
  LogFormat(0, "Invalid request mode %d in %s()", static_cast<int>(mode), call);
  return false;
}

}  // namespace

}  // namespace mifcall

using namespace mifcall;

// The two unnamed booleans are accepted but not used. reply is nulled before the database is
// opened, so any failure after that leaves the caller with null.
SV_API DmiErrorStatus_t WINAPI DmiListComponents(DmiHandle_t handle, DmiRequestMode_t requestMode,
                                                 DmiUnsigned_t maxCount, DmiBoolean_t, DmiBoolean_t,
                                                 DmiId_t compId, DmiComponentList_t** reply) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiListComponents")) return DMI_ILLEGAL_HANDLE;
    if (!ValidMode(requestMode, "DmiListComponents") || reply == nullptr) return DMI_BAD_ARGUMENT;
    *reply = nullptr;
    // The database is loaded on first use. Later calls reuse the image in memory.
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return ListComponents(requestMode, maxCount, compId, reply);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiAddComponent(DmiHandle_t handle, DmiFileDataList_t* fileData,
                                               DmiId_t* compId, DmiStringList_t** errors) {
  return Guarded([&]() -> DmiErrorStatus_t {
    // errors is checked before the handle, and is only ever cleared here. Install problems come
    // back as the status alone.
    if (errors == nullptr) {
      LogMessage("NULL DmiStringList_t pointer passed to DmiAddComponent()");
      return DMI_BAD_ARGUMENT;
    }
    *errors = nullptr;
    if (!ValidHandle(handle, "DmiAddComponent")) return DMI_ILLEGAL_HANDLE;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return AddComponent(fileData, compId);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiDeleteComponent(DmiHandle_t handle, DmiId_t compId) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiDeleteComponent")) return DMI_ILLEGAL_HANDLE;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    // Deleting clears the table entry, commits the table and header to the file, and only then
    // drops the record and notifies the deletion callback.
    return DeleteComponent(compId);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiListGroups(DmiHandle_t handle, DmiRequestMode_t requestMode,
                                             DmiUnsigned_t maxCount, DmiBoolean_t, DmiBoolean_t,
                                             DmiId_t compId, DmiId_t groupId,
                                             DmiGroupList_t** reply) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiListGroups")) return DMI_ILLEGAL_HANDLE;
    if (!ValidMode(requestMode, "DmiListGroups") || reply == nullptr) return DMI_BAD_ARGUMENT;
    *reply = nullptr;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return ListGroups(requestMode, maxCount, compId, groupId, reply);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiListAttributes(DmiHandle_t handle, DmiRequestMode_t requestMode,
                                                 DmiUnsigned_t maxCount, DmiBoolean_t, DmiBoolean_t,
                                                 DmiId_t compId, DmiId_t groupId, DmiId_t attribId,
                                                 DmiAttributeList_t** reply) {
  return Guarded([&]() -> DmiErrorStatus_t {
    if (!ValidHandle(handle, "DmiListAttributes")) return DMI_ILLEGAL_HANDLE;
    if (!ValidMode(requestMode, "DmiListAttributes") || reply == nullptr) return DMI_BAD_ARGUMENT;
    *reply = nullptr;
    if (DmiErrorStatus_t rc = EnsureOpen(); rc != DMI_OK) return rc;
    return ListAttributes(requestMode, maxCount, compId, groupId, attribId, reply);
  });
}

SV_API DmiErrorStatus_t WINAPI DmiAddGroup(DmiHandle_t handle, DmiFileDataList_t*, DmiId_t,
                                           DmiId_t*, DmiStringList_t** errors) {
  // After the handle check, every call is logged and answered with DMI_BAD_ARGUMENT. *errors is
  // cleared first when a pointer is given.
  if (errors != nullptr) *errors = nullptr;
  if (!ValidHandle(handle, "DmiAddGroup")) return DMI_ILLEGAL_HANDLE;
  LogMessage("Unimplemented function DmiAddGroup() was called");
  return DMI_BAD_ARGUMENT;
}

SV_API DmiErrorStatus_t WINAPI DmiDeleteGroup(DmiHandle_t handle, DmiId_t, DmiId_t) {
  // Like DmiAddGroup: after the handle check, it logs the call and answers DMI_BAD_ARGUMENT.
  if (!ValidHandle(handle, "DmiDeleteGroup")) return DMI_ILLEGAL_HANDLE;
  LogMessage("Unimplemented function DmiDeleteGroup() was called");
  return DMI_BAD_ARGUMENT;
}
