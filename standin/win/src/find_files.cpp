#include "win/find_files.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "win/file_info.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

struct Search {
  std::u16string folder;  // with its closing backslash
  std::vector<std::u16string> names;
  std::size_t next = 0;
};

std::mutex searchesLock;
std::set<Search*> searches;

Search* FindSearch(HANDLE handle) {
  std::lock_guard lock(searchesLock);
  auto* search = static_cast<Search*>(handle);
  return searches.count(search) ? search : nullptr;
}

// * is any run of characters, ? any one; both sides already case-folded.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  std::size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The next entry of the search that can be described, into *data.
bool Fill(Search* search, WIN32_FIND_DATAW* data) {
  while (search->next < search->names.size()) {
    const std::u16string& name = search->names[search->next++];
    if (name.size() >= std::size(data->cFileName)) continue;
    const std::u16string path = name == u"." || name == u".."
                                    ? search->folder.substr(0, search->folder.size() - 1)
                                    : search->folder + name;
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) continue;
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = info.dwFileAttributes;
    data->ftCreationTime = info.ftCreationTime;
    data->ftLastAccessTime = info.ftLastAccessTime;
    data->ftLastWriteTime = info.ftLastWriteTime;
    data->nFileSizeHigh = info.nFileSizeHigh;
    data->nFileSizeLow = info.nFileSizeLow;
    std::copy(name.begin(), name.end(), data->cFileName);
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string text(pattern);
  const std::size_t slash = text.find_last_of(u"\\/");
  if (slash == std::u16string::npos) {  // a name in the current folder
    std::u16string folder = CurrentDirectory();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return FindFirstFileW((folder + text).c_str(), data);
  }
  auto search = std::make_unique<Search>();
  search->folder = text.substr(0, slash + 1);
  std::u16string name = detail::FoldCase(text.substr(slash + 1));
  if (name == u"*.*") name.erase(1);  // every name
  std::string host;
  if (DWORD rc = MapPath(search->folder, host)) {
    SetLastError(rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) {
    const DWORD code = detail::ErrnoToWin(errno);
    SetLastError(code == ERROR_FILE_NOT_FOUND || code == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : code);
    return INVALID_HANDLE_VALUE;
  }
  const bool driveRoot = search->folder.size() == 3 && search->folder[1] == u':';
  std::vector<std::pair<std::u16string, std::u16string>> found;  // folded name, name
  while (dirent* entry = ::readdir(dir)) {
    const std::u16string entryName = FromUtf8(entry->d_name);
    if (driveRoot && (entryName == u"." || entryName == u"..")) continue;
    std::u16string folded = detail::FoldCase(entryName);
    if (!name.empty() && Matches(name, folded)) found.emplace_back(std::move(folded), entryName);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  for (auto& entry : found) search->names.push_back(std::move(entry.second));
  if (!Fill(search.get(), data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(searchesLock);
  searches.insert(search.get());
  SetLastError(ERROR_SUCCESS);
  return search.release();
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
  Search* search = FindSearch(handle);
  if (search == nullptr || data == nullptr) {
    SetLastError(search == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Fill(search, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  std::lock_guard lock(searchesLock);
  auto* search = static_cast<Search*>(handle);
  if (!searches.erase(search)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete search;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
