#include "dmi_log.h"

#include <cstdarg>
#include <cstdio>

#include "win/files.h"
#include "win/format.h"
#include "win/machine.h"

namespace mifcall {

namespace {

struct LogState {
  std::u16string path;   // as last built
  std::string openHost;  // host file of the open log
  std::FILE* file = nullptr;
};

LogState& State() {
  static LogState state;
  return state;
}

std::string HostOf(const std::u16string& path) {
  std::string host;
  return win::MapPath(path, host) == win::ERROR_SUCCESS ? host : std::string();
}

struct ErrorText {
  win::DWORD code;
  const char* text;
};

constexpr ErrorText kFileErrorTexts[] = {
    {0, "no error occurred"},
    {2, "the file or path was not found"},
    {3, "the file or path was not found"},
    {4, "the permitted number of open files was exceeded"},
    {5, "access to the file was denied"},
    {6, "the file handle is invalid"},
    {8, "the directory is full"},
    {15, "invalid drive specified"},
    {16, "the current working directory cannot be removed"},
    {17, "cannot rename a file to a different device"},
    {19, "the drive is write-protected"},
    {21, "hardware error"},
    {23, "hardware error"},
    {27, "hardware error"},
    {29, "hardware error"},
    {30, "hardware error"},
    {31, "hardware error"},
    {25, "could not set the file pointer"},
    {32, "the file is in use by another process"},
    {33, "the file is in use by another process"},
    {38, "the end of the file was reached"},
    {39, "the disk is full"},
    {112, "the disk is full"},
    {65, "network access was denied"},
    {80, "the file already exists"},
    {183, "the file already exists"},
    {131, "the program attempted to position the file pointer before BOF"},
    {145, "cannot delete a directory becuase it is not empty"},
    {161, "the pathname is invalid"},
    {167, "unable to lock a portion of the file"},
    {206, "the filename or extension is too long"},
};

}  // namespace

void SetLogPath(const std::u16string& logPath) {
  LogState& s = State();
  s.path = logPath;
  if (s.file != nullptr && HostOf(logPath) != s.openHost) {
    std::fclose(s.file);
    s.file = nullptr;
  }
}

namespace {

void Append(const std::string& text, win::DWORD code) {
  LogState& s = State();
  if (s.path.empty()) return;
  if (s.file == nullptr) {
    s.file = win::OpenFileW(s.path.c_str(), "ab");
    if (s.file == nullptr) return;  // dropped; the next message tries again
    s.openHost = HostOf(s.path);
  }
  std::string line = text;
  if (code != 0) line += win::FormatA(" (Win32 rc=%u)", code);
  line += "\r\n";  // the log is a text file
  std::fwrite(line.data(), 1, line.size(), s.file);
  std::fflush(s.file);
}

}  // namespace

// A message that cannot be written is dropped; logging never fails a call.
void LogMessage(const std::string& text, win::DWORD code) noexcept {
  try {
    Append(text, code);
  } catch (...) {
  }
}

void LogFormat(win::DWORD code, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  try {
    LogMessage(win::VFormatA(format, args), code);
  } catch (...) {
  }
  va_end(args);
}

const char* FileErrorText(win::DWORD code) {
  for (const auto& e : kFileErrorTexts)
    if (e.code == code) return e.text;
  return "unidentified file error";
}

}  // namespace mifcall
