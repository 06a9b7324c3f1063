// The message rescuvault leaves in the wizard's message buffer after a call
// that failed (UTF-16, cut at its first NUL), for steps 17 to 19.
#pragma once
#include <string>

#include "text_helpers.h"
#include "wizard_state.h"

namespace readystep {

inline std::u16string BackupMessage(const WizardState& state) {
  return BufferToText(state.message.bytes.data(), state.message.size());
}

}  // namespace readystep
