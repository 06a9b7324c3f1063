// IsSufficientMemory: the wizard needs 80 MB of available page-file memory.
#include <algorithm>

#include "precheck_log.h"
#include "vettora/precheck_exports.h"
#include "win/hardware_probes.h"

using namespace vettora;

namespace {

constexpr std::uint32_t kRequiredMB = 80;

// Available page-file memory in whole MB; 0 when the system cannot report
// its memory, so that an unknown amount never passes the check.
std::uint32_t AvailablePageFileMB() {
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!win::GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<std::uint32_t>(
      std::min<win::ULONGLONG>(status.ullAvailPageFile >> 20, UINT32_MAX));
}

}  // namespace

SV_API std::int16_t WINAPI IsSufficientMemory(MemoryRequirement* requirement) {
  const std::uint32_t availableMB = AvailablePageFileMB();
  requirement->availableMB = availableMB;
  requirement->requiredMB = kRequiredMB;
  if (availableMB >= kRequiredMB) {
    Log(kLogInfo, u"Available memory check passed.");
    return 1;
  }
  Log(kLogError,
      u"Insufficient available memory - Currently available:%d MB, Minimum Required:%d MB",
      static_cast<int>(availableMB), static_cast<int>(kRequiredMB));
  return 0;
}
