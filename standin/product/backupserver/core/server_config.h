// Where the backup server keeps its configuration, its devices and its
// specifications in the registry, and its run state in the machine:
//
//   HKLM SOFTWARE\Orvane\Base\Backup\Configuration
//     "Worker"        the program that runs each operation (a Windows path)
//     "LogFolder"     where each operation N writes N.log and custN.log
//     "ThrottleKBps"  at most this many KB a second are archived (0: no limit)
//   HKLM SOFTWARE\Orvane\Base\Backup\Configuration\Database
//     "EngineName"    the engine whose product database a backup stores
//   HKLM SOFTWARE\Orvane\Database "DBPath", "DBFileName": its database file
//   $SV_MACHINE/run/backupserver/  the operation's status, cancel request, lock
#pragma once
#include <string>

#include "win/types.h"

namespace backupserver {

inline constexpr const char16_t* kConfigurationKey = u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration";
inline constexpr const char16_t* kDatabaseConfigurationKey =
    u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database";
inline constexpr const char16_t* kDevicesKey = u"SOFTWARE\\Orvane\\Base\\Backup\\Devices";
inline constexpr const char16_t* kSpecificationsKey = u"SOFTWARE\\Orvane\\Base\\Backup\\Specifications";
inline constexpr const char16_t* kProductDatabaseKey = u"SOFTWARE\\Orvane\\Database";

struct ServerConfig {
  std::u16string worker = u"D:\\Orvane\\Bin\\brworker.exe";
  std::u16string logFolder = u"D:\\Orvane\\Data\\Backup\\BackupLogs";
  win::DWORD throttleKBps = 0;
};

// The configuration, each missing value at its default.
ServerConfig LoadConfig();

// The host folder of the server's run state (created when missing).
std::string StateFolder();

}  // namespace backupserver
