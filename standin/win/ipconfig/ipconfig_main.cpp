// ipconfig: the IP configuration tool of the simulated server
// (C:\WINNT\system32\ipconfig.exe), for what the system asks of it:
//
//   ipconfig /all    prints the server's full TCP/IP configuration
//
// Any other use is refused with a message (exit code 1); nothing is changed.
#include <cstdio>
#include <string>

#include "network_configuration.h"
#include "win/machine.h"

namespace {

bool IsAll(const std::string& arg) {
  if (arg.size() != 4 || (arg[0] != '/' && arg[0] != '-')) return false;
  std::string word = arg.substr(1);
  for (char& c : word) c = static_cast<char>(c | 0x20);
  return word == "all";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::fprintf(stderr, "ipconfig: %s\n", e.what());
    return 1;
  }
  if (argc != 2 || !IsAll(argv[1])) {
    std::fputs("ipconfig: only \"/all\" is supported here\r\n", stderr);
    return 1;
  }
  const std::string text = ipconfig::AllText(ipconfig::ReadConfiguration());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
