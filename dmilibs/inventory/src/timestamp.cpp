// MakeDmiTimestamp: the DMI 2.0 date text of the system.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "invenkit/language.h"

// Builds a DMI date of 28 bytes on the heap. Each field is checked against its printed width,
// formatted into a zero-filled buffer and copied into a block the caller owns. The static_assert
// keeps that buffer exactly the type's size.
static_assert(sizeof(DmiTimestamp_t) == 28);

SV_API DmiTimestamp_t* MakeDmiTimestamp(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                                        std::uint32_t hour, std::uint32_t minute,
                                        std::uint32_t second, std::uint32_t microseconds,
                                        std::int32_t utcOffset) {
  // A number wider than its field would shift every later field.
  if (year > 9999 || month > 99 || day > 99 || hour > 99 || minute > 99 || second > 99 ||
      microseconds > 999999 || utcOffset > 999 || utcOffset < -999)
    return nullptr;
  char text[sizeof(DmiTimestamp_t)] = {};
  // For 2001-03-05 08:04:09 with 0 microseconds and offset 0, this gives
  // 20010305080409.000000+000, which is 25 characters; the rest of the 28 bytes stay zero.
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u.%06u%c%03d", year, month, day, hour,
                minute, second, microseconds, utcOffset < 0 ? '-' : '+',
                utcOffset < 0 ? -utcOffset : utcOffset);
  // On allocation failure the result is null.
  auto* stamp = static_cast<DmiTimestamp_t*>(std::malloc(sizeof(DmiTimestamp_t)));
  if (stamp != nullptr) std::memcpy(stamp, text, sizeof(DmiTimestamp_t));
  return stamp;
}
