// The exports of mifcall that invenkit calls: 37 names, bound by name when
// the library is loaded, each with the ordinal of mifcall's export table
// (dmi/ordinals.h). A test checks that these are exactly the Dmi* names the
// built library leaves undefined. X(name) a line.
#pragma once
#include "dmi/ordinals.h"

#define INVENKIT_MIFCALL_BINDINGS(X) \
  X(DmiUnregister)                   \
  X(DmiGetConfig)                    \
  X(DmiSetConfig)                    \
  X(DmiListComponents)               \
  X(DmiListLanguages)                \
  X(DmiListGroups)                   \
  X(DmiListAttributes)               \
  X(DmiAddComponent)                 \
  X(DmiAddLanguage)                  \
  X(DmiDeleteComponent)              \
  X(DmiDeleteLanguage)               \
  X(DmiDeleteGroup)                  \
  X(DmiAddRow)                       \
  X(DmiDeleteRow)                    \
  X(DmiGetMultiple)                  \
  X(DmiSetMultiple)                  \
  X(DmiRemoteRegister)               \
  X(DmiNewTimestamp)                 \
  X(DmiNewString)                    \
  X(DmiFreeString)                   \
  X(DmiNewOctetString)               \
  X(DmiNewRowData)                   \
  X(DmiFreeRowData)                  \
  X(DmiNewAttributeValues)           \
  X(DmiFreeAttributeValues)          \
  X(DmiFreeAttributeList)            \
  X(DmiFreeGroupList)                \
  X(DmiFreeComponentList)            \
  X(DmiNewFileDataList)              \
  X(DmiFreeFileDataList)             \
  X(DmiFreeStringList)               \
  X(DmiNewMultiRowRequest)           \
  X(DmiFreeMultiRowRequest)          \
  X(DmiNewMultiRowData)              \
  X(DmiFreeMultiRowData)             \
  X(DmiNewNodeAddress)               \
  X(DmiFreeNodeAddress)

namespace invenkit {

struct BoundExport {
  const char* name;
  unsigned ordinal;
};

// Every bound name must have an ordinal in mifcall's table: a name that has
// none does not compile.
inline constexpr BoundExport kMifcallBindings[] = {
#define INVENKIT_BOUND_EXPORT(name) {#name, ::dmi::ordinal::k##name},
    INVENKIT_MIFCALL_BINDINGS(INVENKIT_BOUND_EXPORT)
#undef INVENKIT_BOUND_EXPORT
};
static_assert(sizeof(kMifcallBindings) / sizeof(kMifcallBindings[0]) == 37);

}  // namespace invenkit
