/*
 * Implements the exported entry point. It resets the per-call module state, reads the platform
 * series from the registry, resets the caller's record, runs the series' check sequence and then
 * logs the two verdicts. A failed series read returns before the record is touched. An unknown
 * series or a failed sequence still ends with the verdict lines.
 */
#include "platform_validation.h"

#include <cstring>

#include "module_state.h"
#include "platform_sequences.h"
#include "precheck_log.h"
#include "vettora/codes.h"
#include "win/registry.h"

namespace vettora {

namespace {

constexpr const char16_t* kPlatformKey = u"Software\\Orvane\\Base\\Configuration\\Platform";

// The drive-letter fields and `preventUpgrade` close the record, so the reset
// clears everything before them in one stroke.
static_assert(offsetof(PlatformCheckResult, driveLettersCurrent) ==
              offsetof(PlatformCheckResult, driveLettersRequired) + 1024);
static_assert(offsetof(PlatformCheckResult, driveLettersOk) ==
              offsetof(PlatformCheckResult, driveLettersCurrent) + 1024);
static_assert(offsetof(PlatformCheckResult, preventUpgrade) ==
              offsetof(PlatformCheckResult, driveLettersOk) + 2);

// Reads the series: 0, 10000 or 10001, each failure with its line.
std::int32_t ReadPlatformSeries(std::int32_t* series) {
  win::HKEY key = nullptr;
  // Opens HKLM with query-only access; an open failure is logged here with the Windows error and
  // answered as the key-open code.
  win::LONG error =
      win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, win::KEY_QUERY_VALUE, &key);
  if (error != win::ERROR_SUCCESS) {
    Log(kLogError, u"PreCheck failed to open registry key \"%s\" due to WinNT error code %u.",
        kPlatformKey, static_cast<unsigned>(error));
    return PRECHECK_REGISTRY_KEY_OPEN_FAILED;
  }
  std::int32_t value = 0;
  win::DWORD type = 0;
  // The read takes at most four bytes, so a larger value fails as an unreadable value.
  win::DWORD size = sizeof value;
  error = win::RegQueryValueExW(key, u"Series", nullptr, &type,
                                reinterpret_cast<win::BYTE*>(&value), &size);
  // Closed before the result is checked, so the key is released on both paths.
  win::RegCloseKey(key);
  if (error != win::ERROR_SUCCESS) {
    Log(kLogError,
        u"PreCheck failed to get the value Series from registry key \"%s\" due to WinNT error "
        u"code %u.",
        kPlatformKey, static_cast<unsigned>(error));
    return PRECHECK_REGISTRY_VALUE_READ_FAILED;
  }
  *series = value;
  return PRECHECK_SUCCESS;
}

void LogVerdicts(const PlatformCheckResult& record) {
  Log(kLogInfo, record.migrationRequired == 1 ? u"Platform Migration Required is TRUE"
                                              : u"Platform Migration Required is FALSE");
  Log(kLogInfo, record.preventUpgrade == 1 ? u"Prevent Upgrade Process is TRUE"
                                           : u"Prevent Upgrade Process is FALSE");
  Log(kLogInfo, u"getPlatformValidationStatus() ended");
}

}  // namespace

void resetPlatformCheckResult(PlatformCheckResult& record) {
  // Clears only the bytes before driveLettersRequired. preventUpgrade lies after the drive-letter
  // fields, as the asserts pin, so it is cleared by itself.
  std::memset(&record, 0, offsetof(PlatformCheckResult, driveLettersRequired));
  record.preventUpgrade = 0;
}

}  // namespace vettora

using namespace vettora;

SV_API std::int32_t WINAPI getPlatformValidationStatus(std::int32_t setupWizardMode,
                                                       PlatformCheckResult* record) {
  ModuleState& state = State();
  // Cleared on every call, so a release line or card seen by an earlier call cannot steer this
  // call's requirements.
  state.oldReleaseLine = 0;
  state.lsi1600Card = 0;
  // Only the low 16 bits count. A mode of 0x10000 leaves setupWizardMode 0, so the drive-letter
  // check does not run and RAID failures do not block.
  state.setupWizardMode = static_cast<std::int16_t>(setupWizardMode & 0xFFFF);
  Log(kLogInfo, u"getPlatformValidationStatus() started");

  std::int32_t series = 0;
  // On this early return neither the record nor currentPlatformSeries is changed.
  if (std::int32_t rc = ReadPlatformSeries(&series); rc != PRECHECK_SUCCESS) return rc;

  resetPlatformCheckResult(*record);
  record->series = series;
  state.currentPlatformSeries = series;

  std::int32_t result = PRECHECK_SUCCESS;
  if (const PlatformSequence* sequence = SequenceOf(series)) {
    result = RunSequence(*record, *sequence);
    if (result != PRECHECK_SUCCESS)
      Log(kLogError, u"Failed to validate SV %s return code %d.", sequence->modelWord, result);
    // Set even when the sequence failed, since it depends only on the series.
    if (sequence->migrationOnly) record->migrationRequired = 1;
  } else {
    Log(kLogError, u"Unknown Platform type = %d.", series);
    result = PRECHECK_UNKNOWN_PLATFORM_SERIES;
  }
  LogVerdicts(*record);
  return result;
}
