// ValidateDatabase: dbvalid against the running engine or the database file,
// then the scan of its report for "No errors reported".
#include <cstdio>
#include <string>

#include "boundary.h"
#include "engine_tools.h"
#include "file_stamp.h"
#include "install_log.h"
#include "maintenance_files.h"
#include "schemora.h"
#include "tabulor.h"
#include "validation_report.h"
#include "win/files.h"

namespace schemora {
namespace {

constexpr int kEngineNameChars = 256;
constexpr const char* kNotStartedLine =
    "ValidateDatabase: Error running dbvalid.exe. Please Contact Zire Rivor Idezudo";

enum : short { kValidateFile = 0, kValidateEngine = 1 };

std::u16string EngineName() {
  char16_t name[kEngineNameChars] = {};
  if (VXdb_GetServerName(name, kEngineNameChars) != 0) return u"";
  name[kEngineNameChars - 1] = u'\0';
  return name;
}

int Validate(short mode) {
  if (mode != kValidateFile && mode != kValidateEngine) {
    LogError(kValidateSource, "ValidateDatabase: Invalid parameter " + std::to_string(mode) +
                                  ": 1 validates the running engine's database, 0 the database file");
    return SCHEMORA_FAILED;
  }
  EngineCommandValues values;  // row 10
  values.engineName = EngineName();
  FileStamp report(kFiles.validationReport);
  EngineCommand command = mode == kValidateEngine ? EngineCommand::DbvalidEngine : EngineCommand::DbvalidFile;
  if (!RunEngineCommand(command, values, kValidateSource)) {
    LogError(kValidateSource, kNotStartedLine);
    return SCHEMORA_FAILED;
  }
  LogInfo(kValidateSource, mode == kValidateEngine ? "ValidateDatabase: Successfully executed dbvalid.exe utility"
                                                   : "ValidateDatabase: Successfully finished validating the database");
  // A report this run did not write is an earlier run's: it counts as none.
  std::FILE* file = report.Written() ? win::OpenFileA(kFiles.validationReport, "rt") : nullptr;
  if (!file) {
    LogError(kValidateSource, "ValidateDatabase: Error opening dbvalidate.log. Please Contact Zire Rivor Idezudo ");
    return SCHEMORA_FAILED;
  }
  bool valid = ReportSaysNoErrors(file);
  std::fclose(file);
  if (!valid) {
    LogInfo(kValidateSource,
            "ValidateDatabase: Error validating the database Please check the D:\\orvane\\database\\dbvalidate.log "
            "and Contact Zire Rivor Idezudo ");
    return SCHEMORA_FAILED;
  }
  LogInfo(kValidateSource, "ValidateDatabase: Successfully validated the database with no errors");
  DeletedbValidlogFile();
  return 0;
}

}  // namespace
}  // namespace schemora

using namespace schemora;

SV_API int WINAPI ValidateDatabase(short mode) {
  return Boundary("ValidateDatabase", kValidateSource, [mode] { return Validate(mode); });
}
