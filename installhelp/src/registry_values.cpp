// Reading, writing and copying one registry value, with an install-log line
// on every outcome.
#include <cstring>
#include <string>

#include "kitwright/codes.h"
#include "kitwright/registry_values.h"
#include "kitwright_log.h"
#include "win/registry.h"

using kitwright::LogFormat;
using kitwright::LogFormatA;
using kitwright::LogLine;
using kitwright::LogLineA;
using kitwright::OrEmpty;

// The key is opened with query access only and is closed before the read result is checked, so it
// is closed on both paths. *size is the buffer's byte count going in and the value's byte count
// coming out. A buffer that is too small fails the read and returns QMSI_ERR_REG_VALUE_GET.
SV_API int WINAPI QMSI_GetRegValue(win::HKEY root, const char16_t* keyPath,
                                   const char16_t* valueName, win::DWORD* type, win::BYTE* data,
                                   win::DWORD* size) {
  win::HKEY key = nullptr;
  win::LONG rc = win::RegOpenKeyExW(root, keyPath, 0, win::KEY_QUERY_VALUE, &key);
  if (rc != 0) {
    LogFormat(INSTALL_LOG_WARNING,
              u"Setup is not able to open registry key \"%s\" due to WinNT error code %u.",
              OrEmpty(keyPath), unsigned(rc));
    return QMSI_ERR_REG_KEY_OPEN;
  }
  rc = win::RegQueryValueExW(key, valueName, nullptr, type, data, size);
  win::RegCloseKey(key);
  if (rc != 0) {
    LogFormat(INSTALL_LOG_WARNING,
              u"Setup is not able to get value \"%s\" from registry key \"%s\" due to WinNT "
              u"error code %u.",
              OrEmpty(valueName), OrEmpty(keyPath), unsigned(rc));
    return QMSI_ERR_REG_VALUE_GET;
  }
  return QMSI_OK;
}

// Narrow-character twin of QMSI_GetRegValue, with the same return codes and the same in and out
// meaning of *size.
SV_API int WINAPI QMSI_GetRegValueA(win::HKEY root, const char* keyPath, const char* valueName,
                                    win::DWORD* type, win::BYTE* data, win::DWORD* size) {
  win::HKEY key = nullptr;
  win::LONG rc = win::RegOpenKeyExA(root, keyPath, 0, win::KEY_QUERY_VALUE, &key);
  if (rc != 0) {
    LogFormatA(INSTALL_LOG_WARNING, "Unable to open registry key \"%s\" due to %u",
               OrEmpty(keyPath), unsigned(rc));
    return QMSI_ERR_REG_KEY_OPEN;
  }
  rc = win::RegQueryValueExA(key, valueName, nullptr, type, data, size);
  win::RegCloseKey(key);
  if (rc != 0) {
    LogFormatA(INSTALL_LOG_WARNING, "Unable to get value \"%s\" from registry key \"%s\" due to %u",
               OrEmpty(valueName), OrEmpty(keyPath), unsigned(rc));
    return QMSI_ERR_REG_VALUE_GET;
  }
  return QMSI_OK;
}

// Creates the key when it is missing, otherwise opens it; keyClass applies only to a key that gets
// created. When keepExisting is nonzero and the value already exists, nothing is written and the
// result is still QMSI_OK.
SV_API int WINAPI QMSI_SetRegKeyValue(win::HKEY root, const char16_t* keyPath,
                                      const char16_t* valueName, const char16_t* keyClass,
                                      win::DWORD type, const win::BYTE* data, win::DWORD size,
                                      int keepExisting) {
  win::HKEY key = nullptr;
  win::DWORD disposition = 0;
  if (win::RegCreateKeyExW(root, keyPath, 0, keyClass, win::REG_OPTION_NON_VOLATILE,
                           win::KEY_ALL_ACCESS, nullptr, &key, &disposition) != 0) {
    LogLine(INSTALL_LOG_ERROR,
            std::u16string(u"QMSI_SetRegKeyValue: Unable to create registry key ") +
                OrEmpty(keyPath));
    return QMSI_ERR_REG_KEY_CREATE;
  }
  std::u16string message = std::u16string(u"QMSI_SetRegKeyValue: registry value ") +
                           OrEmpty(valueName);
  int result = QMSI_OK;
  // A query with every output null only tests whether the value exists. Any failure, not only a
  // missing value, leads on to the write.
  if (keepExisting && win::RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, nullptr) == 0) {
    LogLine(INSTALL_LOG_INFO, message + u" already exist. The value is preserved. No update.");
  } else if (win::RegSetValueExW(key, valueName, 0, type, data, size) == 0) {
    LogLine(INSTALL_LOG_INFO, message + u" has been successfully set.");
  } else {
    LogLine(INSTALL_LOG_ERROR, message + u" cannot be set.");
    result = QMSI_ERR_REG_VALUE_SET;
  }
  // Every path that created or opened the key closes it here before returning.
  win::RegCloseKey(key);
  return result;
}

// Narrow-character twin of QMSI_SetRegKeyValue, with the same keep-existing rule and the same
// return codes.
SV_API int WINAPI QMSI_SetRegKeyValueA(win::HKEY root, const char* keyPath, const char* valueName,
                                       const char* keyClass, win::DWORD type,
                                       const win::BYTE* data, win::DWORD size, int keepExisting) {
  win::HKEY key = nullptr;
  win::DWORD disposition = 0;
  if (win::RegCreateKeyExA(root, keyPath, 0, keyClass, win::REG_OPTION_NON_VOLATILE,
                           win::KEY_ALL_ACCESS, nullptr, &key, &disposition) != 0) {
    LogLineA(INSTALL_LOG_ERROR,
             std::string("QMSI_SetRegKeyValue: Unable to create registry key ") + OrEmpty(keyPath));
    return QMSI_ERR_REG_KEY_CREATE;
  }
  std::string message = std::string("QMSI_SetRegKeyValue: registry value ") + OrEmpty(valueName);
  int result = QMSI_OK;
  if (keepExisting && win::RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, nullptr) == 0) {
    LogLineA(INSTALL_LOG_INFO, message + " already exist. The value is preserved. No update.");
  } else if (win::RegSetValueExA(key, valueName, 0, type, data, size) == 0) {
    LogLineA(INSTALL_LOG_INFO, message + " has been successfully set.");
  } else {
    LogLineA(INSTALL_LOG_ERROR, message + " cannot be set.");
    result = QMSI_ERR_REG_VALUE_SET;
  }
  win::RegCloseKey(key);
  return result;
}

namespace {

// A source value longer than 512 bytes does not fit, so its read fails and the copy returns
// QMSI_ERR_REG_VALUE_GET.
constexpr win::DWORD kCopyBytes = 512;

// The value's bytes read as UTF-16 text, whatever its type, ending at the
// first NUL or at the bytes read: a value that fills the buffer has no
// terminator of its own.
std::u16string BytesAsText(const win::BYTE* data, win::DWORD size) {
  // size / 2 characters, so an odd trailing byte is dropped. A 4-byte DWORD, for example, shows as
  // two characters of raw bytes, and the result is used only for the log.
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  std::size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

}  // namespace

// The source's type and byte count go to the target unchanged, so a copy keeps REG_DWORD,
// REG_MULTI_SZ and other types as they are. The first failing step's code is returned.
SV_API int WINAPI QMSI_CopyRegValue(win::HKEY sourceRoot, const char16_t* sourceKey,
                                    const char16_t* sourceValue, win::HKEY targetRoot,
                                    const char16_t* targetKey, const char16_t* targetValue,
                                    const char16_t* keyClass) {
  LogFormat(INSTALL_LOG_INFO,
            u"Copying registry from key:%s, from value name:%s, to key:%s, to value name:%s",
            OrEmpty(sourceKey), OrEmpty(sourceValue), OrEmpty(targetKey), OrEmpty(targetValue));
  win::BYTE data[kCopyBytes] = {};
  win::DWORD type = 0;
  win::DWORD size = kCopyBytes;
  int rc = QMSI_GetRegValue(sourceRoot, sourceKey, sourceValue, &type, data, &size);
  if (rc != QMSI_OK) {
    LogFormat(INSTALL_LOG_ERROR, u"QMSI_CopyRegValue failed - could not get value. Return code:%d",
              rc);
    return rc;
  }
  LogLine(INSTALL_LOG_INFO, u"Registry value to be copied:" + BytesAsText(data, size));
  // keepExisting is 0, so an existing target value is always overwritten.
  rc = QMSI_SetRegKeyValue(targetRoot, targetKey, targetValue, keyClass, type, data, size, 0);
  if (rc != QMSI_OK) {
    LogFormat(INSTALL_LOG_ERROR, u"QMSI_CopyRegValue failed - could not set value. Return code:%d",
              rc);
    return rc;
  }
  return QMSI_OK;
}
