// The component's lines in the shared install log (kitwright): one source
// tag per group of exports, "I" lines with severity 2 and "E" lines with
// severity 0, all for the designer (audience 2). No line ever holds a
// password or a command line.
#pragma once
#include <string>

namespace schemora {

inline constexpr const char* kBackupSource = "==> DatabaseBackup";
inline constexpr const char* kRestoreSource = "==> DatabaseRestore";
inline constexpr const char* kDeleteSource = "==> DatabaseDelete";
inline constexpr const char* kValidateSource = "==> DatabaseValidate";
inline constexpr const char* kUpgradeSource = "==> DatabaseUpgrade";  // the upgrade, the repair and their fix-ups
inline constexpr const char* kDatabaseSource = "Database";  // the SQL helpers the install shares

void LogInfo(const char* source, const std::string& line);
void LogError(const char* source, const std::string& line);
// "W" (severity 1): a warning that does not change the outcome.
void LogWarning(const char* source, const std::string& line);
// UTF-16 lines (the SQL helpers' database error texts).
void LogError(const char* source, const std::u16string& line);

// A banner on the process's standard output ("\n ********** ... ***********\n").
void PrintBanner(const char* banner);

}  // namespace schemora
