// Event reporting stand-in: records each event in the machine (run/events.log).
#include "vxflt.h"

#include <cstring>
#include <string>

#include "win/fault.h"
#include "win/machine.h"
#include "win/text.h"

// Zeroes the whole parameter block and stores its size in bytes in the first header slot; a null
// pointer is ignored.
SV_API void VXflt_DfltParm(VXfltParm* parm) {
  if (!parm) return;
  std::memset(parm, 0, sizeof *parm);
  parm->header[0] = sizeof *parm;
}

// An injected fault code is answered before anything is read. Only whether the block holds a
// nonzero byte is recorded, never its contents, and a null block counts as zero. Without a
// parameter block, number is 0 and text empty. Answers 0 once the line is in events.log, 1 when
// recording fails.
SV_API int VXflt_ReportEvent(int source, void* block, int arg1, int arg2, unsigned int eventId,
                             int arg3, int detail, VXfltParm* parm) {
  if (auto code = win::fault::Check("VXflt_ReportEvent")) return static_cast<int>(*code);
  bool blockZero = true;
  if (block) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    // Reads exactly VXFLT_BLOCK_SIZE bytes, so a non-null block must be at least that long.
    for (std::size_t i = 0; i < VXFLT_BLOCK_SIZE; ++i) blockZero = blockZero && bytes[i] == 0;
  }
  std::string line = "source=" + std::to_string(source) + " args=" + std::to_string(arg1) + "," +
                     std::to_string(arg2) + "," + std::to_string(arg3) +
                     " id=" + std::to_string(eventId) + " detail=" + std::to_string(detail) +
                     " number=" + std::to_string(parm ? parm->number : 0) +
                     " block=" + (blockZero ? "zero" : "set") + " text=" +
                     win::EscapeRecordText(parm && parm->text ? win::ToUtf8(parm->text) : "");
  return win::RecordCall("events.log", line) ? 0 : 1;
}
