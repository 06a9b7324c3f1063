// Reading back what the debug-print stand-in recorded, for tests. One line a
// print in $SV_MACHINE/run/debug.log:
//   module=<name> level=<n> mask=<n> text=<text>
// The text is UTF-8 with "\n", "\r" and "\\" escaped, and always comes last.
#pragma once
#include <fstream>
#include <string>
#include <vector>

namespace vxsm {

struct RecordedPrint {
  std::string module;
  int level = 0;
  int mask = 0;
  std::string text;  // still escaped: a "\n" of the print reads "\\n"
};

inline std::vector<RecordedPrint> ReadRecordedPrints(const std::string& machineRoot) {
  std::vector<RecordedPrint> prints;
  std::ifstream in(machineRoot + "/run/debug.log");
  for (std::string line; std::getline(in, line);) {
    RecordedPrint p;
    auto field = [&line](const std::string& name, bool last) {
      auto at = line.find(name + "=");
      if (at == std::string::npos) return std::string();
      at += name.size() + 1;
      return last ? line.substr(at) : line.substr(at, line.find(' ', at) - at);
    };
    p.module = field("module", false);
    auto number = [](const std::string& s) { return s.empty() ? 0 : std::stoi(s); };
    p.level = number(field("level", false));
    p.mask = number(field("mask", false));
    auto textAt = line.find(" text=");
    p.text = textAt == std::string::npos ? "" : line.substr(textAt + 6);
    prints.push_back(p);
  }
  return prints;
}

}  // namespace vxsm
