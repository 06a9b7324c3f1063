// mifcall: the local DMI service provider. The DMI 2.0 management interface
// over one component database file ("DMI\DMI.dat" under the setup log
// folder), the MIF installer, and the constructors and destructors of the
// DMI data structures. Export ordinals: dmi/ordinals.h.
//
// Every call returns a DMI status (dmi/status.h); nothing throws. The
// management calls are stdcall, the constructors and destructors cdecl.
#pragma once
#include "dmi/status.h"
#include "dmi/types.h"
#include "sv_export.h"

// ---- Session and configuration ---------------------------------------------

SV_API void WINAPI CliDmiMain(void);
SV_API DmiErrorStatus_t WINAPI DmiRegister(DmiHandle_t* handle);
SV_API DmiErrorStatus_t WINAPI DmiRemoteRegister(DmiHandle_t* handle, DmiNodeAddress_t* node);
SV_API DmiErrorStatus_t WINAPI DmiUnregister(DmiHandle_t handle);
SV_API DmiErrorStatus_t WINAPI DmiGetVersion(DmiHandle_t handle, DmiString_t** level,
                                             DmiString_t** description,
                                             DmiFileTypeList_t** fileTypes);
SV_API DmiErrorStatus_t WINAPI DmiGetConfig(DmiHandle_t handle, DmiString_t** language);
SV_API DmiErrorStatus_t WINAPI DmiSetConfig(DmiHandle_t handle, DmiString_t* language);
SV_API DmiErrorStatus_t WINAPI DmiListLanguages(DmiHandle_t handle, DmiUnsigned_t maxCount,
                                                DmiId_t compId, DmiStringList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiAddLanguage(DmiHandle_t handle, DmiFileDataList_t* fileData,
                                              DmiId_t compId, DmiStringList_t** errors);
SV_API DmiErrorStatus_t WINAPI DmiDeleteLanguage(DmiHandle_t handle, DmiString_t* language,
                                                 DmiId_t compId);
SV_API DmiErrorStatus_t WINAPI DmiSetDefaultNode(DmiNodeAddress_t* node,
                                                 DmiNodeAddress_t** previous);
SV_API DmiErrorStatus_t WINAPI DmiSetIndicationCallbacks(DmiIndicationFuncs_t* newFuncs,
                                                         DmiIndicationFuncs_t* oldFuncs);

// ---- Components, groups and attributes -------------------------------------

SV_API DmiErrorStatus_t WINAPI DmiListComponents(DmiHandle_t handle, DmiRequestMode_t requestMode,
                                                 DmiUnsigned_t maxCount, DmiBoolean_t getPragma,
                                                 DmiBoolean_t getDescription, DmiId_t compId,
                                                 DmiComponentList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiAddComponent(DmiHandle_t handle, DmiFileDataList_t* fileData,
                                               DmiId_t* compId, DmiStringList_t** errors);
SV_API DmiErrorStatus_t WINAPI DmiDeleteComponent(DmiHandle_t handle, DmiId_t compId);
SV_API DmiErrorStatus_t WINAPI DmiListGroups(DmiHandle_t handle, DmiRequestMode_t requestMode,
                                             DmiUnsigned_t maxCount, DmiBoolean_t getPragma,
                                             DmiBoolean_t getDescription, DmiId_t compId,
                                             DmiId_t groupId, DmiGroupList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiListAttributes(DmiHandle_t handle, DmiRequestMode_t requestMode,
                                                 DmiUnsigned_t maxCount, DmiBoolean_t getPragma,
                                                 DmiBoolean_t getDescription, DmiId_t compId,
                                                 DmiId_t groupId, DmiId_t attribId,
                                                 DmiAttributeList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiAddGroup(DmiHandle_t handle, DmiFileDataList_t* fileData,
                                           DmiId_t compId, DmiId_t* groupId,
                                           DmiStringList_t** errors);
SV_API DmiErrorStatus_t WINAPI DmiDeleteGroup(DmiHandle_t handle, DmiId_t compId, DmiId_t groupId);

// ---- Rows and values --------------------------------------------------------

SV_API DmiErrorStatus_t WINAPI DmiGetMultiple(DmiHandle_t handle, DmiMultiRowRequest_t* request,
                                              DmiMultiRowData_t** rowData);
SV_API DmiErrorStatus_t WINAPI DmiSetMultiple(DmiHandle_t handle, DmiSetMode_t setMode,
                                              DmiMultiRowData_t* rowData);
SV_API DmiErrorStatus_t WINAPI DmiAddRow(DmiHandle_t handle, DmiRowData_t* rowData);
SV_API DmiErrorStatus_t WINAPI DmiDeleteRow(DmiHandle_t handle, DmiRowData_t* rowData);

// ---- Constructors, destructors and duplicators -----------------------------
// A constructor answers the new structure (null with *status 516 when memory
// runs out, null with nothing allocated when status is null); the memory
// descriptor is ignored.

SV_API DmiString_t* CDECL_CALL DmiNewString(const char* text, DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeString(DmiString_t* str, DmiMemDsc_t mem);
SV_API DmiOctetString_t* CDECL_CALL DmiNewOctetString(DmiUnsigned_t size, const void* bytes,
                                                      DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeOctetString(DmiOctetString_t* str, DmiMemDsc_t mem);
SV_API DmiTimestamp_t* CDECL_CALL DmiNewTimestamp(DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeTimestamp(DmiTimestamp_t* timestamp, DmiMemDsc_t mem);
SV_API DmiNodeAddress_t* CDECL_CALL DmiNewNodeAddress(const char* address, const char* rpc,
                                                      const char* transport, DmiMemDsc_t mem,
                                                      int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeNodeAddress(DmiNodeAddress_t* node, DmiMemDsc_t mem);
SV_API DmiComponentInfo_t* CDECL_CALL DmiNewComponentInfo(DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeComponentInfo(DmiComponentInfo_t* info);
SV_API DmiGroupInfo_t* CDECL_CALL DmiNewGroupInfo(DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeGroupInfo(DmiGroupInfo_t* info, DmiMemDsc_t mem);
SV_API DmiRowData_t* CDECL_CALL DmiNewRowData(DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeRowData(DmiRowData_t* row, DmiMemDsc_t mem);

SV_API DmiStringList_t* CDECL_CALL DmiNewStringList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                    int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeStringList(DmiStringList_t* list, DmiMemDsc_t mem);
SV_API DmiGroupList_t* CDECL_CALL DmiNewGroupList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                  int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeGroupList(DmiGroupList_t* list, DmiMemDsc_t mem);
SV_API DmiAttributeIds_t* CDECL_CALL DmiNewAttributeIds(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                        int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeIds(DmiAttributeIds_t* list, DmiMemDsc_t mem);
SV_API DmiAttributeValues_t* CDECL_CALL DmiNewAttributeValues(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                              int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeValues(DmiAttributeValues_t* list,
                                                          DmiMemDsc_t mem);
SV_API DmiAttributeList_t* CDECL_CALL DmiNewAttributeList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                          int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeList(DmiAttributeList_t* list, DmiMemDsc_t mem);
SV_API DmiEnumList_t* CDECL_CALL DmiNewEnumList(DmiUnsigned_t count, DmiMemDsc_t mem, int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeEnumList(DmiEnumList_t* list, DmiMemDsc_t mem);
SV_API DmiComponentList_t* CDECL_CALL DmiNewComponentList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                          int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeComponentList(DmiComponentList_t* list, DmiMemDsc_t mem);
SV_API DmiFileDataList_t* CDECL_CALL DmiNewFileDataList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                        int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeFileDataList(DmiFileDataList_t* list, DmiMemDsc_t mem);
SV_API DmiFileTypeList_t* CDECL_CALL DmiNewFileTypeList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                        int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeFileTypeList(DmiFileTypeList_t* list);
SV_API DmiMultiRowRequest_t* CDECL_CALL DmiNewMultiRowRequest(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                              int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeMultiRowRequest(DmiMultiRowRequest_t* list,
                                                          DmiMemDsc_t mem);
SV_API DmiMultiRowData_t* CDECL_CALL DmiNewMultiRowData(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                        int* status);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeMultiRowData(DmiMultiRowData_t* list, DmiMemDsc_t mem);

SV_API DmiErrorStatus_t CDECL_CALL DmiDupComponentInfo(DmiComponentInfo_t** out,
                                                       const DmiComponentInfo_t* in);
SV_API DmiErrorStatus_t CDECL_CALL DmiDupNodeAddress(DmiNodeAddress_t** out,
                                                     const DmiNodeAddress_t* in);

// ---- Not implemented --------------------------------------------------------
// Present for the interface's completeness: each logs "<name> unimplemented"
// to DMI.log and answers null (pointer results) or 514.

SV_API void* CDECL_CALL DmiAlloc(DmiMemDsc_t mem, DmiUnsigned_t size);
SV_API DmiMemDsc_t CDECL_CALL DmiCreateMemDsc(void);
SV_API DmiMemDsc_t CDECL_CALL DmiCreatePoolMemDsc(DmiUnsigned_t blockSize);
SV_API DmiMemDsc_t CDECL_CALL DmiGetClientMemDsc(void);
SV_API DmiMemDsc_t CDECL_CALL DmiGetDefaultMemDsc(void);
SV_API void* CDECL_CALL DmiGetFirstPoolBlock(DmiMemDsc_t mem);
SV_API void* CDECL_CALL DmiGetNextPoolBlock(DmiMemDsc_t mem, void* block);
SV_API DmiMemDsc_t CDECL_CALL DmiGetSysMemDsc(void);
SV_API void* CDECL_CALL DmiPoolAlloc(DmiMemDsc_t mem, DmiUnsigned_t size);
SV_API void* CDECL_CALL DmiSysAlloc(DmiUnsigned_t size);
SV_API DmiAttributeData_t* CDECL_CALL DmiNewAttributeData(DmiMemDsc_t mem, int* status);
SV_API DmiAttributeInfo_t* CDECL_CALL DmiNewAttributeInfo(DmiMemDsc_t mem, int* status);
SV_API DmiClassNameInfo_t* CDECL_CALL DmiNewClassNameInfo(DmiMemDsc_t mem, int* status);
SV_API DmiClassNameList_t* CDECL_CALL DmiNewClassNameList(DmiUnsigned_t count, DmiMemDsc_t mem,
                                                          int* status);
SV_API DmiDataUnion_t* CDECL_CALL DmiNewDataUnion(DmiMemDsc_t mem, int* status);
SV_API DmiEnumInfo_t* CDECL_CALL DmiNewEnumInfo(DmiMemDsc_t mem, int* status);
SV_API DmiFileDataInfo_t* CDECL_CALL DmiNewFileDataInfo(DmiMemDsc_t mem, int* status);
SV_API DmiRowRequest_t* CDECL_CALL DmiNewRowRequest(DmiMemDsc_t mem, int* status);
SV_API DmiString_t* CDECL_CALL DmiNewUnicodeString(const char16_t* text, DmiMemDsc_t mem,
                                                   int* status);

SV_API DmiErrorStatus_t WINAPI DmiComponentAdded(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                 DmiComponentInfo_t* info);
SV_API DmiErrorStatus_t WINAPI DmiComponentDeleted(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                   DmiId_t compId);
SV_API DmiErrorStatus_t WINAPI DmiDeliverEvent(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                               DmiString_t* language, DmiId_t compId,
                                               DmiTimestamp_t* timestamp,
                                               DmiMultiRowData_t* rowData);
SV_API DmiErrorStatus_t WINAPI DmiGroupAdded(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                             DmiId_t compId, DmiGroupInfo_t* info);
SV_API DmiErrorStatus_t WINAPI DmiGroupDeleted(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                               DmiId_t compId, DmiId_t groupId);
SV_API DmiErrorStatus_t WINAPI DmiLanguageAdded(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                DmiId_t compId, DmiString_t* language);
SV_API DmiErrorStatus_t WINAPI DmiLanguageDeleted(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                  DmiId_t compId, DmiString_t* language);
SV_API DmiErrorStatus_t WINAPI DmiSubscriptionNotice(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                     DmiBoolean_t expired, DmiRowData_t* rowData);
SV_API DmiErrorStatus_t CDECL_CALL DmiDestroyMemDsc(DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiDestroyPool(DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiDestroyPoolMemDsc(DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFree(DmiMemDsc_t mem, void* block);
SV_API DmiErrorStatus_t CDECL_CALL DmiPoolFree(DmiMemDsc_t mem, void* block);
SV_API DmiErrorStatus_t CDECL_CALL DmiSysFree(void* block);
SV_API DmiErrorStatus_t CDECL_CALL DmiSetDefaultMemDsc(DmiMemDsc_t mem);
SV_API DmiErrorStatus_t WINAPI DmiGetAttribute(DmiHandle_t handle, DmiId_t compId, DmiId_t groupId,
                                               DmiId_t attribId, DmiAttributeValues_t* keyList,
                                               DmiDataUnion_t** value);
SV_API DmiErrorStatus_t WINAPI DmiSetAttribute(DmiHandle_t handle, DmiId_t compId, DmiId_t groupId,
                                               DmiId_t attribId, DmiAttributeValues_t* keyList,
                                               DmiSetMode_t setMode, DmiDataUnion_t* value);
SV_API DmiErrorStatus_t WINAPI DmiGetSubscriptionAddress(DmiHandle_t handle,
                                                         DmiNodeAddress_t** address);
SV_API DmiErrorStatus_t WINAPI DmiListClassNames(DmiHandle_t handle, DmiUnsigned_t maxCount,
                                                 DmiId_t compId, DmiClassNameList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiListComponentsByClass(
    DmiHandle_t handle, DmiRequestMode_t requestMode, DmiUnsigned_t maxCount,
    DmiBoolean_t getPragma, DmiBoolean_t getDescription, DmiId_t compId, DmiString_t* className,
    DmiAttributeValues_t* keyList, DmiComponentList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiListRpcTypes(DmiStringList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiListTransportTypes(DmiStringList_t** reply);
SV_API DmiErrorStatus_t WINAPI DmiOriginateEvent(DmiId_t compId, DmiString_t* language,
                                                 DmiTimestamp_t* timestamp,
                                                 DmiMultiRowData_t* rowData);
SV_API DmiErrorStatus_t WINAPI DmiRegisterCi(void* registerInfo, DmiHandle_t* handle,
                                             DmiString_t** version);
SV_API DmiErrorStatus_t WINAPI DmiUnregisterCi(DmiHandle_t handle);

// Copy calls: (destination, source, memory descriptor).
#define SV_DMI_COPY_STUB(Name, Type) \
  SV_API DmiErrorStatus_t CDECL_CALL DmiCopy##Name(Type* out, const Type* in, DmiMemDsc_t mem);
// Duplicate calls: (new copy out, source).
#define SV_DMI_DUP_STUB(Name, Type) \
  SV_API DmiErrorStatus_t CDECL_CALL DmiDup##Name(Type** out, const Type* in);
// The structures the copy and duplicate stubs name.
#define SV_DMI_COPYABLE(X)                 \
  X(AttributeData, DmiAttributeData_t)     \
  X(AttributeIds, DmiAttributeIds_t)       \
  X(AttributeInfo, DmiAttributeInfo_t)     \
  X(AttributeList, DmiAttributeList_t)     \
  X(AttributeValues, DmiAttributeValues_t) \
  X(ClassNameInfo, DmiClassNameInfo_t)     \
  X(ClassNameList, DmiClassNameList_t)     \
  X(ComponentList, DmiComponentList_t)     \
  X(DataUnion, DmiDataUnion_t)             \
  X(EnumInfo, DmiEnumInfo_t)               \
  X(EnumList, DmiEnumList_t)               \
  X(FileDataInfo, DmiFileDataInfo_t)       \
  X(FileDataList, DmiFileDataList_t)       \
  X(FileTypeList, DmiFileTypeList_t)       \
  X(GroupInfo, DmiGroupInfo_t)             \
  X(GroupList, DmiGroupList_t)             \
  X(MultiRowData, DmiMultiRowData_t)       \
  X(MultiRowRequest, DmiMultiRowRequest_t) \
  X(OctetString, DmiOctetString_t)         \
  X(RowData, DmiRowData_t)                 \
  X(RowRequest, DmiRowRequest_t)           \
  X(String, DmiString_t)                   \
  X(StringList, DmiStringList_t)           \
  X(Timestamp, DmiTimestamp_t)
SV_DMI_COPYABLE(SV_DMI_COPY_STUB)
SV_DMI_COPYABLE(SV_DMI_DUP_STUB)
// Copies of the two structures whose duplicators do work are stubs too.
SV_DMI_COPY_STUB(ComponentInfo, DmiComponentInfo_t)
SV_DMI_COPY_STUB(NodeAddress, DmiNodeAddress_t)

SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeData(DmiAttributeData_t* data, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeAttributeInfo(DmiAttributeInfo_t* info, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeClassNameInfo(DmiClassNameInfo_t* info, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeClassNameList(DmiClassNameList_t* list, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeDataUnion(DmiDataUnion_t* data, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeEnumInfo(DmiEnumInfo_t* info, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeFileDataInfo(DmiFileDataInfo_t* info, DmiMemDsc_t mem);
SV_API DmiErrorStatus_t CDECL_CALL DmiFreeRowRequest(DmiRowRequest_t* request, DmiMemDsc_t mem);
