// DmiNew... and DmiFree...: every constructor follows one rule (a null status
// builds nothing; any allocation failure frees what was built and answers
// 516 with a null result), and every destructor frees what its structure
// points to, then the structure, and accepts null.
#include "structures.h"

#include <cstring>
#include <type_traits>

#include "dmi/mifcall.h"
#include "heap.h"

namespace mifcall {

namespace {

template <class T>
T* NewZeroed(int* status) {
  if (status == nullptr) return nullptr;
  auto* p = static_cast<T*>(HeapZeroAlloc(sizeof(T)));
  *status = p ? DMI_OK : DMI_OUT_OF_MEMORY;
  return p;
}

// A list header and count zeroed elements (no element array for count 0).
template <class List>
List* NewList(DmiUnsigned_t count, int* status) {
  using Element = std::remove_pointer_t<decltype(List::list)>;
  auto* list = NewZeroed<List>(status);
  if (list == nullptr) return nullptr;
  if (count != 0) {
    list->list = static_cast<Element*>(HeapZeroAllocArray(count, sizeof(Element)));
    if (list->list == nullptr) {
      HeapRelease(list);
      *status = DMI_OUT_OF_MEMORY;
      return nullptr;
    }
  }
  list->size = count;
  return list;
}

// Frees each element with freeElement, then the array and the header.
template <class List, class FreeElement>
DmiErrorStatus_t FreeList(List* list, FreeElement freeElement) {
  if (list == nullptr) return DMI_OK;
  if (list->list != nullptr) {
    for (DmiUnsigned_t i = 0; i < list->size; ++i) {
      DmiErrorStatus_t rc = freeElement(list->list[i]);
      if (rc != DMI_OK) return rc;
    }
    HeapRelease(list->list);
  }
  HeapRelease(list);
  return DMI_OK;
}

template <class Str>
Str* NewCounted(DmiUnsigned_t size, const void* bytes, int* status) {
  auto* s = NewZeroed<Str>(status);
  if (s == nullptr || size == 0) return s;
  s->body = static_cast<char*>(HeapZeroAlloc(size));
  if (s->body == nullptr) {
    HeapRelease(s);
    *status = DMI_OUT_OF_MEMORY;
    return nullptr;
  }
  if (bytes != nullptr) std::memcpy(s->body, bytes, size);
  s->size = size;
  return s;
}

template <class Str>
void FreeCounted(Str* s) {
  if (s == nullptr) return;
  HeapRelease(s->body);
  HeapRelease(s);
}

DmiErrorStatus_t FreeComponentInfoMembers(DmiComponentInfo_t& info) {
  DmiFreeString(info.name, nullptr);
  DmiFreeString(info.pragma, nullptr);
  DmiFreeString(info.description, nullptr);
  return DMI_OK;
}

DmiErrorStatus_t FreeGroupInfoMembers(DmiGroupInfo_t& info) {
  DmiFreeString(info.name, nullptr);
  DmiFreeString(info.pragma, nullptr);
  DmiFreeString(info.className, nullptr);
  DmiFreeString(info.description, nullptr);
  return DmiFreeAttributeIds(info.keyList, nullptr);
}

DmiErrorStatus_t FreeAttributeDataMembers(DmiAttributeData_t& data) {
  switch (data.data.type) {
    case MIF_OCTETSTRING:
      return DmiFreeOctetString(data.data.value.octetstring, nullptr);
    case MIF_DISPLAYSTRING:
      return DmiFreeString(data.data.value.str, nullptr);
    case MIF_DATE:
      return DmiFreeTimestamp(data.data.value.date, nullptr);
    default:
      return DMI_OK;
  }
}

DmiErrorStatus_t FreeAttributeInfoMembers(DmiAttributeInfo_t& info) {
  DmiFreeString(info.name, nullptr);
  DmiFreeString(info.pragma, nullptr);
  DmiFreeString(info.description, nullptr);
  return DmiFreeEnumList(info.enumList, nullptr);
}

DmiErrorStatus_t FreeRowRequestMembers(DmiRowRequest_t& request) {
  DmiFreeAttributeValues(request.keyList, nullptr);
  return DmiFreeAttributeIds(request.ids, nullptr);
}

DmiErrorStatus_t FreeRowDataMembers(DmiRowData_t& row) {
  DmiFreeString(row.className, nullptr);
  DmiFreeAttributeValues(row.keyList, nullptr);
  return DmiFreeAttributeValues(row.values, nullptr);
}

DmiErrorStatus_t NothingToFree(DmiUnsigned_t) { return DMI_OK; }

// A copy of a DMI string of the same size (null stays null).
DmiErrorStatus_t CopyString(const DmiString_t* in, DmiString_t** out) {
  *out = nullptr;
  if (in == nullptr) return DMI_OK;
  int status = DMI_OK;
  DmiUnsigned_t size = in->body ? in->size : 0;
  *out = NewCounted<DmiString_t>(size, in->body, &status);
  if (*out != nullptr && size != 0) (*out)->body[size - 1] = 0;
  return static_cast<DmiErrorStatus_t>(status);
}

}  // namespace

DmiString_t* NewDmiString(std::string_view text, int* status) {
  if (status == nullptr) return nullptr;
  auto* s = NewCounted<DmiString_t>(static_cast<DmiUnsigned_t>(text.size() + 1), nullptr, status);
  if (s != nullptr) std::memcpy(s->body, text.data(), text.size());
  return s;
}

std::string TextOf(const DmiString_t* str) {
  if (str == nullptr || str->body == nullptr) return {};
  return std::string(str->body, strnlen(str->body, str->size));
}

}  // namespace mifcall

using namespace mifcall;

// ---- Strings and plain records ----------------------------------------------

SV_API DmiString_t* CDECL_CALL DmiNewString(const char* text, DmiMemDsc_t, int* status) {
  if (text == nullptr) return NewCounted<DmiString_t>(0, nullptr, status);
  return NewDmiString(text, status);
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeString(DmiString_t* str, DmiMemDsc_t) {
  FreeCounted(str);
  return DMI_OK;
}

SV_API DmiOctetString_t* CDECL_CALL DmiNewOctetString(DmiUnsigned_t size, const void* bytes,
                                                      DmiMemDsc_t, int* status) {
  return NewCounted<DmiOctetString_t>(size, bytes, status);
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeOctetString(DmiOctetString_t* str, DmiMemDsc_t) {
  FreeCounted(str);
  return DMI_OK;
}

SV_API DmiTimestamp_t* CDECL_CALL DmiNewTimestamp(DmiMemDsc_t, int* status) {
  return NewZeroed<DmiTimestamp_t>(status);
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeTimestamp(DmiTimestamp_t* timestamp, DmiMemDsc_t) {
  HeapRelease(timestamp);
  return DMI_OK;
}

SV_API DmiNodeAddress_t* CDECL_CALL DmiNewNodeAddress(const char* address, const char* rpc,
                                                      const char* transport, DmiMemDsc_t,
                                                      int* status) {
  auto* node = NewZeroed<DmiNodeAddress_t>(status);
  if (node == nullptr) return nullptr;
  if ((node->address = DmiNewString(address, nullptr, status)) == nullptr ||
      (node->rpc = DmiNewString(rpc, nullptr, status)) == nullptr ||
      (node->transport = DmiNewString(transport, nullptr, status)) == nullptr) {
    int kept = *status;
    DmiFreeNodeAddress(node, nullptr);
    *status = kept;
    return nullptr;
  }
  return node;
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeNodeAddress(DmiNodeAddress_t* node, DmiMemDsc_t) {
  if (node == nullptr) return DMI_OK;
  DmiFreeString(node->address, nullptr);
  DmiFreeString(node->rpc, nullptr);
  DmiFreeString(node->transport, nullptr);
  HeapRelease(node);
  return DMI_OK;
}

SV_API DmiComponentInfo_t* CDECL_CALL DmiNewComponentInfo(DmiMemDsc_t, int* status) {
  return NewZeroed<DmiComponentInfo_t>(status);
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeComponentInfo(DmiComponentInfo_t* info) {
  if (info == nullptr) return DMI_OK;
  FreeComponentInfoMembers(*info);
  HeapRelease(info);
  return DMI_OK;
}

SV_API DmiGroupInfo_t* CDECL_CALL DmiNewGroupInfo(DmiMemDsc_t, int* status) {
  return NewZeroed<DmiGroupInfo_t>(status);
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeGroupInfo(DmiGroupInfo_t* info, DmiMemDsc_t) {
  if (info == nullptr) return DMI_OK;
  FreeGroupInfoMembers(*info);
  HeapRelease(info);
  return DMI_OK;
}

SV_API DmiRowData_t* CDECL_CALL DmiNewRowData(DmiMemDsc_t, int* status) {
  return NewZeroed<DmiRowData_t>(status);
}

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeRowData(DmiRowData_t* row, DmiMemDsc_t) {
  if (row == nullptr) return DMI_OK;
  FreeRowDataMembers(*row);
  HeapRelease(row);
  return DMI_OK;
}

// ---- Lists ------------------------------------------------------------------

SV_API DmiStringList_t* CDECL_CALL DmiNewStringList(DmiUnsigned_t count, DmiMemDsc_t, int* status) {
  return NewList<DmiStringList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeStringList(DmiStringList_t* list, DmiMemDsc_t) {
  return FreeList(list, [](DmiString_t* s) { return DmiFreeString(s, nullptr); });
}

SV_API DmiGroupList_t* CDECL_CALL DmiNewGroupList(DmiUnsigned_t count, DmiMemDsc_t, int* status) {
  return NewList<DmiGroupList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeGroupList(DmiGroupList_t* list, DmiMemDsc_t) {
  return FreeList(list, FreeGroupInfoMembers);
}

SV_API DmiAttributeIds_t* CDECL_CALL DmiNewAttributeIds(DmiUnsigned_t count, DmiMemDsc_t,
                                                        int* status) {
  return NewList<DmiAttributeIds_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeIds(DmiAttributeIds_t* list, DmiMemDsc_t) {
  return FreeList(list, NothingToFree);
}

SV_API DmiAttributeValues_t* CDECL_CALL DmiNewAttributeValues(DmiUnsigned_t count, DmiMemDsc_t,
                                                              int* status) {
  return NewList<DmiAttributeValues_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeValues(DmiAttributeValues_t* list, DmiMemDsc_t) {
  return FreeList(list, FreeAttributeDataMembers);
}

SV_API DmiAttributeList_t* CDECL_CALL DmiNewAttributeList(DmiUnsigned_t count, DmiMemDsc_t,
                                                          int* status) {
  return NewList<DmiAttributeList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeList(DmiAttributeList_t* list, DmiMemDsc_t) {
  return FreeList(list, FreeAttributeInfoMembers);
}

SV_API DmiEnumList_t* CDECL_CALL DmiNewEnumList(DmiUnsigned_t count, DmiMemDsc_t, int* status) {
  return NewList<DmiEnumList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeEnumList(DmiEnumList_t* list, DmiMemDsc_t) {
  return FreeList(list, [](DmiEnumInfo_t& e) { return DmiFreeString(e.name, nullptr); });
}

SV_API DmiComponentList_t* CDECL_CALL DmiNewComponentList(DmiUnsigned_t count, DmiMemDsc_t,
                                                          int* status) {
  return NewList<DmiComponentList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeComponentList(DmiComponentList_t* list, DmiMemDsc_t) {
  return FreeList(list, FreeComponentInfoMembers);
}

SV_API DmiFileDataList_t* CDECL_CALL DmiNewFileDataList(DmiUnsigned_t count, DmiMemDsc_t,
                                                        int* status) {
  return NewList<DmiFileDataList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeFileDataList(DmiFileDataList_t* list, DmiMemDsc_t) {
  return FreeList(list,
                  [](DmiFileDataInfo_t& f) { return DmiFreeOctetString(f.fileData, nullptr); });
}

SV_API DmiFileTypeList_t* CDECL_CALL DmiNewFileTypeList(DmiUnsigned_t count, DmiMemDsc_t,
                                                        int* status) {
  return NewList<DmiFileTypeList_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeFileTypeList(DmiFileTypeList_t* list) {
  return FreeList(list, NothingToFree);
}

SV_API DmiMultiRowRequest_t* CDECL_CALL DmiNewMultiRowRequest(DmiUnsigned_t count, DmiMemDsc_t,
                                                              int* status) {
  return NewList<DmiMultiRowRequest_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeMultiRowRequest(DmiMultiRowRequest_t* list, DmiMemDsc_t) {
  return FreeList(list, FreeRowRequestMembers);
}

SV_API DmiMultiRowData_t* CDECL_CALL DmiNewMultiRowData(DmiUnsigned_t count, DmiMemDsc_t,
                                                        int* status) {
  return NewList<DmiMultiRowData_t>(count, status);
}
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeMultiRowData(DmiMultiRowData_t* list, DmiMemDsc_t) {
  return FreeList(list, FreeRowDataMembers);
}

// ---- Duplicators --------------------------------------------------------------

SV_API DmiErrorStatus_t CDECL_CALL DmiDupComponentInfo(DmiComponentInfo_t** out,
                                                       const DmiComponentInfo_t* in) {
  if (out == nullptr || in == nullptr) return DMI_BAD_ARGUMENT;
  int status = DMI_OK;
  DmiComponentInfo_t* info = DmiNewComponentInfo(nullptr, &status);
  if (info == nullptr) return static_cast<DmiErrorStatus_t>(status);
  info->id = in->id;
  info->exactLanguage = in->exactLanguage;
  DmiErrorStatus_t rc = CopyString(in->name, &info->name);
  if (rc == DMI_OK) rc = CopyString(in->pragma, &info->pragma);
  if (rc == DMI_OK) rc = CopyString(in->description, &info->description);
  if (rc != DMI_OK) {
    DmiFreeComponentInfo(info);
    return rc;
  }
  *out = info;
  return DMI_OK;
}

SV_API DmiErrorStatus_t CDECL_CALL DmiDupNodeAddress(DmiNodeAddress_t** out,
                                                     const DmiNodeAddress_t* in) {
  if (out == nullptr || in == nullptr) return DMI_BAD_ARGUMENT;
  std::string address = TextOf(in->address), rpc = TextOf(in->rpc),
              transport = TextOf(in->transport);
  int status = DMI_OK;
  DmiNodeAddress_t* node =
      DmiNewNodeAddress(address.c_str(), rpc.c_str(), transport.c_str(), nullptr, &status);
  if (node == nullptr) return static_cast<DmiErrorStatus_t>(status);
  *out = node;
  return DMI_OK;
}
