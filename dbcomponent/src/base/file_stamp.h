// Whether a run wrote a file: its last write before the run and after it.
// A tool run takes far longer than the file system's clock tick, so a file
// the run (re)wrote always shows a new last write.
#pragma once
#include <cstdint>
#include <optional>

namespace schemora {

// The file's last write (a FILETIME), nullopt when it does not exist.
std::optional<std::uint64_t> LastWrite(const char* windowsPath);

// Taken before a run; Written() tells after it whether the file exists and
// was written since.
class FileStamp {
 public:
  explicit FileStamp(const char* windowsPath) : path_(windowsPath), before_(LastWrite(windowsPath)) {}
  bool Written() const {
    std::optional<std::uint64_t> after = LastWrite(path_);
    return after && (!before_ || *after != *before_);
  }

 private:
  const char* path_;
  std::optional<std::uint64_t> before_;
};

}  // namespace schemora
