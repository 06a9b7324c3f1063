// The installed and the new release from their fixed registry keys, and the
// comparison of two release strings.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "kitwright/codes.h"
#include "kitwright/registry_values.h"
#include "kitwright_log.h"
#include "win/registry.h"

using kitwright::LogFormat;
using kitwright::LogLine;
using kitwright::LogLineA;

namespace {

constexpr char kSetupKeyA[] = "Software\\Orvane\\Setup";
constexpr char16_t kSetupKey[] = u"Software\\Orvane\\Setup";
constexpr char16_t kServerSetupKey[] = u"Software\\Orvane\\Setup\\svserver";

// One release text read through QMSI_GetRegValueA with room for 260 bytes.
std::optional<std::string> ReadReleaseA(const char* keyPath) {
  constexpr win::DWORD kBytes = 260;
  char buffer[kBytes + 1] = {};
  win::DWORD type = 0;
  win::DWORD size = kBytes;
  if (QMSI_GetRegValueA(HKEY_LOCAL_MACHINE, keyPath, "Version", &type,
                        reinterpret_cast<win::BYTE*>(buffer), &size) != QMSI_OK)
    return std::nullopt;
  return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

SV_API int WINAPI QMSI_GetVersionUpgradeFromA(char* buffer, int length) {
  // "Complete" is read into 4 bytes: a longer value counts as absent.
  win::BYTE complete[4] = {};
  win::DWORD type = 0;
  win::DWORD size = sizeof complete;
  bool completed = QMSI_GetRegValueA(HKEY_LOCAL_MACHINE, kSetupKeyA, "Complete", &type, complete,
                                     &size) == QMSI_OK;
  std::optional<std::string> release;
  const char* phrase = "The following Version of sw has been detected:";
  if (!completed) {
    release = ReadReleaseA("Software\\Orvane\\ZELK");
    if (!release) {
      LogLineA(INSTALL_LOG_INFO, "No installed version of Sonavault have been found");
      return 0;
    }
  } else {
    release = ReadReleaseA("Software\\Orvane_upgraderestore\\Setup\\svserver");
    if (!release) {
      release = ReadReleaseA("Software\\Orvane\\Setup\\svserver");
      phrase = "The following UPGRADE Version of sw has been detected:";
    }
    if (!release) {
      LogLineA(INSTALL_LOG_WARNING, "An unknown version of Sonavault has been installed");
      return 0;
    }
  }
  LogLineA(INSTALL_LOG_INFO, std::string("GetVersionUpgradeFromA: ") + phrase + *release);
  // Cut to length - 1 and always terminated; no room means nothing is written.
  if (buffer && length > 0) {
    std::size_t count = std::min(release->size(), std::size_t(length - 1));
    std::memcpy(buffer, release->data(), count);
    buffer[count] = 0;
  }
  return 1;
}

SV_API int WINAPI QMSI_GetVersionUpgradeFrom(char16_t* buffer, int length) {
  if (length < 0) length = 0;
  std::string narrow(std::size_t(length) + 1, '\0');
  int found = QMSI_GetVersionUpgradeFromA(narrow.data(), length);
  if (found && buffer && length > 0) QMSI_ConvertToUnicode(buffer, narrow.c_str());
  return found;
}

// The registry read gets room for `length` bytes, not characters; the caller's
// buffer holds length + 1 characters and its character at `length` is cleared.
// A null buffer or a negative length is a bad argument (30114).
SV_API int WINAPI QMSI_GetNewVersion(char16_t* buffer, int length) {
  if (!buffer || length < 0) return QMSI_ERR_BAD_ARGUMENT;
  std::u16string read(std::size_t(length) + 1, u'\0');
  win::DWORD type = 0;
  win::DWORD size = win::DWORD(length);
  int rc = QMSI_GetRegValue(HKEY_LOCAL_MACHINE, kSetupKey, u"AttemptInstVersion", &type,
                            reinterpret_cast<win::BYTE*>(read.data()), &size);
  if (rc != QMSI_OK) {
    LogLine(INSTALL_LOG_ERROR, u"QMSI_GetNewVersion cannot acquire new product version number");
    return rc;
  }
  std::size_t count = std::min(read.find(u'\0'), std::size_t(length));
  std::memcpy(buffer, read.data(), count * sizeof(char16_t));
  std::fill(buffer + count, buffer + length + 1, u'\0');
  return QMSI_OK;
}

SV_API int WINAPI QMSI_GetNewVersionA(char* buffer, int length) {
  if (!buffer || length < 0) return QMSI_ERR_BAD_ARGUMENT;
  std::string read(std::size_t(length) + 1, '\0');
  win::DWORD type = 0;
  win::DWORD size = win::DWORD(length);
  int rc = QMSI_GetRegValueA(HKEY_LOCAL_MACHINE, kSetupKeyA, "AttemptInstVersion", &type,
                             reinterpret_cast<win::BYTE*>(read.data()), &size);
  if (rc != QMSI_OK) {
    LogLineA(INSTALL_LOG_ERROR, "QMSI_GetNewVersionA cannot acquire new product version number");
    return rc;
  }
  std::size_t count = std::min(read.find('\0'), std::size_t(length));
  std::memcpy(buffer, read.data(), count);
  std::fill(buffer + count, buffer + length + 1, '\0');
  return QMSI_OK;
}

SV_API int WINAPI QMSI_GetNewServerVersion(char16_t* buffer, int length) {
  if (!buffer || length < 0) {
    LogLine(INSTALL_LOG_ERROR, u"QMSI_GetNewServerVersion. Wrong parameter.");
    return QMSI_ERR_BAD_ARGUMENT;
  }
  // Zeroed: the read fills only `length` bytes of these `length` characters.
  std::unique_ptr<char16_t[]> read(new (std::nothrow) char16_t[std::size_t(length) + 1]());
  if (!read) return QMSI_ERR_OUT_OF_MEMORY;
  win::DWORD type = 0;
  win::DWORD size = win::DWORD(length);
  int rc = QMSI_GetRegValue(HKEY_LOCAL_MACHINE, kServerSetupKey, u"AttemptInstVersion", &type,
                            reinterpret_cast<win::BYTE*>(read.get()), &size);
  if (rc != QMSI_OK) {
    LogFormat(INSTALL_LOG_ERROR,
              u"QMSI_GetNewServerVersion. Failed to get version of Sonavault server form the "
              u"registry, ret=%x.",
              unsigned(rc));
    return rc;
  }
  std::size_t count = std::char_traits<char16_t>::length(read.get());
  if (count > std::size_t(length)) count = std::size_t(length);
  std::memcpy(buffer, read.get(), count * sizeof(char16_t));
  std::fill(buffer + count, buffer + length + 1, u'\0');
  return QMSI_OK;
}

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reads like the C library's decimal conversion: leading blanks, a sign, then
// digits up to the first other character (none: 0). A number outside the
// signed 32-bit range has no meaning as a release and answers nullopt.
std::optional<std::int32_t> ReadDecimal(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLimit) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return std::int32_t(value);
}

// Joins the groups of "g.gg.gg" or "g.gg.gg.gg" (the first group of any
// length, the others exactly two characters) and reads them as one number.
// Characters are not checked to be digits: "x4.ab.cd" reads as 0.
std::optional<std::int32_t> ReleaseNumber(const char16_t* version) {
  if (!version) return std::nullopt;
  const std::u16string text(version);
  constexpr auto npos = std::u16string::npos;
  std::size_t first = text.find(u'.');
  if (first == npos) return std::nullopt;
  std::u16string joined = text.substr(0, first);
  std::size_t second = text.find(u'.', first + 1);
  if (second == npos || second != first + 3) return std::nullopt;
  joined += text.substr(first + 1, 2);
  std::size_t last = second;
  std::size_t third = text.find(u'.', second + 1);
  if (third != npos) {
    if (third != second + 3) return std::nullopt;
    joined += text.substr(second + 1, 2);
    last = third;
  }
  if (text.size() != last + 3) return std::nullopt;
  joined += text.substr(last + 1, 2);
  return ReadDecimal(joined);
}

}  // namespace

SV_API int WINAPI QMSI_CompareVersions(const char16_t* first, const char16_t* second) {
  std::optional<std::int32_t> a = ReleaseNumber(first);
  if (!a) return QMSI_ERR_BAD_ARGUMENT;
  std::optional<std::int32_t> b = ReleaseNumber(second);
  if (!b) return QMSI_ERR_BAD_ARGUMENT;
  return *a == *b ? 0 : (*a > *b ? 1 : -1);
}

// Each text is converted into a buffer of 260 characters; a longer text does
// not fit and is answered as malformed.
SV_API int WINAPI QMSI_CompareVersionsA(const char* first, const char* second) {
  constexpr std::size_t kChars = 260;
  if (!first || !second || strnlen(first, kChars) >= kChars || strnlen(second, kChars) >= kChars)
    return QMSI_ERR_BAD_ARGUMENT;
  char16_t wideFirst[kChars];
  char16_t wideSecond[kChars];
  QMSI_ConvertToUnicode(wideFirst, first);
  QMSI_ConvertToUnicode(wideSecond, second);
  return QMSI_CompareVersions(wideFirst, wideSecond);
}

SV_API int WINAPI QMSI_GetSoftwareSize(int* size) {
  if (!size) return QMSI_ERR_BAD_ARGUMENT;
  *size = 60000;
  return 1;
}
