// The RAID adapter vendor's management library (Megalib): the two entries the
// system imports, by ordinal 1 and 2 (megalib.exports), and the two commands
// it sends. The stand-in answers from the "raid" section of the machine's
// hardware.json (win/hardware.h), read afresh at every call.
//
// Replies are fixed layouts of `replySize` bytes; nothing is written beyond
// them. An 8-bit text of a reply ends at its NUL, or at the end of the reply
// when it fills its room (so a reader must bound it by the reply size).
//
// Fault hooks (win/fault.h): kMegaLibFaultAdapterInfo and
// kMegaLibFaultDriverVersion make that command answer the fault's code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sv_export.h"

enum MegaLibCommandCode : std::int32_t {
  MEGALIB_GET_EXTENDED_ADAPTER_INFO = 104,
  MEGALIB_GET_DRIVER_VERSION_STRING = 121,
};

// Reply sizes the system passes.
inline constexpr std::int32_t MEGALIB_ADAPTER_INFO_SIZE = 125;
inline constexpr std::int32_t MEGALIB_DRIVER_VERSION_SIZE = 79;

// GET_EXTENDED_ADAPTER_INFO: the card id, then the firmware text from byte 4
// to the end of the reply.
inline constexpr std::size_t MEGALIB_CARD_ID_AT = 0;
inline constexpr std::size_t MEGALIB_FIRMWARE_AT = 4;
// GET_DRIVER_VERSION_STRING: the driver text from byte 0.
inline constexpr std::size_t MEGALIB_DRIVER_AT = 0;

// Answers of MegaLibCommand besides 0.
enum : std::int32_t {
  MEGALIB_E_DESCRIPTION = 1,  // the hardware description is malformed
  MEGALIB_E_NO_ADAPTER = 2,   // no adapter of that index
  MEGALIB_E_BAD_COMMAND = 3,  // a command the library does not know
  MEGALIB_E_BAD_REPLY = 4,    // no reply buffer, or too small for the layout
};

inline constexpr char kMegaLibFaultAdapterInfo[] = "MegaLibCommand(GET_EXTENDED_ADAPTER_INFO)";
inline constexpr char kMegaLibFaultDriverVersion[] = "MegaLibCommand(GET_DRIVER_VERSION_STRING)";

// Ordinal 1. Runs `command` on adapter `adapter` (0 based); the two zero
// arguments are unused. 0 on success with the reply filled.
SV_API std::int32_t MegaLibCommand(std::int32_t command, std::int32_t adapter, std::int32_t zero1,
                                   std::int32_t zero2, std::int32_t replySize, void* reply);
// Ordinal 2. The low 8 bits are the number of adapters (0 when the
// description is missing or malformed).
SV_API std::int32_t MegaLibAdapterCount();
