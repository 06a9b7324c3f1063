// The three inputs about the planned upgrade that no check computes, and the
// command line of readystep that gives them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace readystep {

struct UpgradeInputs {
  // A model name ("7392qd"); empty: the model of this server, taken once the
  // platform check has named it (an upgrade in place).
  std::u16string targetPlatform;
  std::u16string targetConnectivity = u"SMDI T1";
  bool platformMigration = false;
};

struct CommandLine {
  UpgradeInputs inputs;
  bool demoWalk = false;  // walk the frames by itself and end (for the demo run)
  // With the demo walk: the step shown right after the platform check of
  // step 1 (13, 14 or 17; the steps between are skipped); 0: none.
  std::int16_t demoWalkFrom = 0;
  bool help = false;
};

// Parses readystep's own arguments (without the program name). Answers the
// error text for an unknown option or a value outside the allowed ones.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& args, CommandLine& out);
std::string CommandLineUsage();

// The model name of a platform series ("7392qd" for 7392); empty when unknown.
std::u16string PlatformModelName(std::int32_t series);

}  // namespace readystep
