#include "boundary.h"

#include <string>

#include "install_log.h"

namespace schemora {

void ReportEscaped(const char* exportName, const char* source, const char* what) noexcept {
  try {
    LogError(source, std::string(exportName) + "===> Unexpected error: " + (what ? what : ""));
  } catch (...) {
    // Nothing more can be said: the answer is the failure code.
  }
}

}  // namespace schemora
