/*
 * Looks up the setup log folder in the registry, falls back to a fixed default, and creates a
 * mifs\backup folder beneath it; BackUpMif then copies a MIF into that folder under the same file
 * name. MakeMifBackupFolder must run first, because BackUpMif joins the folder it returns straight
 * to the file name. Failures come back as DMI status codes, not as Windows errors.
 */
#include "mif_backup.h"

#include <algorithm>
#include <vector>

#include "dmi/status.h"
#include "win/files.h"
#include "win/last_error.h"
#include "win/nls.h"
#include "win/registry.h"

namespace requisor {

namespace {

constexpr const char16_t* kSetupKey = u"Software\\Orvane\\Setup";
constexpr const char16_t* kDefaultFolder = u"C:\\sonavault\\";
constexpr std::size_t kMaxPath = 259;

std::u16string LogDirectory() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSetupKey, 0, win::KEY_QUERY_VALUE, &key) !=
      win::ERROR_SUCCESS)
    return kDefaultFolder;
  win::DWORD type = 0, size = 0;
  std::u16string folder;
  if (win::RegQueryValueExW(key, u"Log Directory", nullptr, &type, nullptr, &size) ==
          win::ERROR_SUCCESS &&
      type == win::REG_SZ && size != 0) {
    // The size is in bytes, so halving it and adding one zero character keeps the text terminated
    // even when the stored value has no terminator; for example, 24 bytes give 13 characters.
    std::vector<char16_t> data(size / 2 + 1, 0);
    if (win::RegQueryValueExW(key, u"Log Directory", nullptr, &type,
                              reinterpret_cast<win::BYTE*>(data.data()),
                              &size) == win::ERROR_SUCCESS &&
        type == win::REG_SZ)
      folder.assign(data.data());
  }
  win::RegCloseKey(key);
  return folder.empty() ? std::u16string(kDefaultFolder) : folder;
}

// Creates every missing folder of the path; a drive ("C:") is never created.
bool MakeFolders(const std::u16string& path) {
  for (std::size_t at = path.find(u'\\'); at != std::u16string::npos;
       at = path.find(u'\\', at + 1)) {
    // Separators at index 2 or below belong to the drive. In C:\a\mifs\backup the first one, at 2,
    // is skipped, then C:\a and C:\a\mifs are created.
    if (at <= 2) continue;
    std::u16string prefix = path.substr(0, at);
    if (!win::CreateDirectoryW(prefix.c_str(), nullptr) &&
        win::GetLastError() != win::ERROR_ALREADY_EXISTS)
      return false;
  }
  return win::CreateDirectoryW(path.c_str(), nullptr) ||
         win::GetLastError() == win::ERROR_ALREADY_EXISTS;
}

}  // namespace

std::uint32_t MakeMifBackupFolder(std::u16string* folder) {
  std::u16string path = LogDirectory() + u"mifs\\backup";
  if (path.size() > kMaxPath || !MakeFolders(path)) return DMI_FILE_ERROR;
  *folder = path + u"\\";
  return 0;
}

std::uint32_t BackUpMif(const std::u16string& folder, const std::u16string& mifPath,
                        std::u16string* copyPath) {
  // Windows takes "/" for "\" too: the file name is what follows either (or
  // a drive's colon), so the copy always lands in the backup folder.
  std::u16string path = mifPath;
  std::replace(path.begin(), path.end(), u'/', u'\\');
  const std::size_t end = path.find_last_of(u"\\:");
  const std::u16string name = end == std::u16string::npos ? path : path.substr(end + 1);
  *copyPath = folder + name;
  // Deleting the old copy would delete the MIF itself.
  const std::u16string source = end == std::u16string::npos ? u"" : path.substr(0, end + 1);
  // The source keeps its trailing separator so it compares with the folder, which ends in one too;
  // a bare file name gives an empty source and never matches.
  if (win::EqualNoCase(source, folder)) return 0;
  // Neither result is checked, so a missing or undeletable old copy is not an error here.
  win::SetFileAttributesW(copyPath->c_str(), win::FILE_ATTRIBUTE_NORMAL);
  win::DeleteFileW(copyPath->c_str());
  if (!win::CopyFileW(path.c_str(), copyPath->c_str(), win::FALSE))
    return win::GetLastError() == win::ERROR_NOT_ENOUGH_MEMORY ? DMI_OUT_OF_MEMORY
                                                                : DMI_FILE_ERROR;
  return 0;
}

}  // namespace requisor
