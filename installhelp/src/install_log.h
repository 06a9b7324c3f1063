// CInstallLog: the 8-bit append stream behind the install-log exports. It
// lives for one export call: opened by its constructor, closed by its
// destructor. The file is written in text mode: every LF byte written goes
// out as CR LF, as the platform's text-mode stream writes it. A line reaches
// the file whole or not at all (a full disk takes none of it), and text
// after the last line end goes out when the log closes.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace kitwright {

class CInstallLog {
 public:
  static constexpr std::size_t kPathBytes = 260;

  // A null or empty path opens defaultPath.
  CInstallLog();
  explicit CInstallLog(const char* path);
  // The path is opened through its 8-bit form; a path with a character above
  // 255 has none, and the stream then stays closed (writes go nowhere).
  explicit CInstallLog(const char16_t* path);
  ~CInstallLog();
  CInstallLog(const CInstallLog&) = delete;
  CInstallLog& operator=(const CInstallLog&) = delete;

  // Closes if open, opens `path` for appending; isOpen is set whatever the
  // outcome and `path` emptied when the open fails. Nonzero = the open failed.
  int Reopen();
  void Close();
  // An empty path answers 0 and changes nothing; else close, take the path,
  // reopen and answer the failure state.
  int SetFile(const char* newPath);

  // The converting insert: UTF-16 text in the default character mapping. A
  // text that cannot be converted, or an empty one, is replaced by
  // "Log failed, error in serializing <last error>" and a line end.
  CInstallLog& operator<<(const char16_t* text);
  CInstallLog& operator<<(const std::u16string& text) { return *this << text.c_str(); }
  // 8-bit text goes in unchanged.
  CInstallLog& operator<<(const char* text);

  bool Failed() const { return stream == nullptr; }

 private:
  void Start(const char* newPath);
  bool TakePath(std::string_view newPath);
  const char* DefaultPath();
  void Put(std::string_view bytes);
  void WriteWhole(std::string_view text);

  std::FILE* stream = nullptr;
  std::string pending;   // put, not yet written: the text after its last line end
  bool cutLeft = false;  // a write that failed could not be cut back off
  char path[kPathBytes] = {};
  int isOpen = 0;
  char defaultPath[kPathBytes] = {};
};

}  // namespace kitwright
