/*
 * Writes the component's lines to the shared install log, each function with its fixed severity
 * and always for the designer audience, and prints banners to standard output.
 */
#include "install_log.h"

#include <cstdio>

#include "kitwright/install_log.h"
#include "win/text.h"

namespace schemora {

void LogInfo(const char* source, const std::string& line) {
  QMSI_WriteToInstallLogFileA(source, line.c_str(), INSTALL_LOG_INFO, INSTALL_LOG_DESIGNER);
}

void LogError(const char* source, const std::string& line) {
  QMSI_WriteToInstallLogFileA(source, line.c_str(), INSTALL_LOG_ERROR, INSTALL_LOG_DESIGNER);
}

void LogWarning(const char* source, const std::string& line) {
  QMSI_WriteToInstallLogFileA(source, line.c_str(), INSTALL_LOG_WARNING, INSTALL_LOG_DESIGNER);
}

void LogError(const char* source, const std::u16string& line) {
  // The wide log call needs the source tag as UTF-16 as well as the line.
  std::u16string wideSource = win::ToWide(source);
  QMSI_WriteToInstallLogFile(wideSource.c_str(), line.c_str(), INSTALL_LOG_ERROR, INSTALL_LOG_DESIGNER);
}

void PrintBanner(const char* banner) {
  std::fputs(banner, stdout);
  // Flushed at once, so the banner appears before any later output of the process.
  std::fflush(stdout);
}

}  // namespace schemora
