// The machine's hardware description, $SV_MACHINE/hardware.json.
//
// One JSON object of named sections. Sections nobody knows are ignored, so
// a later stand-in adds its own section (parsed in its own source file over
// the internal helpers of src/hardware_json.h) without touching these. A
// known section whose fields are malformed refuses the whole description;
// the error names the field by its path, e.g.
//   hardware.json: drives."D:\".freeBytes: expected an unsigned integer
// A machine without the file has an empty description (every section absent).
//
//   {
//     "platform": {                  the hardware layer's platform record
//       "family": 1,                 1 and 2 are the two platform families
//       "type": 2618,                model number
//       "cacheOption": 0,            the engine cache option (optional, 0)
//       "description": "..."         text (optional, at most 63 characters)
//     },
//     "volumes": [                   the hardware layer's volume table (KORD)
//       { "number": 100, "label": "...", "sizeMB": 0 }  label, sizeMB optional
//     ],                             at most 15 entries
//     "drives": {                    the drive letters, by root
//       "D:\\": {
//         "type": "fixed",           optional, "fixed": "removable", "fixed",
//                                    "remote", "cdrom", "ramdisk" (drives.h)
//         "disks": [0],              optional: the physical disks the drive's
//                                    volume lies on, in extent order
//         "freeBytes": 4096000000,   free bytes (required for a fixed drive)
//         "totalBytes": 8192000000,  size in bytes (required for a fixed drive,
//                                    >= freeBytes; absent: no medium, the
//                                    drive is not ready)
//         "bytesPerSector": 512,     optional, 512 (power of two, 512..65536)
//         "sectorsPerCluster": 8,    optional, 8 (power of two, 1..256)
//         "error": 21,               optional: every query of the drive's
//                                    space fails with this Windows error code
//         "volume": "{...}"          optional: the volume's GUID in braces, as
//       }                            its name "\\?\Volume{...}\" holds it
//     },                             (absent: one made from the letter; the
//                                    mount points write it, volumes.h)
//     "unmountedDrives": [           volumes that have lost their letter, as
//       { "volume": "{...}", ... }   the drives entries with their "volume"
//     ],                             (written by DeleteVolumeMountPoint)
//     "dosDevices": {                DOS device names besides the drive letters
//       "COM1": ["\\Device\\Serial0"]   name -> its target paths, first first
//     },
//     "boards": [                    telephony boards the hardware layer lists
//       { "pci": true, "slot": 11, "description": "TBX16-4", "family": 1 }
//     ],                             description at most 31 characters
//     "tapeDrives": [ ... ],         tape drives and their cartridges (tape_drives.h)
//     "hal": {                       failures the hardware layer must show
//       "acquireFails": false,       VUzor_cfgAcquireInterface answers 0
//       "results": {                 entry name -> nonzero answer
//         "VUzor_cfgPlatformGetInfo": 5
//       }
//     },
//     "raid": {                      RAID adapters the RAID library finds
//       "adapters": [                in adapter order, at most 255
//         { "card": 1304,            card id (1171, 1304, 1312 RAID; 13365 SCSI)
//           "firmware": "1L37",      optional, at most 121 characters
//           "driver": "6.45.2.32" }  optional, at most 79 characters
//       ]                            (texts of the ANSI code page; a text that
//     }                              fills its reply has no NUL there)
//   }
//
// Integers are JSON numbers without fraction or sign where "unsigned" is
// said; a string where a number belongs, an unknown entry name in
// hal.results, a drive key that is not a drive root ("X:" or "X:\"), are all
// refused with their path. Unknown fields inside a known section are
// refused too (a misspelt field must not silently fall back to a default).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

struct HardwarePlatform {
  DWORD family = 0;
  DWORD type = 0;
  DWORD cacheOption = 0;
  std::u16string description;
};

struct HardwareVolume {
  WORD number = 0;
  std::u16string label;
  DWORD sizeMB = 0;
};

// Drive types as GetDriveType answers them.
enum : DWORD {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

struct HardwareDrive {
  DWORD type = DRIVE_FIXED;
  std::vector<DWORD> disks;  // physical disk numbers of the volume's extents
  bool hasMedium = true;     // false: "totalBytes" absent, the drive is not ready
  ULONGLONG freeBytes = 0;
  ULONGLONG totalBytes = 0;
  DWORD bytesPerSector = 512;
  DWORD sectorsPerCluster = 8;
  DWORD error = 0;  // nonzero: queries of this drive fail with it
  std::u16string volume;  // "{GUID}", empty: made from the drive's letter
};

struct HardwareBoard {
  bool pci = false;
  WORD slot = 0;
  std::u16string description;
  DWORD family = 0;
};

struct HardwareRaidAdapter {
  DWORD card = 0;
  std::u16string firmware;
  std::u16string driver;
};

struct HardwareLayerFaults {
  bool acquireFails = false;
  std::map<std::string, LONG> results;  // entry name -> answer
};

struct HardwareDescription {
  std::optional<HardwarePlatform> platform;
  std::optional<std::vector<HardwareVolume>> volumes;
  std::map<char, HardwareDrive> drives;  // by upper-case drive letter
  std::vector<HardwareBoard> boards;
  HardwareLayerFaults hal;
  std::vector<HardwareRaidAdapter> raidAdapters;  // none: a server without RAID
  // By name as written (looked up without regard to case); the drive
  // letters are DOS devices too (drives.h) and are not repeated here.
  std::map<std::u16string, std::vector<std::u16string>> dosDevices;
  std::vector<HardwareDrive> unmountedDrives;  // each with its volume
};

// Reads and checks the description of the current machine (read afresh at
// every call, so a test may rewrite it). False with the message in *error
// when the file is malformed.
bool LoadHardwareDescription(HardwareDescription* out, std::string* error);
// Checks a description text the same way (for tools and tests).
bool ParseHardwareDescription(const std::string& jsonText, HardwareDescription* out,
                              std::string* error);

// The entry names hal.results accepts.
const std::vector<std::string>& HardwareLayerEntries();

}  // namespace win
