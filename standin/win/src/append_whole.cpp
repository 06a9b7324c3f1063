// AppendWhole (files.h): a log line whole or not at all, over the host's
// file lock, positioned writes and truncation.
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "win/files.h"

namespace win {

void AppendWhole(std::FILE* stream, std::string_view text, bool* cutLeft) {
  const int fd = ::fileno(stream);
  if (text.empty() || ::flock(fd, LOCK_EX) != 0) return;
  const off_t before = ::lseek(fd, 0, SEEK_END);
  char last = '\n';
  std::string out;
  if (*cutLeft || (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n')) out = "\r\n";
  out += text;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cut back what the disk took of it; should even that fail, the next
  // append starts with a line end.
  *cutLeft = done < out.size() && (before < 0 || ::ftruncate(fd, before) != 0);
  ::flock(fd, LOCK_UN);
}

}  // namespace win
