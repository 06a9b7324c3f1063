// The scan of dbvalid's report: it reports a sound database when one of its
// lines, trimmed of white space at both ends, reads "No errors reported"
// without regard to case.
#pragma once
#include <cstdio>

namespace schemora {

// Reads the open report to its end or to the first such line.
bool ReportSaysNoErrors(std::FILE* report);

}  // namespace schemora
