// svinstall <install | upgrade | uninstall | reinstall>: runs the database
// install component (schemora's ComponentInstall) on the machine SV_MACHINE
// names, in a process of its own, as the product's installer does. Prints
// the failure's message and exits with the answer (0 or 2; 1 for a usage or
// machine error). Repeat it to resume where a run stopped.
// svinstall check <request>: the installer's next call, the post-install
// check (ComponentPostInstallCheck); prints its message and exits with its
// answer (0, 1 or 2).
#include <cstdio>
#include <cstring>
#include <string>

#include "schemora.h"
#include "win/machine.h"

namespace {

constexpr const char* kRequests[] = {"install", "upgrade", "uninstall", "reinstall"};

int Usage() {
  std::fprintf(stderr, "usage: svinstall [check] <install | upgrade | uninstall | reinstall>\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::strcmp(argv[1], "check") == 0;
  if (argc != 2 && !check) return Usage();
  const char* requestText = argv[argc - 1];
  unsigned request = 0;
  while (request < 4 && std::strcmp(requestText, kRequests[request]) != 0) ++request;
  if (request == 4) return Usage();
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::fprintf(stderr, "svinstall: %s\n", e.what());
    return 1;
  }
  char message[400] = {};
  if (check) {
    int answer = ComponentPostInstallCheck(message, request);
    std::fprintf(answer ? stderr : stdout, "svinstall: %s\n", message);
    return answer;
  }
  int answer = ComponentInstall(message, request);
  if (answer != 0) std::fprintf(stderr, "svinstall: %s\n", message);
  return answer;
}
