// vorntsp <file.sql>: makes the legacy data source "vorn_tsp" of the machine
// named by SV_MACHINE from the SQL text of the file (vorntsp.h).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "vorntsp.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorntsp <file.sql>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vorntsp: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!vorntsp::BuildTspDataSource(text.str(), &error)) {
    std::fprintf(stderr, "vorntsp: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
