// Reading back what the event stand-in recorded, for tests. One line an
// event in $SV_MACHINE/run/events.log:
//   source=<n> args=<a1>,<a2>,<a3> id=<event id> detail=<n> number=<n> block=zero|set text=<text>
// The text is UTF-8 with "\n", "\r" and "\\" escaped, and always comes last.
#pragma once
#include <fstream>
#include <string>
#include <vector>

namespace vxflt {

struct RecordedEvent {
  int source = 0;
  std::string args;
  unsigned id = 0;
  long detail = 0;
  long number = 0;
  bool blockZero = false;
  std::string text;
  std::string line;  // the whole recorded line
};

inline std::string Field(const std::string& line, const std::string& name) {
  std::string key = " " + name + "=";
  std::string padded = " " + line;
  auto at = padded.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (name == "text") return padded.substr(at);
  return padded.substr(at, padded.find(' ', at) - at);
}

inline std::vector<RecordedEvent> ReadRecordedEvents(const std::string& machineRoot) {
  std::vector<RecordedEvent> events;
  std::ifstream in(machineRoot + "/run/events.log");
  for (std::string line; std::getline(in, line);) {
    RecordedEvent e;
    e.line = line;
    e.source = std::stoi(Field(line, "source").empty() ? "0" : Field(line, "source"));
    e.args = Field(line, "args");
    e.id = static_cast<unsigned>(std::stoul(Field(line, "id").empty() ? "0" : Field(line, "id")));
    e.detail = std::stol(Field(line, "detail").empty() ? "0" : Field(line, "detail"));
    e.number = std::stol(Field(line, "number").empty() ? "0" : Field(line, "number"));
    e.blockZero = Field(line, "block") == "zero";
    e.text = Field(line, "text");
    events.push_back(e);
  }
  return events;
}

}  // namespace vxflt
