// svinstall <install | upgrade | uninstall | reinstall>: runs the database
// install component (schemora's ComponentInstall) on the machine SV_MACHINE
// names, in a process of its own, as the product's installer does. Prints
// the failure's message and exits with the answer (0 or 2; 1 for a usage or
// machine error). Repeat it to resume where a run stopped.
#include <cstdio>
#include <cstring>
#include <string>

#include "schemora.h"
#include "win/machine.h"

namespace {

constexpr const char* kRequests[] = {"install", "upgrade", "uninstall", "reinstall"};

int Usage() {
  std::fprintf(stderr, "usage: svinstall <install | upgrade | uninstall | reinstall>\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Usage();
  unsigned request = 0;
  while (request < 4 && std::strcmp(argv[1], kRequests[request]) != 0) ++request;
  if (request == 4) return Usage();
  try {
    win::MachineRoot();
  } catch (const win::MachineError& e) {
    std::fprintf(stderr, "svinstall: %s\n", e.what());
    return 1;
  }
  char message[400] = {};
  int answer = ComponentInstall(message, request);
  if (answer != 0) std::fprintf(stderr, "svinstall: %s\n", message);
  return answer;
}
