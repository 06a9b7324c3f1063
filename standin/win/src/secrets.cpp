// The secrets store of the machine (see win/secrets.h).
#include "win/secrets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

constexpr char kStoreFile[] = "secrets.ini";
constexpr char kLockFile[] = "secrets.lock";

struct StoreText {
  bool present = false;
  std::string text;
};

// Reads the whole store; ERROR_SUCCESS with present=false when there is none.
DWORD ReadStore(StoreText& store) {
  std::string path = MachinePath(kStoreFile);
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ERROR_SUCCESS;
    return errno == ELOOP || errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ERROR_CANTREAD;
    }
    if (n == 0) break;
    store.text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  store.present = true;
  return ERROR_SUCCESS;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Trimmed(std::string_view text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  std::size_t e = text.find_last_not_of(" \t");
  return std::string(text.substr(b, e - b + 1));
}

// The name of a "name=value" line, or "" for comments and blank lines.
std::string NameOf(const std::string& line) {
  std::string trimmed = Trimmed(line);
  if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') return "";
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? "" : Trimmed(std::string_view(line).substr(0, eq));
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Holds the store's lock file for one read-modify-write.
class StoreLock {
 public:
  StoreLock() {
    fd_ = ::open(MachinePath(kLockFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

std::optional<std::u16string> GetSecret(std::string_view name, std::u16string_view defaultValue) {
  StoreText store;
  if (DWORD code = ReadStore(store); code != ERROR_SUCCESS) {
    SetLastError(code);
    return std::nullopt;
  }
  for (const std::string& line : Lines(store.text)) {
    if (!SameName(NameOf(line), name)) continue;
    return FromUtf8(Unescape(std::string_view(line).substr(line.find('=') + 1)));
  }
  return std::u16string(defaultValue);
}

DWORD SetSecret(std::string_view name, std::u16string_view value) {
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  StoreLock lock;
  if (!lock.Held()) return ERROR_CANTWRITE;
  StoreText store;
  if (DWORD code = ReadStore(store); code != ERROR_SUCCESS) return code;

  std::string entry = std::string(name) + "=" + EscapeRecordText(ToUtf8(value));
  std::string text;
  bool replaced = false;
  for (const std::string& line : Lines(store.text)) {
    if (!replaced && SameName(NameOf(line), name)) {
      text += entry + "\n";
      replaced = true;
    } else if (!SameName(NameOf(line), name)) {
      text += line + "\n";
    }
  }
  if (!replaced) text += entry + "\n";

  std::string path = MachinePath(kStoreFile);
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_CANTWRITE;
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

}  // namespace win
