// The tape drives of the machine, a section of hardware.json:
//
//   "tapeDrives": [
//     { "device": "\\\\.\\Tape0",          the drive's device path (required)
//       "description": "DDS-4 DAT drive", text (optional, at most 63 characters)
//       "capacityMB": 20480,              the cartridge's capacity (required)
//       "medium": "tapes/Tape0.tape",     the cartridge's content: a file of the
//                                         machine, relative to its root (required)
//       "loaded": true }                  a cartridge is in the drive (optional, true)
//   ]
//
// A medium path that is absolute or leaves the machine is refused, as is a
// second drive with the same device path (compared without case).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

struct TapeDrive {
  std::u16string device;
  std::u16string description;
  ULONGLONG capacityMB = 0;
  std::string medium;  // relative to the machine root
  bool loaded = true;
};

// The drives of the current machine (read afresh at every call). False with
// the message when the section is malformed; no section is no drive.
bool LoadTapeDrives(std::vector<TapeDrive>* drives, std::string* error);
// The drive of a device path, when the machine has it (a malformed
// description has none).
std::optional<TapeDrive> FindTapeDrive(const std::u16string& device);

}  // namespace win
