// The dependency engine's result codes. Its functions answer 0 for success,
// the DMI status codes of the provider and the inventory passed on
// (dmi/status.h; 514 bad outcome value, 515 session not open, 516 out of
// memory, 525 file or folder error among them), or one of these, which are
// also the resolution errors a component records. 0x4202 to 0x4206 and
// 0x420C to 0x42FD are unused.
#pragma once
#include <cstdint>

enum SWCompError_t : std::uint32_t {
  SW_ERROR_NONE = 0x4200,                 // no error (a component's initial error status)
  SW_ERROR_NO_DEPENDEES = 0x4201,         // a requirement has no possible dependee
  SW_ERROR_STATE_CONTRADICTION = 0x4207,  // a requested or implied state the component cannot take
  SW_ERROR_AMBIGUOUS = 0x4208,            // a requirement stayed ambiguous
  SW_ERROR_UNBREAKABLE_LOOP = 0x4209,     // an ordering cycle cannot be broken
  SW_ERROR_SUITE_MISSING = 0x420A,        // a suite member is marked but its suite is not loaded
  SW_ERROR_UPGRADE_PARTNER = 0x420B,      // the partner of an upgrade is missing or inconsistent
  SW_ERROR_INTERNAL = 0x42FE,             // internal inconsistency
  SW_ERROR_EXCEPTION = 0x42FF,            // an exception was caught at the interface
};
