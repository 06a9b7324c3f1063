/*
 * Wraps one registry handle in a movable owner. Open and Create call the W functions and keep
 * either the new handle or a null handle together with the failing status. The destructor and move
 * assignment close a held handle with RegCloseKey, and a moved-from object holds no handle and
 * ERROR_FILE_NOT_FOUND. The readers and writers go through the same W calls and report failure as
 * an empty optional or as the status code.
 */
#include "win/registry_key.h"

#include <utility>

namespace win {

RegistryKey RegistryKey::Open(HKEY root, const std::u16string& path, REGSAM access) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, path.c_str(), 0, access, &key);
  return RegistryKey(status == ERROR_SUCCESS ? key : nullptr, status);
}

RegistryKey RegistryKey::Create(HKEY root, const std::u16string& path, REGSAM access) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                nullptr, &key, nullptr);
  return RegistryKey(status == ERROR_SUCCESS ? key : nullptr, status);
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), status_(std::exchange(other.status_, ERROR_FILE_NOT_FOUND)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    if (key_) RegCloseKey(key_);
    key_ = std::exchange(other.key_, nullptr);
    status_ = std::exchange(other.status_, ERROR_FILE_NOT_FOUND);
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  if (key_) RegCloseKey(key_);
}

std::optional<std::u16string> RegistryKey::Text(const char16_t* name) const {
  DWORD size = 0, type = 0;
  // The first call passes no buffer, to learn the type and byte size. Only REG_SZ and
  // REG_EXPAND_SZ are read.
  if (!ok() || RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  // One extra unit leaves room for a terminator. Example: "abc" stored with its terminator is 8
  // bytes, giving a buffer of 5 units.
  std::u16string text(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The string is cut to the 4 units actually returned and stripped of trailing NULs, leaving
  // "abc". An odd byte count drops its last byte.
  text.resize(size / 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

std::optional<DWORD> RegistryKey::Dword(const char16_t* name) const {
  DWORD value = 0, size = sizeof value, type = 0;
  // A stored value larger than four bytes makes the query fail with ERROR_MORE_DATA, so it gives
  // nullopt just like a wrong type.
  if (!ok() || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                   ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

LONG RegistryKey::SetText(const char16_t* name, const std::u16string& value) {
  if (!ok()) return status_;
  // The size includes the terminating NUL.
  return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

LONG RegistryKey::SetDword(const char16_t* name, DWORD value) {
  if (!ok()) return status_;
  return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::vector<std::u16string> RegistryKey::SubKeys() const {
  std::vector<std::u16string> names;
  if (!ok()) return names;
  for (DWORD index = 0;; ++index) {
    // Names of up to 255 units fit. The loop ends at the first call that does not succeed,
    // normally ERROR_NO_MORE_ITEMS past the last key.
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    // After a successful enumeration, length excludes the terminator.
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace win
