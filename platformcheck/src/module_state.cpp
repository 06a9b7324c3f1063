/*
 * Holds the library's single ModuleState, built on first use and shared by every check.
 */
#include "module_state.h"

namespace vettora {

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace vettora
