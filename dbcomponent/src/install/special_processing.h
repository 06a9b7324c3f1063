// SpecialProcessing: the install's custom actions (stage 19), run inside the
// caller's transaction on InstallConnection logged in as the schema owner:
// the size of D:, the memory and the release being installed into the
// service record, the serial ports as hardware resources (INSTALL and
// REINSTALL), and the system record of the fixed drives and languages.
// Answers 0 or its failure code (the caller rolls back).
#pragma once
#include "install_stage.h"

namespace schemora {

int SpecialProcessing(ComponentRequest request);

}  // namespace schemora
