// Event reporting stand-in: records each event in the machine (run/events.log).
#include "vxflt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "win/fault.h"
#include "win/machine.h"
#include "win/text.h"

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

bool AppendLine(const std::string& line) {
  std::string folder = win::MachinePath("run");
  ::mkdir(folder.c_str(), 0755);
  int fd = ::open((folder + "/events.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok;
}

}  // namespace

SV_API void VXflt_DfltParm(VXfltParm* parm) {
  if (!parm) return;
  std::memset(parm, 0, sizeof *parm);
  parm->header[0] = sizeof *parm;
}

SV_API int VXflt_ReportEvent(int source, void* block, int arg1, int arg2, unsigned int eventId,
                             int arg3, int detail, VXfltParm* parm) {
  if (auto code = win::fault::Check("VXflt_ReportEvent")) return static_cast<int>(*code);
  bool blockZero = true;
  if (block) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < VXFLT_BLOCK_SIZE; ++i) blockZero = blockZero && bytes[i] == 0;
  }
  std::string line = "source=" + std::to_string(source) + " args=" + std::to_string(arg1) + "," +
                     std::to_string(arg2) + "," + std::to_string(arg3) +
                     " id=" + std::to_string(eventId) + " detail=" + std::to_string(detail) +
                     " number=" + std::to_string(parm ? parm->number : 0) +
                     " block=" + (blockZero ? "zero" : "set") + " text=" +
                     Escape(parm && parm->text ? win::ToUtf8(parm->text) : "") + "\n";
  return AppendLine(line) ? 0 : 1;
}
