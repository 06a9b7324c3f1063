#include "dmi_log.h"

#include <cstdarg>

#include "win/file_io.h"
#include "win/files.h"
#include "win/format.h"
#include "win/last_error.h"

namespace mifcall {

namespace {

struct LogState {
  std::u16string path;  // as last built
  win::HANDLE file = win::INVALID_HANDLE_VALUE;
};

LogState& State() {
  static LogState state;
  return state;
}

void CloseLog(LogState& s) {
  if (s.file == win::INVALID_HANDLE_VALUE) return;
  win::CloseHandle(s.file);
  s.file = win::INVALID_HANDLE_VALUE;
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
  CloseLog(s);
}

namespace {

// Opened for appending, shared with every other writer and reader of the
// log, as the run-time library opens a file for "a": each line is written
// whole at the end, whoever wrote last.
void Append(const std::string& text, win::DWORD code) {
  LogState& s = State();
  if (s.path.empty()) return;
  if (s.file == win::INVALID_HANDLE_VALUE) {
    s.file = win::CreateFileW(s.path.c_str(), win::FILE_APPEND_DATA, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                              nullptr, win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file == win::INVALID_HANDLE_VALUE) return;  // dropped; the next message tries again
  }
  std::string line = text;
  if (code != 0) line += win::FormatA(" (Win32 rc=%u)", code);
  line += "\r\n";  // the log is a text file
  win::DWORD written = 0;
  if (!win::WriteFile(s.file, line.data(), static_cast<win::DWORD>(line.size()), &written, nullptr))
    CloseLog(s);  // the next message opens the log again
}

}  // namespace

// A message that cannot be written is dropped; logging never fails a call,
// nor changes the last error its caller may still read.
void LogMessage(const std::string& text, win::DWORD code) noexcept {
  const win::DWORD lastError = win::GetLastError();
  try {
    Append(text, code);
  } catch (...) {
  }
  win::SetLastError(lastError);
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
