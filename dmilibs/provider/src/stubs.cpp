// The parts of the DMI 2.0 interface this provider does not implement. Each
// logs "<name> unimplemented" and answers null or 514; none checks the
// session handle or touches the database.
#include "dmi/mifcall.h"
#include "dmi_log.h"

namespace {

void Unimplemented(const char* name) { mifcall::LogFormat(0, "%s unimplemented", name); }

}  // namespace

#define NULL_STUB(Result, Name, Params)  \
  SV_API Result CDECL_CALL Name Params { \
    Unimplemented(#Name);                \
    return nullptr;                      \
  }
#define STATUS_STUB(Name, Params)                  \
  SV_API DmiErrorStatus_t CDECL_CALL Name Params { \
    Unimplemented(#Name);                          \
    return DMI_BAD_ARGUMENT;                       \
  }

// ---- Answering null -----------------------------------------------------------

NULL_STUB(void*, DmiAlloc, (DmiMemDsc_t, DmiUnsigned_t))
NULL_STUB(DmiMemDsc_t, DmiCreateMemDsc, (void))
NULL_STUB(DmiMemDsc_t, DmiCreatePoolMemDsc, (DmiUnsigned_t))
NULL_STUB(DmiMemDsc_t, DmiGetClientMemDsc, (void))
NULL_STUB(DmiMemDsc_t, DmiGetDefaultMemDsc, (void))
NULL_STUB(void*, DmiGetFirstPoolBlock, (DmiMemDsc_t))
NULL_STUB(void*, DmiGetNextPoolBlock, (DmiMemDsc_t, void*))
NULL_STUB(DmiMemDsc_t, DmiGetSysMemDsc, (void))
NULL_STUB(void*, DmiPoolAlloc, (DmiMemDsc_t, DmiUnsigned_t))
NULL_STUB(void*, DmiSysAlloc, (DmiUnsigned_t))
NULL_STUB(DmiAttributeData_t*, DmiNewAttributeData, (DmiMemDsc_t, int*))
NULL_STUB(DmiAttributeInfo_t*, DmiNewAttributeInfo, (DmiMemDsc_t, int*))
NULL_STUB(DmiClassNameInfo_t*, DmiNewClassNameInfo, (DmiMemDsc_t, int*))
NULL_STUB(DmiClassNameList_t*, DmiNewClassNameList, (DmiUnsigned_t, DmiMemDsc_t, int*))
NULL_STUB(DmiDataUnion_t*, DmiNewDataUnion, (DmiMemDsc_t, int*))
NULL_STUB(DmiEnumInfo_t*, DmiNewEnumInfo, (DmiMemDsc_t, int*))
NULL_STUB(DmiFileDataInfo_t*, DmiNewFileDataInfo, (DmiMemDsc_t, int*))
NULL_STUB(DmiRowRequest_t*, DmiNewRowRequest, (DmiMemDsc_t, int*))
NULL_STUB(DmiString_t*, DmiNewUnicodeString, (const char16_t*, DmiMemDsc_t, int*))

// ---- Answering 514 ------------------------------------------------------------

STATUS_STUB(DmiComponentAdded, (DmiHandle_t, DmiNodeAddress_t*, DmiComponentInfo_t*))
STATUS_STUB(DmiComponentDeleted, (DmiHandle_t, DmiNodeAddress_t*, DmiId_t))
STATUS_STUB(DmiDeliverEvent, (DmiHandle_t, DmiNodeAddress_t*, DmiString_t*, DmiId_t,
                              DmiTimestamp_t*, DmiMultiRowData_t*))
STATUS_STUB(DmiGroupAdded, (DmiHandle_t, DmiNodeAddress_t*, DmiId_t, DmiGroupInfo_t*))
STATUS_STUB(DmiGroupDeleted, (DmiHandle_t, DmiNodeAddress_t*, DmiId_t, DmiId_t))
STATUS_STUB(DmiLanguageAdded, (DmiHandle_t, DmiNodeAddress_t*, DmiId_t, DmiString_t*))
STATUS_STUB(DmiLanguageDeleted, (DmiHandle_t, DmiNodeAddress_t*, DmiId_t, DmiString_t*))
STATUS_STUB(DmiSubscriptionNotice, (DmiHandle_t, DmiNodeAddress_t*, DmiBoolean_t, DmiRowData_t*))
STATUS_STUB(DmiDestroyMemDsc, (DmiMemDsc_t))
STATUS_STUB(DmiDestroyPool, (DmiMemDsc_t))
STATUS_STUB(DmiDestroyPoolMemDsc, (DmiMemDsc_t))
STATUS_STUB(DmiFree, (DmiMemDsc_t, void*))
STATUS_STUB(DmiPoolFree, (DmiMemDsc_t, void*))
STATUS_STUB(DmiSysFree, (void*))
STATUS_STUB(DmiSetDefaultMemDsc, (DmiMemDsc_t))
STATUS_STUB(DmiGetAttribute,
            (DmiHandle_t, DmiId_t, DmiId_t, DmiId_t, DmiAttributeValues_t*, DmiDataUnion_t**))
STATUS_STUB(DmiSetAttribute, (DmiHandle_t, DmiId_t, DmiId_t, DmiId_t, DmiAttributeValues_t*,
                              DmiSetMode_t, DmiDataUnion_t*))
STATUS_STUB(DmiGetSubscriptionAddress, (DmiHandle_t, DmiNodeAddress_t**))
STATUS_STUB(DmiListClassNames, (DmiHandle_t, DmiUnsigned_t, DmiId_t, DmiClassNameList_t**))
STATUS_STUB(DmiListComponentsByClass,
            (DmiHandle_t, DmiRequestMode_t, DmiUnsigned_t, DmiBoolean_t, DmiBoolean_t, DmiId_t,
             DmiString_t*, DmiAttributeValues_t*, DmiComponentList_t**))
STATUS_STUB(DmiListRpcTypes, (DmiStringList_t**))
STATUS_STUB(DmiListTransportTypes, (DmiStringList_t**))
STATUS_STUB(DmiOriginateEvent, (DmiId_t, DmiString_t*, DmiTimestamp_t*, DmiMultiRowData_t*))
STATUS_STUB(DmiRegisterCi, (void*, DmiHandle_t*, DmiString_t**))
STATUS_STUB(DmiUnregisterCi, (DmiHandle_t))

#define COPY_STUB(Name, Type) STATUS_STUB(DmiCopy##Name, (Type*, const Type*, DmiMemDsc_t))
#define DUP_STUB(Name, Type) STATUS_STUB(DmiDup##Name, (Type**, const Type*))
SV_DMI_COPYABLE(COPY_STUB)
SV_DMI_COPYABLE(DUP_STUB)
COPY_STUB(ComponentInfo, DmiComponentInfo_t)
COPY_STUB(NodeAddress, DmiNodeAddress_t)

STATUS_STUB(DmiFreeAttributeData, (DmiAttributeData_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeAttributeInfo, (DmiAttributeInfo_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeClassNameInfo, (DmiClassNameInfo_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeClassNameList, (DmiClassNameList_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeDataUnion, (DmiDataUnion_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeEnumInfo, (DmiEnumInfo_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeFileDataInfo, (DmiFileDataInfo_t*, DmiMemDsc_t))
STATUS_STUB(DmiFreeRowRequest, (DmiRowRequest_t*, DmiMemDsc_t))
