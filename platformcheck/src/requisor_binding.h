// The dependency-interface calls of requisor that vettora makes, each with
// the ordinal of requisor's export table it is bound by. A test holds this
// table to requisor.exports and to the DmiDep names the built library leaves
// undefined. X(name, ordinal) a line.
#pragma once

#define VETTORA_REQUISOR_BINDINGS(X) \
  X(DmiDepInitialiseSession, 10)     \
  X(DmiDepLookupComponent, 40)       \
  X(DmiDepInitialiseRequest, 50)     \
  X(DmiDepTerminateSession, 90)      \
  X(DmiDepGetSessionObj, 110)

namespace vettora {

struct BoundExport {
  const char* name;
  unsigned ordinal;
};

inline constexpr BoundExport kRequisorBindings[] = {
#define VETTORA_BOUND_EXPORT(name, ordinal) {#name, ordinal},
    VETTORA_REQUISOR_BINDINGS(VETTORA_BOUND_EXPORT)
#undef VETTORA_BOUND_EXPORT
};

}  // namespace vettora
