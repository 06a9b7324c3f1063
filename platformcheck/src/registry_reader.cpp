/*
 * Reads one value under HKEY_LOCAL_MACHINE into a temporary buffer of the caller's size and copies
 * it out only when the query succeeded.
 */
#include "registry_reader.h"

#include <algorithm>
#include <vector>

#include "precheck_log.h"
#include "vettora/codes.h"
#include "win/registry.h"

namespace vettora {

std::int32_t GetRegistryValue(const char16_t* keyPath, const char16_t* valueName,
                              win::DWORD* type, win::BYTE* buffer, win::DWORD* size,
                              win::LONG* winError) {
  win::LONG ignored = 0;
  // Binds error to the caller's variable or to a local, so both failure paths report through one
  // name.
  win::LONG& error = winError != nullptr ? *winError : ignored;
  win::HKEY key = nullptr;
  error = win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, win::KEY_QUERY_VALUE, &key);
  if (error != win::ERROR_SUCCESS) return PRECHECK_REGISTRY_KEY_OPEN_FAILED;

  // The query writes into this copy, so the caller's buffer, type and size stay unchanged on
  // failure.
  std::vector<win::BYTE> data(*size);
  win::DWORD dataType = win::REG_NONE;
  win::DWORD dataSize = *size;
  error = win::RegQueryValueExW(key, valueName, nullptr, &dataType, data.data(), &dataSize);
  if (error != win::ERROR_SUCCESS) {
    win::RegCloseKey(key);
    Log(kLogError,
        u"PreCheck failed to get value \"%s\" from registry key \"%s\" due to error code %u.",
        valueName, keyPath, static_cast<unsigned>(error));
    return PRECHECK_REGISTRY_VALUE_READ_FAILED;
  }
  std::copy_n(data.begin(), dataSize, buffer);
  *type = dataType;
  *size = dataSize;
  win::RegCloseKey(key);
  return PRECHECK_SUCCESS;
}

}  // namespace vettora
