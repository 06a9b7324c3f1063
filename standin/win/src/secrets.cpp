// The secrets store of the machine (see win/secrets.h).
#include "win/secrets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "win/last_error.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {
namespace {

constexpr char kStoreFile[] = "secrets.ini";
// The lock is a separate file because SetSecret replaces the store file by rename, so a lock taken
// on the store file itself would not carry over to the replacement.
constexpr char kLockFile[] = "secrets.lock";

// Overwrites the whole storage of a text that held secrets (past its end
// may lie an earlier, longer text), so that none stays in freed memory.
template <typename Text>
void Wipe(Text& text) {
  // Growing to the capacity brings every byte of the allocation into range, including leftovers of
  // an earlier, longer text; the volatile pointer keeps the compiler from dropping the zeroing
  // stores.
  text.resize(text.capacity());
  volatile auto* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// Used for plain buffers such as ReadStore's stack buffer; the volatile pointer keeps the zeroing
// from being optimized away.
void WipeBytes(char* data, std::size_t size) {
  volatile char* p = data;
  while (size--) *p++ = 0;
}

// A text that holds secrets: wiped when it goes.
struct SecretText {
  std::string text;
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Wipe(text); }
};

// Appends to a secret text; when it must grow, the old storage is wiped
// rather than left to the allocator as it is.
void AppendSecret(std::string& to, std::string_view more) {
  // A plain append past the capacity would reallocate and free the old block with the secret still
  // in it, so the copy is made by hand and the old storage is wiped first.
  if (to.size() + more.size() > to.capacity()) {
    std::string bigger;
    // The new size at least doubles; for example, capacity 15, size 10 and 4096 more bytes gives
    // max(30, 4106) = 4106.
    bigger.reserve(std::max(to.capacity() * 2, to.size() + more.size()));
    bigger.append(to);
    Wipe(to);
    to.swap(bigger);
  }
  to.append(more);
}

struct StoreText {
  bool present = false;
  SecretText whole;
};

// Reads the whole store; ERROR_SUCCESS with present=false when there is none.
DWORD ReadStore(StoreText& store) {
  std::string path = MachinePath(kStoreFile);
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, which is reported as access denied; a
  // missing file is not an error and leaves present false.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ERROR_SUCCESS;
    return errno == ELOOP || errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
  }
  struct stat st {};
  // The store is refused unless it is a regular file owned by the effective user with no group or
  // other permission bits; for example, mode 0640 fails because 0640 & 077 is 040.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  // Reserving the size seen by fstat, plus one, lets the reads usually fill the text without
  // AppendSecret having to reallocate; it grows only if the file got longer meanwhile.
  store.whole.text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char buffer[4096];
  DWORD result = ERROR_SUCCESS;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = ERROR_CANTREAD;
      break;
    }
    if (n == 0) break;
    AppendSecret(store.whole.text, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  // The stack buffer held the last chunk of the file, so it is zeroed before the function returns.
  WipeBytes(buffer, sizeof buffer);
  ::close(fd);
  // After a failed read, the partial text stays in `whole` and is wiped by SecretText's
  // destructor; present stays false.
  store.present = result == ERROR_SUCCESS;
  return result;
}

// The lines of the text, as views into it (no copies of secrets).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A trailing carriage return is dropped so CRLF files parse the same. A final newline adds no
    // empty line: "a\n\nb\n" gives "a", "", "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The comparison folds only ASCII letters, so "DbPass" and "dbpass" name the same entry.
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

std::string_view Trimmed(std::string_view text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// The name of a "name=value" line, or "" for comments and blank lines.
std::string_view NameOf(std::string_view line) {
  std::string_view trimmed = Trimmed(line);
  if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') return {};
  // The name is everything before the first '=', trimmed; a line with no '=' has no name.
  std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view{} : Trimmed(line.substr(0, eq));
}

// Into `out`, whose room suffices: the text never grows by unescaping.
void Unescape(std::string_view text, std::string& out) {
  // A backslash before n or r becomes a newline or carriage return, before anything else it yields
  // that character, and a lone trailing backslash is kept; "a\\nb" becomes "a", newline, "b". Each
  // output character uses at least one input character, so the reservation on an empty `out` is
  // never exceeded and no copy of the secret is reallocated.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
}

// Only letters, digits, '.', '_' and '-' are allowed, so a name can never contain '=', a comment
// mark, whitespace or a line break that would corrupt the line format.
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
    // A write that returns zero is treated as a failure so the loop cannot spin forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Holds the store's lock file for one read-modify-write.
class StoreLock {
 public:
  // flock blocks until any other process holding the lock releases it; closing the descriptor in
  // the destructor releases it.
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

// Reads the store without the lock and returns the first entry whose name matches, decoded from
// UTF-8. A missing store or a missing entry gives defaultValue, and a read failure gives none with
// the last error set.
std::optional<std::u16string> GetSecret(std::string_view name, std::u16string_view defaultValue) {
  StoreText store;
  if (DWORD code = ReadStore(store); code != ERROR_SUCCESS) {
    SetLastError(code);
    return std::nullopt;
  }
  for (std::string_view line : Lines(store.whole.text)) {
    if (!SameName(NameOf(line), name)) continue;
    SecretText plain;
    Unescape(line.substr(line.find('=') + 1), plain.text);
    std::u16string wide = FromUtf8(plain.text);
    std::optional<std::u16string> value(wide);  // a copy: a moved-from text keeps its bytes
    // The intermediate UTF-16 text is wiped; only the returned optional keeps the secret.
    Wipe(wide);
    return value;
  }
  return std::u16string(defaultValue);
}

// Replaces the whole store under the lock: it reads the current text, rebuilds it with the new
// entry, writes it to a temporary file and renames that over the store.
DWORD SetSecret(std::string_view name, std::u16string_view value) {
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  StoreLock lock;
  if (!lock.Held()) return ERROR_CANTWRITE;
  StoreText store;
  if (DWORD code = ReadStore(store); code != ERROR_SUCCESS) return code;

  SecretText plain, escaped, text;
  plain.text = ToUtf8(value);
  // Escaped here, into room that suffices, as EscapeRecordText would.
  escaped.text.reserve(plain.text.size() * 2);
  for (char c : plain.text) {
    if (c == '\n') escaped.text += "\\n";
    else if (c == '\r') escaped.text += "\\r";
    else if (c == '\\') escaped.text += "\\\\";
    else escaped.text += c;
  }
  std::string_view entry = escaped.text;
  // The extra 3 bytes cover the '=' and the newline of the new entry.
  text.text.reserve(store.whole.text.size() + name.size() + entry.size() + 3);
  auto add = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    AppendSecret(text.text, a);
    AppendSecret(text.text, b);
    AppendSecret(text.text, c);
    AppendSecret(text.text, "\n");
  };
  bool replaced = false;
  for (std::string_view line : Lines(store.whole.text)) {
    // The first matching line is replaced in place and later lines with the same name are dropped;
    // every other line, comments included, is kept in order.
    if (!replaced && SameName(NameOf(line), name)) {
      add(name, "=", entry);
      replaced = true;
    } else if (!SameName(NameOf(line), name)) {
      add(line);
    }
  }
  if (!replaced) add(name, "=", entry);

  std::string path = MachinePath(kStoreFile);
  // The temporary name includes the pid so concurrent writers never share a file; a leftover from
  // an earlier crash is unlinked so the O_EXCL open can succeed.
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_CANTWRITE;
  // fchmod sets exactly 0600, which ReadStore requires; fsync puts the data on disk before the
  // rename makes it visible.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text.text) && ::fsync(fd) == 0;
  // close runs before ok is tested, so the descriptor is closed even after a failed write.
  ok = ::close(fd) == 0 && ok;
  // rename replaces the store in a single step, so readers see either the old text or the new one,
  // never a partial file.
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

}  // namespace win
