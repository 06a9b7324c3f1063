// The DMI 2.0 data structures that cross the management interface between
// the service provider (mifcall) and its callers. Every structure is built by
// the provider's DmiNew... constructors and freed by the DmiFree... twins
// (dmi/constructors.h); a list is {count, pointer to count elements}.
// Layouts are the natural x86-64 ones and are pinned below.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Fixed-width types keep every field the same size on both sides of the interface: all are 32 bits
// except the two 64-bit ones. DmiBoolean_t is a 32-bit integer rather than bool, so it always
// fills a 4-byte field.
typedef std::uint32_t DmiUnsigned_t;
typedef std::int32_t DmiInteger_t;
typedef std::int64_t DmiInteger64_t;
typedef std::uint32_t DmiCounter_t;
typedef std::uint64_t DmiCounter64_t;
typedef std::uint32_t DmiGauge_t;
typedef std::uint32_t DmiBoolean_t;
typedef std::uint32_t DmiId_t;
typedef std::uint32_t DmiHandle_t;
typedef std::uint32_t DmiErrorStatus_t;
typedef std::uint32_t DmiDataType_t;
typedef std::uint32_t DmiAccessMode_t;
typedef std::uint32_t DmiStorageType_t;
typedef std::uint32_t DmiRequestMode_t;
typedef std::uint32_t DmiSetMode_t;
typedef std::uint32_t DmiFileType_t;

// The memory descriptor of the standard; the provider ignores it and always
// uses its process heap.
typedef void* DmiMemDsc_t;

// Data types (the DMI 2.0 numbers).
enum : DmiDataType_t {
  // The value held in DmiDataUnion_t::type; 0, 4, 9 and 10 have no member of their own in that
  // union.
  MIF_DATATYPE_0 = 0,
  MIF_COUNTER = 1,
  MIF_COUNTER64 = 2,
  MIF_GAUGE = 3,
  MIF_DATATYPE_4 = 4,
  MIF_INTEGER = 5,
  MIF_INTEGER64 = 6,
  MIF_OCTETSTRING = 7,
  MIF_DISPLAYSTRING = 8,
  MIF_DATATYPE_9 = 9,
  MIF_DATATYPE_10 = 10,
  MIF_DATE = 11,
};

// The values held in DmiAttributeInfo_t::access.
enum : DmiAccessMode_t {
  MIF_UNKNOWN_ACCESS = 0,
  MIF_READ_ONLY = 1,
  MIF_READ_WRITE = 2,
  MIF_WRITE_ONLY = 3,
  MIF_UNSUPPORTED = 4,
};

// The values held in DmiAttributeInfo_t::storage.
enum : DmiStorageType_t {
  MIF_COMMON = 0,
  MIF_SPECIFIC = 1,
};

enum : DmiRequestMode_t {
  DMI_UNIQUE = 0,
  DMI_FIRST = 1,
  DMI_NEXT = 2,
};

enum : DmiSetMode_t {
  DMI_SET = 0,
  DMI_RESERVE = 1,
  DMI_RELEASE = 2,
};

// Held in DmiFileDataInfo_t::fileType, where it says how that entry's fileData octet string is to
// be read.
enum : DmiFileType_t {
  DMI_FILETYPE_0 = 0,
  DMI_FILETYPE_1 = 1,
  DMI_MIF_FILE_NAME = 2,  // the octet string holds a MIF file's 8-bit path
  DMI_MIF_FILE_DATA = 3,  // the octet string holds the MIF text itself
};

// size is the text's length plus one (0 for no text, then body is null).
struct DmiString_t {
  // For the text "abc", size is 4 and body points at four bytes, the last of them a NUL.
  DmiUnsigned_t size;
  char* body;
};

// Same 16-byte layout as DmiString_t, with the 4-byte size first and body at byte 8.
struct DmiOctetString_t {
  DmiUnsigned_t size;
  char* body;
};

// "yyyymmddHHMMSS.uuuuuu+ooo" and three NUL bytes.
struct DmiTimestamp_t {
  // The fields are char arrays with no terminator of their own, so they lie end to end. Since
  // 4+2+2+2+2+2 = 14, dot sits at byte 14, microSeconds at 15 to 20, plusOrMinus at 21, utcOffset
  // at 22 to 24 and padding at 25 to 27, 28 bytes in all.
  char year[4];
  char month[2];
  char day[2];
  char hour[2];
  char minutes[2];
  char seconds[2];
  char dot;
  char microSeconds[6];
  char plusOrMinus;
  char utcOffset[3];
  char padding[3];
};

// Each member points to its own DmiString_t; the three pointers sit at bytes 0, 8 and 16.
struct DmiNodeAddress_t {
  DmiString_t* address;
  DmiString_t* rpc;
  DmiString_t* transport;
};

struct DmiAttributeIds_t {
  DmiUnsigned_t size;
  DmiId_t* list;
};

// The 4-byte value follows the 8-byte name pointer, so the struct is padded out to 16 bytes.
struct DmiEnumInfo_t {
  DmiString_t* name;
  DmiInteger_t value;
};

struct DmiEnumList_t {
  DmiUnsigned_t size;
  DmiEnumInfo_t* list;
};

// The 4-byte id is padded to 8 before name, and the 4-byte exactLanguage at byte 32 is padded to 8
// again, giving 40 bytes.
struct DmiComponentInfo_t {
  DmiId_t id;
  DmiString_t* name;
  DmiString_t* pragma;
  DmiString_t* description;
  DmiBoolean_t exactLanguage;
};

// keyList is a list of attribute ids and the last of six 8-byte slots, so the struct is 48 bytes.
struct DmiGroupInfo_t {
  DmiId_t id;
  DmiString_t* name;
  DmiString_t* pragma;
  DmiString_t* className;
  DmiString_t* description;
  DmiAttributeIds_t* keyList;
};

// storage, access, type and maxSize are four 32-bit fields packed into bytes 32 to 47 with no
// padding, so enumList lands at 48 and the struct ends at 56.
struct DmiAttributeInfo_t {
  DmiId_t id;
  DmiString_t* name;
  DmiString_t* pragma;
  DmiString_t* description;
  DmiStorageType_t storage;
  DmiAccessMode_t access;
  DmiDataType_t type;
  DmiUnsigned_t maxSize;
  DmiEnumList_t* enumList;
};

// The 8-byte members of value (counter64, integer64 and the pointers) align the union to 8. The
// 4-byte type is therefore padded, value starts at byte 8, and the struct is 16 bytes.
struct DmiDataUnion_t {
  DmiDataType_t type;
  union {
    DmiCounter_t counter;
    DmiCounter64_t counter64;
    DmiGauge_t gauge;
    DmiInteger_t integer;
    DmiInteger64_t integer64;
    DmiOctetString_t* octetstring;
    DmiString_t* str;
    DmiTimestamp_t* date;
  } value;
};

// The union's 8-byte alignment pads id out to 8 bytes, so each entry of a list of these is 24
// bytes; the third entry's data starts at byte 56.
struct DmiAttributeData_t {
  DmiId_t id;
  DmiDataUnion_t data;
};

struct DmiAttributeValues_t {
  DmiUnsigned_t size;
  DmiAttributeData_t* list;
};

struct DmiFileDataInfo_t {
  DmiFileType_t fileType;
  DmiOctetString_t* fileData;
};

// compId, groupId and requestMode take bytes 0 to 11. Padding to 16 aligns the keyList pointer,
// and ids follows at 24.
struct DmiRowRequest_t {
  DmiId_t compId;
  DmiId_t groupId;
  DmiRequestMode_t requestMode;
  DmiAttributeValues_t* keyList;
  DmiAttributeIds_t* ids;
};

// className at byte 8 follows the two 4-byte ids with no padding. keyList and values are separate
// DmiAttributeValues_t lists.
struct DmiRowData_t {
  DmiId_t compId;
  DmiId_t groupId;
  DmiString_t* className;
  DmiAttributeValues_t* keyList;
  DmiAttributeValues_t* values;
};

struct DmiClassNameInfo_t {
  DmiId_t id;
  DmiString_t* className;
};

// String lists hold pointers; every other list holds its elements inline.
struct DmiStringList_t {
  DmiUnsigned_t size;
  // An array of size pointers, each to a separate DmiString_t, rather than an array of
  // DmiString_t.
  DmiString_t** list;
};

struct DmiGroupList_t {
  DmiUnsigned_t size;
  DmiGroupInfo_t* list;
};

struct DmiAttributeList_t {
  DmiUnsigned_t size;
  DmiAttributeInfo_t* list;
};

struct DmiComponentList_t {
  DmiUnsigned_t size;
  // list holds size DmiComponentInfo_t structs end to end, 40 bytes apart.
  DmiComponentInfo_t* list;
};

struct DmiFileDataList_t {
  DmiUnsigned_t size;
  DmiFileDataInfo_t* list;
};

struct DmiFileTypeList_t {
  DmiUnsigned_t size;
  DmiFileType_t* list;
};

struct DmiClassNameList_t {
  DmiUnsigned_t size;
  DmiClassNameInfo_t* list;
};

struct DmiMultiRowRequest_t {
  DmiUnsigned_t size;
  DmiRowRequest_t* list;
};

struct DmiMultiRowData_t {
  DmiUnsigned_t size;
  DmiRowData_t* list;
};

// Indications. Only componentAdded and componentDeleted are ever called by
// this provider; the sender node address and the component information are
// valid during the call only.
typedef DmiBoolean_t (*DmiDeliverEventFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                            DmiString_t* language, DmiId_t compId,
                                            DmiTimestamp_t* timestamp, DmiMultiRowData_t* rowData);
// Each callback takes the session handle and the sender's address first, then the data of its own
// event. Its DmiBoolean_t result is a 32-bit integer.
typedef DmiBoolean_t (*DmiComponentAddedFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                              DmiComponentInfo_t* info);
typedef DmiBoolean_t (*DmiComponentDeletedFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                DmiId_t compId);
typedef DmiBoolean_t (*DmiLanguageAddedFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                             DmiId_t compId, DmiString_t* language);
typedef DmiBoolean_t (*DmiLanguageDeletedFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                               DmiId_t compId, DmiString_t* language);
typedef DmiBoolean_t (*DmiGroupAddedFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                          DmiId_t compId, DmiGroupInfo_t* info);
typedef DmiBoolean_t (*DmiGroupDeletedFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                            DmiId_t compId, DmiId_t groupId);
typedef DmiBoolean_t (*DmiSubscriptionNoticeFunc)(DmiHandle_t handle, DmiNodeAddress_t* sender,
                                                  DmiBoolean_t expired, DmiRowData_t* rowData);

// The order of these members is part of the interface. Each is an 8-byte pointer, so member n
// (counting from 0) sits at byte 8n, and subscriptionNotice, the eighth, sits at 56.
struct DmiIndicationFuncs_t {
  DmiDeliverEventFunc deliverEvent;
  DmiComponentAddedFunc componentAdded;
  DmiComponentDeletedFunc componentDeleted;
  DmiLanguageAddedFunc languageAdded;
  DmiLanguageDeletedFunc languageDeleted;
  DmiGroupAddedFunc groupAdded;
  DmiGroupDeletedFunc groupDeleted;
  DmiSubscriptionNoticeFunc subscriptionNotice;
};

}  // extern "C"

// Layouts that cross the interface.
static_assert(sizeof(DmiString_t) == 16 && offsetof(DmiString_t, body) == 8);
// Any change to a field's size or order in these structs fails the build here, before the far side
// of the interface reads a wrong layout.
static_assert(sizeof(DmiOctetString_t) == 16 && offsetof(DmiOctetString_t, body) == 8);
// 28 bytes is 25 bytes of fields plus 3 of padding; no alignment padding is added because every
// member is char.
static_assert(sizeof(DmiTimestamp_t) == 28);
static_assert(offsetof(DmiTimestamp_t, dot) == 14 && offsetof(DmiTimestamp_t, microSeconds) == 15);
static_assert(offsetof(DmiTimestamp_t, plusOrMinus) == 21 &&
              offsetof(DmiTimestamp_t, utcOffset) == 22 && offsetof(DmiTimestamp_t, padding) == 25);
static_assert(sizeof(DmiNodeAddress_t) == 24 && offsetof(DmiNodeAddress_t, rpc) == 8 &&
              offsetof(DmiNodeAddress_t, transport) == 16);
static_assert(sizeof(DmiAttributeIds_t) == 16 && offsetof(DmiAttributeIds_t, list) == 8);
static_assert(sizeof(DmiEnumInfo_t) == 16 && offsetof(DmiEnumInfo_t, value) == 8);
static_assert(sizeof(DmiEnumList_t) == 16 && offsetof(DmiEnumList_t, list) == 8);
static_assert(sizeof(DmiComponentInfo_t) == 40);
static_assert(offsetof(DmiComponentInfo_t, name) == 8 &&
              offsetof(DmiComponentInfo_t, pragma) == 16 &&
              offsetof(DmiComponentInfo_t, description) == 24 &&
              offsetof(DmiComponentInfo_t, exactLanguage) == 32);
static_assert(sizeof(DmiGroupInfo_t) == 48);
static_assert(offsetof(DmiGroupInfo_t, name) == 8 && offsetof(DmiGroupInfo_t, pragma) == 16 &&
              offsetof(DmiGroupInfo_t, className) == 24 &&
              offsetof(DmiGroupInfo_t, description) == 32 &&
              offsetof(DmiGroupInfo_t, keyList) == 40);
static_assert(sizeof(DmiAttributeInfo_t) == 56);
static_assert(offsetof(DmiAttributeInfo_t, name) == 8 &&
              offsetof(DmiAttributeInfo_t, pragma) == 16 &&
              offsetof(DmiAttributeInfo_t, description) == 24 &&
              offsetof(DmiAttributeInfo_t, storage) == 32 &&
              offsetof(DmiAttributeInfo_t, access) == 36 &&
              offsetof(DmiAttributeInfo_t, type) == 40 &&
              offsetof(DmiAttributeInfo_t, maxSize) == 44 &&
              offsetof(DmiAttributeInfo_t, enumList) == 48);
static_assert(sizeof(DmiDataUnion_t) == 16 && offsetof(DmiDataUnion_t, value) == 8);
// The data type at byte 8 and the value at byte 16, as the interface fixes.
static_assert(sizeof(DmiAttributeData_t) == 24 && offsetof(DmiAttributeData_t, data) == 8 &&
              offsetof(DmiAttributeData_t, data.value) == 16);
static_assert(sizeof(DmiAttributeValues_t) == 16 && offsetof(DmiAttributeValues_t, list) == 8);
static_assert(sizeof(DmiFileDataInfo_t) == 16 && offsetof(DmiFileDataInfo_t, fileData) == 8);
static_assert(sizeof(DmiRowRequest_t) == 32);
static_assert(offsetof(DmiRowRequest_t, groupId) == 4 &&
              offsetof(DmiRowRequest_t, requestMode) == 8 &&
              offsetof(DmiRowRequest_t, keyList) == 16 && offsetof(DmiRowRequest_t, ids) == 24);
static_assert(sizeof(DmiRowData_t) == 32);
static_assert(offsetof(DmiRowData_t, groupId) == 4 && offsetof(DmiRowData_t, className) == 8 &&
              offsetof(DmiRowData_t, keyList) == 16 && offsetof(DmiRowData_t, values) == 24);
static_assert(sizeof(DmiClassNameInfo_t) == 16 && offsetof(DmiClassNameInfo_t, className) == 8);
static_assert(sizeof(DmiStringList_t) == 16 && offsetof(DmiStringList_t, list) == 8);
// Every {count, pointer} list is 16 bytes: the 4-byte size, 4 bytes of padding, then the 8-byte
// pointer.
static_assert(sizeof(DmiGroupList_t) == 16 && sizeof(DmiAttributeList_t) == 16 &&
              sizeof(DmiComponentList_t) == 16 && sizeof(DmiFileDataList_t) == 16 &&
              sizeof(DmiFileTypeList_t) == 16 && sizeof(DmiClassNameList_t) == 16 &&
              sizeof(DmiMultiRowRequest_t) == 16 && sizeof(DmiMultiRowData_t) == 16);
// 64 bytes is eight 8-byte pointers with no padding.
static_assert(sizeof(DmiIndicationFuncs_t) == 64 &&
              offsetof(DmiIndicationFuncs_t, componentAdded) == 8 &&
              offsetof(DmiIndicationFuncs_t, componentDeleted) == 16 &&
              offsetof(DmiIndicationFuncs_t, subscriptionNotice) == 56);
