// The "svmachine reg ..." verbs, in the manner of the Windows reg tool.
#pragma once
#include <string>
#include <vector>

namespace svtool {

// args are the words after "reg"; answers the exit code.
int RegVerb(const std::vector<std::string>& args);

}  // namespace svtool
