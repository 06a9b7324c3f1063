// "svmachine fingerprint [--compare <file>]": the catalog fingerprint
// (catalog_fingerprint.h) of the product database of the machine named by
// SV_MACHINE, the file that HKLM Software\Orvane\Database "DBPath" and
// "DBFileName" name. The engine service is started when it is not running,
// and stopped again afterwards.
//
// Without --compare the fingerprint is printed (exit code 0); with it, the
// database is compared with a fingerprint saved before and the differences
// are printed: exit code 0 when there is none, 3 when there are. Any
// failure: exit code 1 and the message on stderr.
#pragma once
#include <string>
#include <vector>

namespace svtool {

int FingerprintVerb(const std::vector<std::string>& args);

}  // namespace svtool
