// The product's event reporting library (VXFLT): the two calls the system
// makes. The stand-in records every reported event as one line of the
// machine file run/events.log (see vxflt_record.h) and answers 0; the fault
// hook operation "VXflt_ReportEvent" makes a report fail with its code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sv_export.h"

// Parameter record of an event: defaults from VXflt_DfltParm, then the
// caller sets a number and a UTF-16 text.
struct VXfltParm {
  std::uint32_t header[4];  // defaults: the record's size, then zeros
  std::int32_t number;      // e.g. the reporting call site's line
  std::uint32_t reserved;
  const char16_t* text;     // the failing call's name or an error text
};
static_assert(offsetof(VXfltParm, number) == 16);
static_assert(offsetof(VXfltParm, text) == 24);
static_assert(sizeof(VXfltParm) == 32);

// The block passed beside the record: 96 bytes, zero for the system's events.
constexpr std::size_t VXFLT_BLOCK_SIZE = 96;

SV_API void VXflt_DfltParm(VXfltParm* parm);
// Reports one event; 0 when it was reported.
SV_API int VXflt_ReportEvent(int source, void* block, int arg1, int arg2, unsigned int eventId,
                             int arg3, int detail, VXfltParm* parm);
