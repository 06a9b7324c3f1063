// Export ordinals of mifcall's working calls, for callers that bind them by
// ordinal. Kept in step with dmilibs/provider/mifcall.exports (a test
// compares the two). X(name, ordinal) a line.
#pragma once

// Each entry is X(exported name, ordinal); a user defines X to turn one entry into what it needs
// and passes that macro here. The ordinals are not contiguous (206, 208, 219 and 221 are absent),
// so none can be derived from a neighbour. Each New/Free pair takes an even number and the next
// odd one, for example DmiNewTimestamp 330 and DmiFreeTimestamp 331.
#define DMI_MIFCALL_ORDINALS(X)     \
  X(CliDmiMain, 199)                \
  X(DmiRegister, 200)               \
  X(DmiUnregister, 201)             \
  X(DmiGetVersion, 202)             \
  X(DmiGetConfig, 203)              \
  X(DmiSetConfig, 204)              \
  X(DmiListComponents, 205)         \
  X(DmiListLanguages, 207)          \
  X(DmiListGroups, 209)             \
  X(DmiListAttributes, 210)         \
  X(DmiAddComponent, 211)           \
  X(DmiAddLanguage, 212)            \
  X(DmiAddGroup, 213)               \
  X(DmiDeleteComponent, 214)        \
  X(DmiDeleteLanguage, 215)         \
  X(DmiDeleteGroup, 216)            \
  X(DmiAddRow, 217)                 \
  X(DmiDeleteRow, 218)              \
  X(DmiGetMultiple, 220)            \
  X(DmiSetMultiple, 222)            \
  X(DmiRemoteRegister, 250)         \
  X(DmiSetDefaultNode, 251)         \
  X(DmiSetIndicationCallbacks, 252) \
  X(DmiNewTimestamp, 330)           \
  X(DmiFreeTimestamp, 331)          \
  X(DmiNewString, 332)              \
  X(DmiFreeString, 333)             \
  X(DmiNewOctetString, 334)         \
  X(DmiFreeOctetString, 335)        \
  X(DmiNewGroupInfo, 344)           \
  X(DmiFreeGroupInfo, 345)          \
  X(DmiNewComponentInfo, 346)       \
  X(DmiFreeComponentInfo, 347)      \
  X(DmiNewRowData, 354)             \
  X(DmiFreeRowData, 355)            \
  X(DmiNewAttributeIds, 356)        \
  X(DmiFreeAttributeIds, 357)       \
  X(DmiNewAttributeValues, 358)     \
  X(DmiFreeAttributeValues, 359)    \
  X(DmiNewEnumList, 360)            \
  X(DmiFreeEnumList, 361)           \
  X(DmiNewAttributeList, 362)       \
  X(DmiFreeAttributeList, 363)      \
  X(DmiNewGroupList, 364)           \
  X(DmiFreeGroupList, 365)          \
  X(DmiNewComponentList, 366)       \
  X(DmiFreeComponentList, 367)      \
  X(DmiNewFileDataList, 368)        \
  X(DmiFreeFileDataList, 369)       \
  X(DmiNewStringList, 372)          \
  X(DmiFreeStringList, 373)         \
  X(DmiNewFileTypeList, 374)        \
  X(DmiFreeFileTypeList, 375)       \
  X(DmiNewMultiRowRequest, 376)     \
  X(DmiFreeMultiRowRequest, 377)    \
  X(DmiNewMultiRowData, 378)        \
  X(DmiFreeMultiRowData, 379)       \
  X(DmiNewNodeAddress, 380)         \
  X(DmiFreeNodeAddress, 381)        \
  X(DmiDupComponentInfo, 447)       \
  X(DmiDupNodeAddress, 481)

namespace dmi::ordinal {
// Token pasting builds each constant's name: X(DmiRegister, 200) becomes constexpr unsigned
// kDmiRegister = 200, reached as dmi::ordinal::kDmiRegister.
#define DMI_ORDINAL_CONSTANT(name, ordinal) constexpr unsigned k##name = ordinal;
// Expands the whole list once inside this namespace. Undefining the helper right after frees its
// name, so other code can expand DMI_MIFCALL_ORDINALS again with its own X.
DMI_MIFCALL_ORDINALS(DMI_ORDINAL_CONSTANT)
#undef DMI_ORDINAL_CONSTANT
}  // namespace dmi::ordinal
