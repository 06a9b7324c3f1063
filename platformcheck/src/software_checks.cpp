/*
 * Reads the installed release's version from the registry, picks the release-line row that applies
 * to it and sets the record's software and service-update items. Rows are tried in table order,
 * and the first whose second character and condition match wins. The row supplies the minimum
 * version, the service-update minimum and the release-line flag that the RAID driver check later
 * reads from the module state. A missing version or an unmatched line ends the sequence with its
 * code; otherwise the step answers 0 and blocks the upgrade when either item failed.
 */
#include "software_checks.h"

#include <algorithm>
#include <string>

#include "inventory_lookups.h"
#include "kitwright/registry_values.h"
#include "module_state.h"
#include "precheck_log.h"
#include "record_text.h"
#include "registry_reader.h"
#include "vettora/codes.h"

namespace vettora {

namespace {

using enum ReleaseLine::Condition;

// clang-format off
constexpr ReleaseLine kReleaseLines[] = {
  // second, further condition, minimum,     fallback,   old, min SU,  suRequired,     never passes
  {u'1', kNone,             u"02.01.27.05", u"01.07.09", 1, u"SU99S", u"SVxxxxxx",     true},
  {u'2', kFourthCharacter5, u"02.50.06.14", u"02.50.06", 1, u"SU02S", u"SV25006SU02S", false},
  {u'2', kNone,             u"02.01.27.05", u"02.01.27", 1, u"SU03S", u"SV20127SU03S", false},
  {u'3', kEqualsMinimum,    u"03.02.01.00", u"03.02.01", 0, u"",      u"",             false},
  {u'3', kNone,             u"03.03.06.00", u"03.03.06", 0, u"",      u"",             false},
  {u'4', kNone,             u"04.00.00.00", u"04.04.04", 0, u"",      u"",             false},
};
// clang-format on

constexpr const char16_t* kReleaseKey = u"Software\\Orvane\\ZELK";
constexpr win::DWORD kVersionBytes = 48;  // 23 characters and the NUL

// The value's bytes as text: up to its first NUL, within the data read.
std::u16string VersionText(const char16_t* buffer, win::DWORD size) {
  // A trailing odd byte is dropped; without a NUL the whole data read is kept.
  std::u16string_view text(buffer, size / sizeof(char16_t));
  return std::u16string(text.substr(0, text.find(u'\0')));
}

bool Applies(const ReleaseLine& line, std::u16string_view version) {
  if (version.size() < 2 || version[1] != line.secondCharacter) return false;
  switch (line.condition) {
    case kNone:
      return true;
    case kFourthCharacter5:
      return version.size() >= 4 && version[3] == u'5';
    case kEqualsMinimum:
      return QMSI_CompareVersions(std::u16string(version).c_str(), line.minimum) == 0;
  }
  return false;
}

// The version against the row's minimum. A version the comparison cannot
// read (30114) is not ok: a malformed release says nothing about its age.
std::int16_t CompareWithMinimum(const std::u16string& version, const ReleaseLine& line) {
  const int order = QMSI_CompareVersions(version.c_str(), line.minimum);
  if (order < 0) {
    Log(kLogInfo, u"The current version is older than the minimum SW version.");
    return 0;
  }
  if (order != 0 && order != 1) {
    Log(kLogWarning,
        u"The current version cannot be compared with the minimum SW version. Current version = "
        u"%s",
        version.c_str());
    return 0;
  }
  // The neverPasses row, the 1.x line, fails even at or above its minimum.
  return line.neverPasses ? 0 : 1;
}

// The part of an SU text from its first "SU" to its end; empty without one.
std::u16string_view SuPart(std::u16string_view su) {
  std::size_t at = su.find(u"SU");
  return at == std::u16string_view::npos ? std::u16string_view() : su.substr(at);
}

// The component version the patches are looked up under.
std::u16string ComponentVersion(const ReleaseLine& line) {
  std::u16string version;
  // getDmiProductVersion's text is preferred; the row's fallback is used when it reports failure.
  if (getDmiProductVersion(version)) return version;
  Log(kLogWarning, u"Could not get Sonavault version from DMI, using the DMI version='%s'",
      line.fallbackVersion);
  return line.fallbackVersion;
}

// The SU check compares text, not numbers. For example, su "SV25006SU03S" gives "SU03S", which is
// not less than "SU02S", so suOk becomes 1. A text without "SU" gives an empty part and fails any
// nonempty minimum. suOk is only ever raised, relying on the record reset.
void CheckServiceUpdate(PlatformCheckResult& record, const ReleaseLine& line) {
  std::u16string su;
  if (getInstalledSuText(ComponentVersion(line), su) != PRECHECK_SUCCESS) {
    Log(kLogInfo, u"No QFXs or SUs found using DMI.");
    // Cleared so the record shows an empty current SU after a failed lookup.
    su.clear();
  }
  SetRecordText(record.suCurrent, su);
  SetRecordText(record.suRequired, line.suRequired);
  Log(kLogInfo, u"Current QFX version = %s", su.c_str());
  Log(kLogInfo, u"Minimum QFX version = %s", line.suRequired);
  // With no minimum any SU passes, and none.
  if (SuPart(su) >= std::u16string_view(line.minimumSu)) record.suOk = 1;
}

}  // namespace

const ReleaseLine* ReleaseLineOf(std::u16string_view version) {
  for (const ReleaseLine& line : kReleaseLines)
    if (Applies(line, version)) return &line;
  return nullptr;
}

std::int32_t GetCurrentSWVersion(char16_t* buffer, win::DWORD* size) {
  char16_t value[kVersionBytes / sizeof(char16_t)] = {};
  win::DWORD type = 0;
  // Read into a local 48-byte buffer first, then copied out cut to the caller's *size, so a
  // shorter caller buffer is not overrun.
  win::DWORD bytes = kVersionBytes;
  win::LONG error = 0;
  if (GetRegistryValue(kReleaseKey, u"Version", &type, reinterpret_cast<win::BYTE*>(value), &bytes,
                       &error) != PRECHECK_SUCCESS) {
    Log(kLogError,
        u"PreCheck failed to get the value  of the current SW version from the key \"%s\" due to "
        u"WinNT error code %u.",
        kReleaseKey, static_cast<unsigned>(error));
    // Key and value failures share this one code; the log line carries the Windows error from the
    // failing call.
    return PRECHECK_SW_VERSION_UNREADABLE;
  }
  bytes = std::min(bytes, *size);
  std::copy_n(reinterpret_cast<const win::BYTE*>(value), bytes,
              reinterpret_cast<win::BYTE*>(buffer));
  *size = bytes;
  return PRECHECK_SUCCESS;
}

std::int32_t checkSoftwareVersion(PlatformCheckResult& record) {
  char16_t buffer[kVersionBytes / sizeof(char16_t)] = {};
  win::DWORD size = sizeof buffer;
  if (std::int32_t rc = GetCurrentSWVersion(buffer, &size); rc != PRECHECK_SUCCESS) {
    Log(kLogError, u"GetCurrentSWVersion() failed. rc = %d", rc);
    // Unlike the RAID items, software failures block the upgrade whatever the setup mode.
    record.swVersionOk = 0;
    record.preventUpgrade = 1;
    return PRECHECK_SW_VERSION_UNREADABLE;
  }
  const std::u16string version = VersionText(buffer, size);

  const ReleaseLine* line = ReleaseLineOf(version);
  if (line == nullptr) {
    SetRecordText(record.swVersionCurrent, version);
    Log(kLogInfo, u"The current software version is unknown. Current version = %s\n",
        version.c_str());
    record.swVersionOk = 0;
    record.preventUpgrade = 1;
    return PRECHECK_SW_VERSION_UNKNOWN_LINE;
  }
  if (line->neverPasses)
    Log(kLogInfo,
        u"The current software version is older than the minimum required. Current version = %s\n",
        version.c_str());
  // Stored before the comparison, so the RAID driver check later in the sequence picks the
  // old-line driver for 1.x and 2.x.
  State().oldReleaseLine = line->oldReleaseLine;

  record.swVersionOk = CompareWithMinimum(version, *line);
  SetRecordText(record.swVersionCurrent, version);
  SetRecordText(record.swVersionRequired, line->minimum);
  Log(kLogInfo, u"Current S/W version = %s", version.c_str());
  Log(kLogInfo, u"Minimum S/W version = %s", line->minimum);

  CheckServiceUpdate(record, *line);
  if (record.suOk == 0 || record.swVersionOk == 0) record.preventUpgrade = 1;
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
