// Service manager debug-print stand-in: records each print in the machine
// (run/debug.log).
#include "vxsm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

#include "win/fault.h"
#include "win/format.h"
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

}  // namespace

SV_API int VXsm_DebugPrintf(const char16_t* module, int level, int mask, const char16_t* format,
                            ...) {
  if (auto code = win::fault::Check("VXsm_DebugPrintf")) return static_cast<int>(*code);
  if (!format) return 1;
  va_list args;
  va_start(args, format);
  std::u16string text = win::VFormatW(format, args);
  va_end(args);
  std::string line = "module=" + (module ? win::ToUtf8(module) : std::string()) +
                     " level=" + std::to_string(level) + " mask=" + std::to_string(mask) +
                     " text=" + Escape(win::ToUtf8(text)) + "\n";
  std::string folder = win::MachinePath("run");
  ::mkdir(folder.c_str(), 0755);
  int fd = ::open((folder + "/debug.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok ? 0 : 1;
}
