// The product service manager's debug print (VXSM). The stand-in formats the
// text (Windows printf rules, UTF-16) and records it as one line of the
// machine file run/debug.log (see vxsm_record.h); the fault hook operation
// "VXsm_DebugPrintf" makes a print fail with its code.
#pragma once
#include "sv_export.h"

// Answers 0 when the text was recorded.
SV_API int VXsm_DebugPrintf(const char16_t* module, int level, int mask, const char16_t* format,
                            ...);
