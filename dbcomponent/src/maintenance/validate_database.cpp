// ValidateDatabase: dbvalid against the running engine or the database file,
// then the scan of its report for "No errors reported".
//
// dbvalid ends 0 (nothing found) or 2 (errors reported) once it has written
// its verdict, and 1 when the check could not run. Only a verdict is scanned.
// A run that could not check but wrote its report whole ("dbvalid: <why>")
// leaves that report for the technician; one whose report was cut or never
// written leaves no report at all, and the log says why from what the report's
// folder answers to a write now (a full disk, a folder that refuses writes).
#include <cstdio>
#include <optional>
#include <string>

#include "boundary.h"
#include "engine_tools.h"
#include "file_stamp.h"
#include "install_log.h"
#include "maintenance_files.h"
#include "schemora.h"
#include "tabulor.h"
#include "validation_report.h"
#include "win/file_io.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/sysinfo.h"
#include "win/text.h"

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

constexpr win::DWORD kNothingFound = 0, kErrorsReported = 2;

void DropLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

std::string SystemText(win::DWORD code) {
  char text[256] = {};
  if (win::FormatMessageA(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr) == 0)
    return "system error " + std::to_string(code);
  std::string message(text);
  DropLineEnd(message);
  return message;
}

// The report's one line when it is dbvalid's own failure, written whole.
std::optional<std::string> ToolFailureLine() {
  std::FILE* file = win::OpenFileA(kFiles.validationReport, "rb");
  if (!file) return std::nullopt;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  const bool alone = read && std::fgetc(file) == EOF;
  std::fclose(file);
  std::string text(read ? line : "");
  if (!alone || text.rfind("dbvalid: ", 0) != 0 || text.back() != '\n') return std::nullopt;
  DropLineEnd(text);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';  // the log keeps it one line
  return text;
}

// What the report's folder answers to a write now.
std::string ReportWriteReason() {
  const std::u16string report = win::FromUtf8(kFiles.validationReport);
  win::HANDLE h = win::CreateFileW(report.c_str(), win::FILE_APPEND_DATA, 0, nullptr, win::OPEN_ALWAYS, 0, nullptr);
  win::DWORD code = h == win::INVALID_HANDLE_VALUE ? win::GetLastError() : win::ERROR_SUCCESS;
  if (h != win::INVALID_HANDLE_VALUE) {
    win::DWORD written = 0;
    if (!win::WriteFile(h, "\n", 1, &written, nullptr) || written != 1) code = win::GetLastError();
    win::CloseHandle(h);
  }
  return code == win::ERROR_SUCCESS ? "succeeds" : "answers: " + SystemText(code);
}

// After a run that gave no verdict: the error line, and the report kept only
// when the tool wrote its failure there whole. Answers whether it is kept.
bool ReportRunWithoutVerdict(win::DWORD exitCode, bool written) {
  const std::optional<std::string> failure = written ? ToolFailureLine() : std::nullopt;
  const std::string why = failure ? *failure
                                  : std::string("the report ") + kFiles.validationReport +
                                        " was not written whole; a write there now " + ReportWriteReason();
  LogError(kValidateSource, "ValidateDatabase: the validation could not run: dbvalid.exe ended with exit code " +
                                std::to_string(exitCode) + ": " + why);
  if (!failure) win::DeleteFileA(kFiles.validationReport);
  return failure.has_value();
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
  win::DWORD exitCode = 0;
  if (!RunEngineCommand(command, values, kValidateSource, &exitCode)) {
    LogError(kValidateSource, kNotStartedLine);
    return SCHEMORA_FAILED;
  }
  LogInfo(kValidateSource, mode == kValidateEngine ? "ValidateDatabase: Successfully executed dbvalid.exe utility"
                                                   : "ValidateDatabase: Successfully finished validating the database");
  // A report this run did not write is an earlier run's: it counts as none.
  bool usable = report.Written();
  if (exitCode != kNothingFound && exitCode != kErrorsReported) usable = ReportRunWithoutVerdict(exitCode, usable);
  std::FILE* file = usable ? win::OpenFileA(kFiles.validationReport, "rt") : nullptr;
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
