#include "boundary.h"

#include <string>

#include "install_log.h"

namespace schemora {

void ReportEscaped(const char* exportName, const char* source, const char* what, MessageBuffer* message) noexcept {
  try {
    std::string line = std::string(exportName) + "===> Unexpected error: " + (what ? what : "");
    if (message) message->Write(line);
    LogError(source, line);
  } catch (...) {
    // Nothing more can be said: the answer is the failure code.
  }
}

}  // namespace schemora
