// Service manager debug-print stand-in: records each print in the machine
// (run/debug.log).
#include "vxsm.h"

#include <cstdarg>
#include <string>

#include "win/fault.h"
#include "win/format.h"
#include "win/machine.h"
#include "win/text.h"

SV_API int VXsm_DebugPrintf(const char16_t* module, int level, int mask, const char16_t* format,
                            ...) {
  // An injected fault answers its code and a null format answers 1, both before anything is
  // recorded.
  if (auto code = win::fault::Check("VXsm_DebugPrintf")) return static_cast<int>(*code);
  if (!format) return 1;
  va_list args;
  va_start(args, format);
  std::u16string text = win::VFormatW(format, args);
  va_end(args);
  // A null module records as an empty name. The escaped text keeps the record on one line and
  // comes last, as ReadRecordedPrints expects.
  std::string line = "module=" + (module ? win::ToUtf8(module) : std::string()) +
                     " level=" + std::to_string(level) + " mask=" + std::to_string(mask) +
                     " text=" + win::EscapeRecordText(win::ToUtf8(text));
  return win::RecordCall("debug.log", line) ? 0 : 1;
}
