// The install log writer: QMSI_WriteToInstallLogFile(A) and CInstallLog.
#include "install_log.h"

#include <cstring>
#include <optional>

#include "kitwright/install_log.h"
#include "text_conversion.h"
#include "win/clock.h"
#include "win/files.h"
#include "win/format.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/text.h"

namespace kitwright {

namespace {

constexpr char kFallbackInstallRoot[] = "D:\\Program Files\\Sonavault_Install\\";
constexpr char kDefaultFileName[] = "SonavaultInst.log";
constexpr char kSerializeFailure[] = "Log failed, error in serializing ";

// "Sonavault Install Root" under HKLM "SOFTWARE\Orvane", read into 260 bytes.
std::optional<std::string> ReadInstallRoot() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane", 0, win::KEY_READ, &key) != 0)
    return std::nullopt;
  char16_t buffer[CInstallLog::kPathBytes / 2 + 1] = {};
  win::DWORD size = CInstallLog::kPathBytes;
  win::LONG rc = win::RegQueryValueExW(key, u"Sonavault Install Root", nullptr, nullptr,
                                       reinterpret_cast<win::BYTE*>(buffer), &size);
  win::RegCloseKey(key);
  if (rc != 0) return std::nullopt;
  std::u16string_view root(buffer);
  if (root.size() > size / 2) root = root.substr(0, size / 2);
  return ToNarrowText(root);
}

}  // namespace

CInstallLog::CInstallLog() { Start(nullptr); }

CInstallLog::CInstallLog(const char* newPath) { Start(newPath); }

CInstallLog::CInstallLog(const char16_t* newPath) {
  if (!newPath || !*newPath) {
    Start(nullptr);
    return;
  }
  std::optional<std::string> narrow = ToNarrowText(newPath);
  if (narrow && TakePath(*narrow)) {
    Reopen();
  } else {
    isOpen = 1;  // an open attempt that failed
  }
}

CInstallLog::~CInstallLog() { Close(); }

void CInstallLog::Start(const char* newPath) {
  if (!newPath || !*newPath) newPath = DefaultPath();
  if (TakePath(newPath)) {
    Reopen();
  } else {
    isOpen = 1;
  }
}

// A path that does not fit is refused rather than cut: a cut path names
// another file.
bool CInstallLog::TakePath(std::string_view newPath) {
  path[0] = 0;
  if (newPath.size() >= kPathBytes) return false;
  std::memcpy(path, newPath.data(), newPath.size());
  path[newPath.size()] = 0;
  return true;
}

const char* CInstallLog::DefaultPath() {
  std::string folder = ReadInstallRoot().value_or(kFallbackInstallRoot);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  std::string full = folder + kDefaultFileName;
  if (full.size() >= kPathBytes) full = std::string(kFallbackInstallRoot) + kDefaultFileName;
  std::memcpy(defaultPath, full.c_str(), full.size() + 1);
  return defaultPath;
}

// Opened for reading too, so that a write can look at how the file ends.
int CInstallLog::Reopen() {
  if (isOpen) Close();
  stream = path[0] ? win::OpenFileA(path, "a+t") : nullptr;
  isOpen = 1;
  if (!stream) path[0] = 0;
  return stream ? 0 : 1;
}

void CInstallLog::Close() {
  if (stream && !pending.empty()) WriteWhole(pending);
  pending.clear();
  if (stream) std::fclose(stream);
  stream = nullptr;
  isOpen = 0;
}

int CInstallLog::SetFile(const char* newPath) {
  if (!newPath || !*newPath) return 0;
  Close();
  if (!TakePath(newPath)) {
    isOpen = 1;
    return 1;
  }
  return Reopen();
}

// Text mode: each LF byte goes out as CR LF. What is put goes out a line at
// a time: the text through its last line end, whole or not at all.
void CInstallLog::Put(std::string_view bytes) {
  if (!stream) return;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    pending.append(bytes.data() + start, end - start);
    if (lf == std::string_view::npos) break;
    pending += "\r\n";
    start = lf + 1;
  }
  const std::size_t through = pending.rfind('\n');
  if (through == std::string::npos) return;
  WriteWhole(std::string_view(pending).substr(0, through + 1));
  pending.erase(0, through + 1);
}

// A line reaches the log whole or not at all, and starts on a line of its
// own even after a writer died mid-line (AppendWhole).
void CInstallLog::WriteWhole(std::string_view text) { win::AppendWhole(stream, text, &cutLeft); }

CInstallLog& CInstallLog::operator<<(const char16_t* text) {
  std::optional<std::string> narrow;
  if (text && *text) narrow = ToNarrowText(text);
  if (narrow) {
    Put(*narrow);
  } else {
    Put(kSerializeFailure + std::to_string(win::GetLastError()) + "\n");
  }
  return *this;
}

CInstallLog& CInstallLog::operator<<(const char* text) {
  if (text) Put(text);
  return *this;
}

namespace {

constexpr char16_t kDefaultLogPath[] = u"C:\\Sonavault\\Sonavault.log";
// The setting is read into 520 bytes: 259 characters and the terminator.
constexpr win::DWORD kSettingBytes = 520;
constexpr std::size_t kSettingMaxChars = kSettingBytes / 2 - 1;

constexpr const char* kSeverityLetters[] = {"E", "W", "I"};
constexpr const char* kAudienceWords[] = {"DISTRIBUTOR", "PRODUCT SUPPORT", "DESIGNER"};

// 0 and 1 name themselves; every other value means the last entry.
const char* Pick(const char* const (&table)[3], int value) {
  return table[(value == 0 || value == 1) ? value : 2];
}

std::u16string ReadLogSetting() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Setup", 0, win::KEY_QUERY_VALUE,
                         &key) != 0)
    return kDefaultLogPath;
  char16_t buffer[kSettingBytes / 2 + 1] = {};
  win::DWORD size = kSettingBytes;
  win::LONG rc = win::RegQueryValueExW(key, u"Log", nullptr, nullptr,
                                       reinterpret_cast<win::BYTE*>(buffer), &size);
  win::RegCloseKey(key);
  if (rc != 0) return kDefaultLogPath;
  std::u16string_view value(buffer);
  if (value.size() > size / 2) value = value.substr(0, size / 2);
  // A value stored without its terminator can fill the buffer: 260
  // characters do not fit a 259-character setting either way.
  if (value.size() > kSettingMaxChars) return kDefaultLogPath;
  return std::u16string(value);
}

// Creates the folder level by level from the left; the first level (the
// drive) is never created, and "already exists" counts as made.
bool CreateFolderLevels(const std::u16string& folder) {
  if (folder.empty() || folder[0] == u'\\') return true;
  std::size_t first = folder.find(u'\\');
  if (first == std::u16string::npos) return true;
  std::u16string accumulated = folder.substr(0, first + 1);
  std::size_t start = first + 1;
  while (start < folder.size()) {
    std::size_t end = folder.find(u'\\', start);
    bool last = end == std::u16string::npos;
    std::u16string_view level =
        std::u16string_view(folder).substr(start, last ? std::u16string::npos : end - start);
    if (!level.empty()) {
      accumulated += level;
      if (!last) accumulated += u'\\';
      if (!win::CreateDirectoryW(accumulated.c_str(), nullptr) &&
          win::GetLastError() != win::ERROR_ALREADY_EXISTS)
        return false;
    }
    if (last) break;
    start = end + 1;
  }
  return true;
}

// The log file's path, with its folder made; nullopt when the line cannot
// be written (no folder part and no such file, or a folder not made).
std::optional<std::u16string> PrepareLogFile() {
  std::u16string path = ReadLogSetting();
  if (win::GetFileAttributesW(path.c_str()) != win::INVALID_FILE_ATTRIBUTES) return path;
  std::size_t lastBackslash = path.rfind(u'\\');
  if (lastBackslash == std::u16string::npos) return std::nullopt;
  if (!CreateFolderLevels(path.substr(0, lastBackslash))) return std::nullopt;
  return path;
}

std::u16string DateAndTime() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  return win::FormatW(u"%02.2u/%02.2u/%02.2u %02.2u:%02.2u", unsigned(now.wDay),
                      unsigned(now.wMonth), unsigned(now.wYear - 2000), unsigned(now.wHour),
                      unsigned(now.wMinute));
}

}  // namespace

}  // namespace kitwright

using kitwright::CInstallLog;

// A null source or message is written as an empty one.
SV_API int WINAPI QMSI_WriteToInstallLogFile(const char16_t* source, const char16_t* message,
                                             int severity, int audience) {
  std::optional<std::u16string> path = kitwright::PrepareLogFile();
  if (!path) return 0;
  CInstallLog log(path->c_str());
  log << kitwright::DateAndTime();
  log << u" | " << win::ToWide(kitwright::Pick(kitwright::kSeverityLetters, severity)) << u" || "
      << (source ? source : u"") << u" | " << (message ? message : u"") << u" || "
      << win::ToWide(kitwright::Pick(kitwright::kAudienceWords, audience)) << u"\n";
  return 1;
}

SV_API int WINAPI QMSI_WriteToInstallLogFileA(const char* source, const char* message,
                                              int severity, int audience) {
  std::optional<std::u16string> path = kitwright::PrepareLogFile();
  if (!path) return 0;
  CInstallLog log(path->c_str());
  log << kitwright::DateAndTime();
  log << " | " << kitwright::Pick(kitwright::kSeverityLetters, severity) << " || " << source
      << " | " << message << " || " << kitwright::Pick(kitwright::kAudienceWords, audience)
      << "\n";
  return 1;
}
