// The engine tools of D:\SQLANY\win32 and their command lines: one row per
// use, each line exactly as the tools are given it, byte for byte (trailing
// blanks included), started hidden from the tool folder and waited for.
//
// Lines are filled field by field, never through printf, so no value is
// read as a format. The safe forms:
//   - a login's user id and password and the engine's name go into a
//     connection string as values: in braces when they hold ';' (or would
//     otherwise be misread: a leading '{', blanks at either end, a trailing
//     '\' before the closing quote), '}' doubled inside; one that holds '"'
//     or a control character cannot be quoted and is refused;
//   - a database folder or file name ("DBPath", "DBFileName") stands in the
//     line unquoted: one holding a blank, '"', ';' or a control character,
//     starting with '-' or '/', or ending in '\' is refused;
//   - dbupgrad's line names no folder: the program is started as
//     <tool folder>\dbupgrad.exe, never found through the search path;
//   - a refusal names the setting or value it concerns, never its content,
//     and no command line is ever logged.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "schemora/database_login.h"
#include "win/types.h"

namespace schemora {

inline constexpr const char16_t* kEngineToolFolder = u"d:\\sqlany\\win32";

enum class EngineCommand : int {
  Dbinit,             // new database file and log (install)
  Dberase,            // erase the database file (install)
  Dbupgrad,           // convert the file to the engine's format (install)
  DbdsnWrite,         // the data source "UpgradeDSN" over the engine backup (upgrade trial)
  DbdsnDelete,        // remove "UpgradeDSN"
  DbisqlcCheckpoint,  // checkpoint of the running database
  Dbbackup,           // engine backup into D:\Orvane\backup
  Dblog,              // the backup uses the log beside it
  DbvalidEngine,      // validate the running engine's database
  DbvalidFile,        // validate the database file
  Count,
};

// What fills a line's conversions, in order.
enum class Field : unsigned char {
  None,
  ToolFolder,
  Collation,
  PageSize,
  DbPath,
  DbFile,
  UserId,
  Password,
  EngineName
};

inline constexpr int kMaxFields = 6;

struct EngineCommandLine {
  EngineCommand command;
  const char* tool;    // file name in the tool folder
  const char* format;  // "%s" and "%d", one per field
  Field fields[kMaxFields];
  bool startFromToolFolder;  // the line names no folder (dbupgrad)
};

const EngineCommandLine& CommandLineOf(EngineCommand command);

// A value of a connection string (a line's or a connection's), in braces
// when it needs them; nullopt when it cannot be quoted ('"', a control
// character).
std::optional<std::u16string> ConnectionValue(std::u16string_view value);

// The values of a line's fields. The login is a row of `DatabaseLogin`;
// its password is read from the secrets store when the line is built.
struct EngineCommandValues {
  int loginRow = kEngineAdminLogin;
  std::u16string dbPath;      // "DBPath"
  std::u16string dbFile;      // "DBFileName"
  unsigned pageSize = 0;      // "DBPageSize"
  std::u16string collation;   // "" or "-z SJIS"
  std::u16string engineName;  // the engine's name (VXdb_GetServerName)
};

struct BuiltCommand {
  std::u16string line;
  std::u16string program;  // the program's full path, "" when the line's first word names it
};

// False with the refusal (which names a setting, never a value).
bool BuildEngineCommand(EngineCommand command, const EngineCommandValues& values, BuiltCommand* built,
                        std::string* refusal);

// Builds the line and runs it from the tool folder (RunProgramAndWait): 1 when
// the tool was started and has ended, 0 when it could not be started or its
// line was refused (the refusal is logged as "E" under `source`). `exitCode`,
// when given, receives the tool's exit code after a 1.
int RunEngineCommand(EngineCommand command, const EngineCommandValues& values, const char* source,
                     win::DWORD* exitCode = nullptr);

}  // namespace schemora
