// An open registry key that closes itself, with typed reads and writes of
// its values and the names of its subkeys: the registry calls of
// registry.h, for code that wants values rather than buffers.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "win/registry.h"

namespace win {

class RegistryKey {
 public:
  // The key as RegOpenKeyExW / RegCreateKeyExW leave it; Status() tells.
  static RegistryKey Open(HKEY root, const std::u16string& path, REGSAM access = KEY_READ);
  static RegistryKey Create(HKEY root, const std::u16string& path, REGSAM access = KEY_ALL_ACCESS);
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool ok() const { return status_ == ERROR_SUCCESS; }
  LONG Status() const { return status_; }
  HKEY get() const { return key_; }

  // A REG_SZ or REG_EXPAND_SZ value without its trailing NULs (null or ""
  // name: the default value); nullopt when missing or of another type.
  std::optional<std::u16string> Text(const char16_t* name) const;
  // A REG_DWORD value; nullopt when missing or of another type.
  std::optional<DWORD> Dword(const char16_t* name) const;
  LONG SetText(const char16_t* name, const std::u16string& value);
  LONG SetDword(const char16_t* name, DWORD value);
  // Subkey names in the registry's order (empty when the key is not open).
  std::vector<std::u16string> SubKeys() const;

 private:
  RegistryKey(HKEY key, LONG status) : key_(key), status_(status) {}
  HKEY key_ = nullptr;
  LONG status_ = ERROR_FILE_NOT_FOUND;
};

}  // namespace win
