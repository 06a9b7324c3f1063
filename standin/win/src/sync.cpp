// A named mutex is a file of the machine's run/mutexes folder that each
// handle holds a shared flock on: the kernel drops it with the process. A
// creator that can take the exclusive lock finds no other holder; the guard
// file makes that test and the step down to the shared lock one step for
// every process.
#include "win/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "internal.h"
#include "processes_internal.h"
#include "win/last_error.h"
#include "win/machine.h"

namespace win {
namespace {

class MutexObject : public detail::HostObject {
 public:
  explicit MutexObject(int fd) : fd_(fd) {}
  ~MutexObject() override { Close(); }
  DWORD Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return ERROR_SUCCESS;
  }

 private:
  int fd_;
};

// The name as a host file name: letters, digits, "_-." kept, the rest
// %XXXX; a long one shortened to a prefix and a hash of the whole.
std::string FileNameOf(std::u16string_view name) {
  std::string out;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char16_t c : name) {
    hash = (hash ^ c) * 1099511628211ull;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
        c == u'-' || c == u'.') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%%%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  if (out.size() > 200) {
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, 100) + tail;
  }
  return "m-" + out;
}

HANDLE Failed(DWORD code) {
  SetLastError(code);
  return nullptr;
}

}  // namespace

HANDLE CreateMutexW(const void*, BOOL initialOwner, LPCWSTR name) {
  if (initialOwner) return Failed(ERROR_NOT_SUPPORTED);
  if (name == nullptr) {
    HANDLE handle = detail::AddHostObject(std::make_unique<MutexObject>(-1));
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  std::u16string_view text(name);
  if (text.size() > 260) return Failed(ERROR_FILENAME_EXCED_RANGE);
  std::string space;
  if (text.substr(0, 6) == u"Local\\") {
    text.remove_prefix(6);
  } else if (text.substr(0, 7) == u"Global\\") {
    text.remove_prefix(7);
    space = "global-";
  }
  if (text.find(u'\\') != std::u16string_view::npos) return Failed(ERROR_PATH_NOT_FOUND);

  const std::string folder = MachinePath("run/mutexes");
  ::mkdir(MachinePath("run").c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  const int guard = ::open((folder + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (guard < 0) return Failed(detail::ErrnoToWin(errno));
  while (::flock(guard, LOCK_EX) != 0 && errno == EINTR) {
  }
  const int fd = ::open((folder + "/" + space + FileNameOf(text)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  DWORD result = ERROR_SUCCESS;
  if (fd < 0) {
    result = detail::ErrnoToWin(errno);
  } else {
    // Under the guard nobody else holds the exclusive lock, so the shared
    // one is had at once.
    const bool created = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (::flock(fd, LOCK_SH) != 0) result = detail::ErrnoToWin(errno);
    else if (!created) result = ERROR_ALREADY_EXISTS;
  }
  ::close(guard);
  if (fd < 0) return Failed(result);
  if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS) {
    ::close(fd);
    return Failed(result);
  }
  HANDLE handle = detail::AddHostObject(std::make_unique<MutexObject>(fd));
  SetLastError(result);
  return handle;
}

}  // namespace win
