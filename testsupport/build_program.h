// The build's own programs run from a test as a person runs them from a
// shell, on the machine of SV_MACHINE (the test's).
#pragma once
#include <string>
#include <vector>

namespace svtest {

struct ProgramRun {
  int exit = -1;       // -1: the program did not end normally
  std::string out;  // its stdout and stderr together
};

// bin/<program> of the build with the arguments, each passed as it is;
// stdin is /dev/null.
ProgramRun RunBuildProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace svtest
