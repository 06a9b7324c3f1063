// The first step of every model sequence: the installed software release
// (from the registry) against the minimum of its release line, and the
// service update installed on top of it (from the inventory). Fills the
// software and SU items of the record, sets `preventUpgrade` when either
// fails, and sets the module flag `oldReleaseLine` that the processor and
// RAID steps read later in the same run.
#pragma once
#include <cstdint>
#include <string_view>

#include "vettora/platform_check.h"
#include "win/types.h"

namespace vettora {

// One row of the release line table, chosen by characters of the installed
// version text.
struct ReleaseLine {
  enum class Condition {
    kNone,
    kFourthCharacter5,  // the minor begins with 5
    kEqualsMinimum,     // the version equals the row's minimum
  };
  char16_t secondCharacter;  // the last digit of the major
  Condition condition;
  const char16_t* minimum;          // swVersionRequired
  const char16_t* fallbackVersion;  // the product's component version when the inventory has none
  std::int32_t oldReleaseLine;      // 1 for the releases 1.x and 2.x
  const char16_t* minimumSu;        // compared with the SU part of the installed SU
  const char16_t* suRequired;       // only shown
  bool neverPasses;                 // release line 1: its minimum lies in line 2
};

// The row of an installed version; null for an unknown release line.
const ReleaseLine* ReleaseLineOf(std::u16string_view version);

// Reads HKLM "Software\Orvane\ZELK" "Version" (at most 23 characters) into
// buffer; size goes in as its byte size and comes back as the text's. 0, or
// PRECHECK_SW_VERSION_UNREADABLE (logged).
std::int32_t GetCurrentSWVersion(char16_t* buffer, win::DWORD* size);

// The step: 0, PRECHECK_SW_VERSION_UNREADABLE or PRECHECK_SW_VERSION_UNKNOWN_LINE.
// A failed comparison is no error: it clears the item and blocks the upgrade.
std::int32_t checkSoftwareVersion(PlatformCheckResult& record);

}  // namespace vettora
