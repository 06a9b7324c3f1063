// bench_dba_passfile <file>: the engine administrator's login (row 10 of the
// built-in logins) as one line of the engine client's password file, its
// password read from the secrets store of the machine named by SV_MACHINE,
// as the system reads it. The file is made new, readable by its owner only;
// the user id goes to stdout. Lets the benchmarks run the engine tools with
// no password on their command lines; not a test.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "schemora/database_login.h"
#include "win/machine.h"
#include "win/text.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "bench_dba_passfile: %s\n", what.c_str());
  return 1;
}

// A field of the password file: ':' and '\' stand escaped.
std::string Field(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_dba_passfile <file>\n");
    return 2;
  }
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    return Fail(e.what());
  }
  const DatabaseLogin& login = kDatabaseLogins[kEngineAdminLogin];
  std::optional<std::u16string> password = DatabaseLoginPassword(kEngineAdminLogin);
  if (!password) return Fail("the machine's secrets store cannot be read");
  std::string user = win::ToUtf8(login.userId);
  std::string line = "*:*:*:" + Field(user) + ":" + Field(win::ToUtf8(*password)) + "\n";
  int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(std::string("cannot make ") + argv[1] + ": " + std::strerror(errno));
  bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  written = ::close(fd) == 0 && written;
  ::explicit_bzero(line.data(), line.size());
  ::explicit_bzero(password->data(), password->size() * sizeof(char16_t));
  if (!written) return Fail(std::string("cannot write ") + argv[1]);
  std::printf("%s\n", user.c_str());
  return 0;
}
