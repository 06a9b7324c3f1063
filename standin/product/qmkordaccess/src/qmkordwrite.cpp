// qmkordwrite <description> <KORD name>: writes a KORD record file of the
// machine named by SV_MACHINE from a text description
// (qmkord/record_file_writer.h), for fixtures.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "qmkord/record_file_writer.h"
#include "win/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qmkordwrite <description> <KORD name, such as _F1\\cust\\cust1\\qmsys>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qmkordwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!qmkord::WriteRecordFile(text.str(), win::FromUtf8(argv[2]), &error)) {
    std::fprintf(stderr, "qmkordwrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
