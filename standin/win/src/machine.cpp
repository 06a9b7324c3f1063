// The machine root, Windows path mapping, the current directory and the
// action log.
#include "win/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "internal.h"
#include "win/text.h"

namespace win {

namespace {

// A process started inside the machine inherits its Windows working folder
// through SV_CWD; any other process starts at C:\.
std::u16string InitialDirectory() {
  // A set but empty SV_CWD counts as unset.
  const char* cwd = std::getenv("SV_CWD");
  return cwd && *cwd ? FromUtf8(cwd) : std::u16string(u"C:\\");
}

// Process-wide machine state behind one recursive mutex. Load resolves the root once, and resets
// holds the callbacks SetMachineRootForTest runs before switching roots.
struct RootState {
  std::recursive_mutex lock;
  // Set even when loading fails, so a bad or missing SV_MACHINE is reported from the cached error
  // without rereading the environment.
  bool loaded = false;
  std::string root;   // realpath of the machine, "" when none
  std::string error;  // why there is none
  std::u16string currentDirectory = InitialDirectory();
  std::vector<void (*)()> resets;
};

RootState& State() {
  static RootState state;
  return state;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads SV_MACHINE only on first use; later changes to the variable have no effect until
// SetMachineRootForTest clears the root. The caller holds s.lock.
void Load(RootState& s) {
  if (s.loaded) return;
  s.loaded = true;
  const char* env = std::getenv("SV_MACHINE");
  std::string root = env ? env : "";
  s.error = CheckMachine(root);
  if (!s.error.empty()) {
    s.root.clear();
    return;
  }
  char resolved[PATH_MAX];
  // When realpath fails, the root is kept exactly as given.
  s.root = ::realpath(root.c_str(), resolved) ? resolved : root;
}

// Splits at backslashes, dropping empty and "." components; ".." removes the
// previous one and fails when there is none.
bool Normalize(std::u16string_view rest, std::vector<std::u16string>& parts) {
  std::size_t start = 0;
  // The <= bound makes the loop visit the trailing empty piece too. For "\a\" it visits "", "a"
  // and "" and keeps only "a". For "\..\x" the ".." finds nothing to remove and the call returns
  // false.
  while (start <= rest.size()) {
    std::size_t end = rest.find(u'\\', start);
    if (end == std::u16string_view::npos) end = rest.size();
    std::u16string part(rest.substr(start, end - start));
    if (part == u"..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return true;
}

bool ValidComponent(const std::u16string& part) {
  for (char16_t c : part)
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u':') return false;
  return true;
}

// The existing entry of `dir` whose name equals `name` without regard to
// case, or "" when there is none.
std::string MatchEntry(const std::string& dir, const std::u16string& name) {
  std::string exact = ToUtf8(name);
  struct stat st{};
  // The exact spelling is tried first, so the folder is read only when the case differs. When
  // several entries fold equal, the first one readdir returns wins.
  if (::lstat((dir + "/" + exact).c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (detail::EqualNoCase(FromUtf8(e->d_name), name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Walks components down from a host folder as MapPath does: each existing
// one matched (without regard to case unless exactCase), a symbolic link
// refused (it could lead out of the machine), a missing one kept as spelt.
DWORD WalkComponents(const std::string& base, const std::vector<std::u16string>& all,
                     std::string& hostPath, bool exactCase = false) {
  std::string host = base;
  bool exists = IsDirectory(base);
  for (const auto& part : all) {
    if (!ValidComponent(part)) return ERROR_INVALID_NAME;
    const std::string spelt = ToUtf8(part);
    std::string name;
    struct stat st{};
    // Once a component is missing, exists stays false, and every later component is appended as
    // spelt without touching the disk.
    if (exists && exactCase)
      name = ::lstat((host + "/" + spelt).c_str(), &st) == 0 ? spelt : "";
    else if (exists)
      name = MatchEntry(host, part);
    host.append("/").append(name.empty() ? spelt : name);
    if (name.empty()) {
      exists = false;
      continue;
    }
    // Only matched components are checked, and a symbolic link at any level, the last one
    // included, refuses the whole path.
    if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
    // A component that is a file rather than a folder also clears exists, so anything after it is
    // kept as spelt.
    exists = ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  hostPath = host;
  return ERROR_SUCCESS;
}

}  // namespace

// Returns why root is not a usable machine, or "" when it is. The root must be non-empty, an
// existing directory, and hold machine.ini.
std::string CheckMachine(const std::string& root) {
  if (root.empty())
    return "SV_MACHINE is not set: it must name the directory of a simulated server "
           "(make one with: svmachine create <dir> <fixture>)";
  if (!IsDirectory(root))
    return "SV_MACHINE=" + root + ": the directory " + root + " does not exist";
  if (::access((root + "/machine.ini").c_str(), F_OK) != 0)
    return "SV_MACHINE=" + root + ": " + root +
           "/machine.ini is missing, so the directory is not a simulated server";
  return "";
}

const std::string& MachineRoot() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Load(s);
  // Throws on every call while there is no valid root, carrying the cached message.
  if (s.root.empty()) throw MachineError(s.error);
  return s.root;
}

namespace detail {
std::string MachineRootNoThrow() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Load(s);
  return s.root;
}
}  // namespace detail

// A callback that is already registered is ignored, so it runs once per root switch however often
// it is registered.
void OnMachineReset(void (*reset)()) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  for (auto* r : s.resets)
    if (r == reset) return;
  s.resets.push_back(reset);
}

// The resets run first, then the current directory goes back to its initial value. An empty root
// marks the state unloaded, so the next use rereads SV_MACHINE. A bad root is cached as an error,
// just as Load does.
void SetMachineRootForTest(const std::string& root) {
  auto& s = State();
  std::vector<void (*)()> resets;
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    resets = s.resets;
  }
  // Outside the lock: a reset takes its own stand-in's lock, which may be held
  // by a thread that is waiting for the machine root.
  for (auto* reset : resets) reset();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.currentDirectory = InitialDirectory();
  if (root.empty()) {
    s.loaded = false;
    s.root.clear();
    return;
  }
  s.loaded = true;
  s.error = CheckMachine(root);
  if (!s.error.empty()) {
    s.root.clear();
    return;
  }
  char resolved[PATH_MAX];
  s.root = ::realpath(root.c_str(), resolved) ? resolved : root;
}

std::string MachinePath(const std::string& relative) { return MachineRoot() + "/" + relative; }

std::u16string CurrentDirectory() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.currentDirectory;
}

void SetCurrentDirectoryW(const std::u16string& path) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.currentDirectory = path;
}

// Drive paths map under drives/<letter> and UNC paths under unc/<host>/<share>. Relative and
// rooted paths are first completed from the current directory, and forward slashes count as
// backslashes.
DWORD MapPath(const std::u16string& windowsPath, std::string& hostPath) {
  std::u16string path = windowsPath;
  for (auto& c : path)
    if (c == u'/') c = u'\\';
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  // Only the prefix is removed, so "\\?\C:\x" then maps like "C:\x".
  if (path.rfind(u"\\\\?\\", 0) == 0) path.erase(0, 4);  // long-path prefix
  if (path.rfind(u"\\\\.\\", 0) == 0) return ERROR_BAD_PATHNAME;  // devices

  std::string base;                  // host folder the components start from
  std::vector<std::u16string> fixed;  // components of the base itself (UNC host, share)
  std::u16string rest;
  const std::string& root = MachineRoot();
  auto isDrive = [](const std::u16string& p) {
    return p.size() >= 2 && p[1] == u':' &&
           ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
  };
  if (path.rfind(u"\\\\", 0) == 0) {
    // \\host\share\rest: host and share are the base; the rest cannot climb above it.
    std::u16string_view tail = std::u16string_view(path).substr(2);
    // Exactly two components are taken as host and share. For "\\srv", the first pass takes "srv"
    // and leaves the tail empty; the second pass then finds an empty share and fails.
    for (int i = 0; i < 2; ++i) {
      std::size_t end = tail.find(u'\\');
      std::u16string part(tail.substr(0, end));
      if (part.empty() || part == u"." || part == u"..") return ERROR_BAD_PATHNAME;
      fixed.push_back(part);
      tail = end == std::u16string_view::npos ? std::u16string_view() : tail.substr(end + 1);
    }
    base = root + "/unc";
    rest = tail;
  } else {
    if (!isDrive(path)) {
      std::u16string cwd = CurrentDirectory();
      // A rooted path takes the drive from the current directory: "\x" with cwd "C:\work" becomes
      // "C:\x".
      if (path[0] == u'\\')
        path = cwd.substr(0, 2) + path;
      else
        path = cwd + (cwd.empty() || cwd.back() == u'\\' ? u"" : u"\\") + path;
      // A UNC current directory makes the joined path start with "\\", so it is mapped again
      // through the UNC branch. Any other result without a drive letter is a bad path.
      if (!isDrive(path) && path.rfind(u"\\\\", 0) == 0) return MapPath(path, hostPath);
      if (!isDrive(path)) return ERROR_BAD_PATHNAME;
    }
    // Clearing bit 0x20 upper-cases the ASCII letter, so "c:" and "C:" both map to drives/C.
    char letter = static_cast<char>(path[0] & ~0x20);
    base = root + "/drives/" + std::string(1, letter);
    rest = path.substr(2);
  }

  std::vector<std::u16string> parts;
  // Climbing above the drive root or the UNC share is refused as access denied, not clamped.
  if (!Normalize(rest, parts)) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> all = fixed;
  all.insert(all.end(), parts.begin(), parts.end());

  return WalkComponents(base, all, hostPath);
}

// Unlike MapPath, the start folder is relative to the machine root with '/' separators, and
// matching is case-exact. Each extra component must be a single name that is not empty, "." or
// "..".
DWORD MapMachineComponents(const std::string& machineFolder,
                           const std::vector<std::u16string>& components, std::string& hostPath) {
  std::vector<std::u16string> all;
  // Empty pieces from leading, doubled or trailing slashes are skipped.
  for (std::size_t start = 0; start < machineFolder.size();) {
    std::size_t end = std::min(machineFolder.find('/', start), machineFolder.size());
    if (end > start) all.push_back(FromUtf8(machineFolder.substr(start, end - start)));
    start = end + 1;
  }
  for (const auto& c : components) {
    if (c.empty() || c == u"." || c == u".." || c.find_first_of(u"\\/") != std::u16string::npos)
      return ERROR_BAD_PATHNAME;
    all.push_back(c);
  }
  return WalkComponents(MachineRoot(), all, hostPath, true);
}

DWORD MapPathA(const std::string& windowsPath, std::string& hostPath) {
  return MapPath(ToWide(windowsPath), hostPath);
}

namespace {

bool AppendLine(const std::string& path, const std::string& line) {
  // O_APPEND places each line at the current end of the file. The file is opened and closed on
  // every call.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text = line + "\n";
  // A short write counts as failure and is not retried.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

// The append result is ignored, but MachinePath throws when there is no machine.
void RecordAction(const std::string& line) { AppendLine(MachinePath("actions.log"), line); }

bool RecordCall(const std::string& file, const std::string& line) {
  ::mkdir(MachinePath("run").c_str(), 0755);
  return AppendLine(MachinePath("run/" + file), line);
}

// Backslashes are doubled so escapes stay unambiguous: a newline becomes the two characters \n,
// and a literal backslash followed by n becomes \\n.
std::string EscapeRecordText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

namespace detail {

// Any errno not listed maps to ERROR_INVALID_FUNCTION.
DWORD ErrnoToWin(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_INVALID_FUNCTION;
  }
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
  // The temporary name carries the process id, so separate processes writing the same path use
  // different temporary files.
  std::string temp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  // Loops because write may accept fewer bytes than asked. A zero or negative return removes the
  // temporary file and fails.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // rename replaces path in one step, so a reader sees either the old contents or the new, never a
  // partial file.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace detail

}  // namespace win
