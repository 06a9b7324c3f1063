/*
 * Reads a file's last write time, so that FileStamp can compare it before and after a run.
 */
#include "file_stamp.h"

#include "win/file_info.h"

namespace schemora {

std::optional<std::uint64_t> LastWrite(const char* windowsPath) {
  win::WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!win::GetFileAttributesExA(windowsPath, win::GetFileExInfoStandard, &data)) return std::nullopt;
  // Joins the FILETIME's high and low halves into one 64-bit count.
  return static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace schemora
