// Free megabytes of a drive.
#include <string>

#include "kitwright/platform.h"
#include "kitwright_log.h"
#include "wide_args.h"
#include "win/last_error.h"
#include "win/sysinfo.h"

namespace {

// ((free clusters / 32) x sectors per cluster x bytes per sector) / 32768,
// in 64 bits: in 32 bits the product wraps from 128 GB free on. A figure
// beyond 32 bits is clamped.
win::DWORD FreeMegabytes(win::DWORD sectorsPerCluster, win::DWORD bytesPerSector,
                         win::DWORD freeClusters) {
  win::ULONGLONG bytes = static_cast<win::ULONGLONG>(freeClusters / 32) * sectorsPerCluster *
                         bytesPerSector;
  win::ULONGLONG megabytes = bytes / 32768;
  return megabytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<win::DWORD>(megabytes);
}

// The system's text for the code without its line end, as a W line.
void LogSystemMessage(win::DWORD code) {
  char text[512];
  win::DWORD length = win::FormatMessageA(
      win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
      sizeof text, nullptr);
  std::string message(text, length);
  if (message.size() >= 2) message.resize(message.size() - 2);
  kitwright::LogLineA(INSTALL_LOG_WARNING, message);
}

}  // namespace

SV_API int WINAPI QMSI_GetFreeDiskSpaceHelper(win::DWORD* freeMB, const char16_t* rootPath) {
  if (!freeMB) return static_cast<int>(win::ERROR_INVALID_PARAMETER);
  win::DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!win::GetDiskFreeSpaceW(rootPath, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                              &totalClusters)) {
    win::DWORD code = win::GetLastError();
    LogSystemMessage(code);
    return static_cast<int>(code);
  }
  *freeMB = FreeMegabytes(sectorsPerCluster, bytesPerSector, freeClusters);
  return 0;
}

SV_API int WINAPI QMSI_GetFreeDiskSpaceHelperA(win::DWORD* freeMB, const char* rootPath) {
  kitwright::WideArg root(rootPath);
  if (!root.ok()) return static_cast<int>(win::ERROR_INVALID_NAME);
  return QMSI_GetFreeDiskSpaceHelper(freeMB, root.get());
}
