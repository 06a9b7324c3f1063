// The machine's file-system filters (file_filters.h).
#include "win/file_filters.h"

#include <map>
#include <mutex>
#include <vector>

#include "win/last_error.h"
#include "win/loader.h"
#include "win/registry.h"

namespace win {

namespace {

// The libraries the machine names, in value order ("" for a value that is no text).
std::vector<std::u16string> FilterLibraries() {
  std::vector<std::u16string> libraries;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFileSystemFiltersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return libraries;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD nameLength = 256, type = 0;
    BYTE data[520] = {};
    DWORD size = sizeof data - 2;
    LONG rc = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    std::u16string library;
    if (rc == ERROR_SUCCESS && type == REG_SZ)
      for (DWORD at = 0; at + 1 < size; at += 2) {
        char16_t c = static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (c == 0) break;
        library += c;
      }
    libraries.push_back(library);
  }
  RegCloseKey(key);
  return libraries;
}

struct LoadedFilter {
  HMODULE module;
  FilterDeleteFileProc entry;
};

// Each filter library is loaded once and stays for the life of the process.
FilterDeleteFileProc EntryOf(const std::u16string& library, DWORD* error) {
  static std::mutex lock;
  static auto* loaded = new std::map<std::u16string, LoadedFilter>;
  std::lock_guard guard(lock);
  if (auto it = loaded->find(library); it != loaded->end()) return it->second.entry;
  HMODULE module = LoadLibraryW(library.c_str());
  if (!module) {
    *error = GetLastError();
    return nullptr;
  }
  auto entry = reinterpret_cast<FilterDeleteFileProc>(GetProcAddress(module, kFilterDeleteFileEntry));
  if (!entry) {
    *error = GetLastError();
    FreeLibrary(module);
    return nullptr;
  }
  loaded->emplace(library, LoadedFilter{module, entry});
  return entry;
}

}  // namespace

DWORD RegisterFileSystemFilter(const std::u16string& name, const std::u16string& library) {
  HKEY key = nullptr;
  LONG rc =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFileSystemFiltersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                      static_cast<DWORD>((library.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

DWORD FiltersAllowDelete(const std::u16string& windowsPath, const std::string& hostPath) {
  for (const auto& library : FilterLibraries()) {
    DWORD error = ERROR_MOD_NOT_FOUND;
    FilterDeleteFileProc entry = library.empty() ? nullptr : EntryOf(library, &error);
    if (!entry) return error;
    if (DWORD refused = entry(windowsPath.c_str(), hostPath.c_str())) return refused;
  }
  return ERROR_SUCCESS;
}

}  // namespace win
