// readystep's command line: the three upgrade inputs and the demo walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade_inputs.h"
#include "win/text.h"

namespace readystep {
namespace {

// Each case gives the arguments and either part of the expected error or the accepted values.
// Unset inputs default to an empty platform, "SMDI T1" and no migration. A value may follow "=" or
// come as the next argument. Model names are case-sensitive, and an option with no value counts as
// incomplete.
TEST(WizardCommandLine, ValuesAreCheckedAgainstTheAllowedOnes) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the error text; empty: accepted
    std::string platform = "";
    std::string connectivity = "SMDI T1";
    bool migration = false;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--target-platform=7392qd"}, "", "7392qd"},
      {{"--target-platform", "5318m", "--platform-migration", "yes"}, "", "5318m", "SMDI T1", true},
      {{"--target-connectivity=Proprietary CTI"}, "", "", "Proprietary CTI"},
      {{"--target-connectivity", "SMDI T1", "--platform-migration=no"}, "", "", "SMDI T1", false},
      {{"--target-platform=7392QD"}, "is not a model"},
      {{"--target-platform=9999x"}, "use one of 2617k, 2618k, 5317m, 5318m, 7391qd, 7392qd, 7395x"},
      {{"--target-connectivity=T1"}, "use \"SMDI T1\" or \"Proprietary CTI\""},
      {{"--platform-migration=maybe"}, "use yes or no"},
      {{"--target-platform"}, "unknown or incomplete option"},
      {{"--frobnicate"}, "unknown or incomplete option \"--frobnicate\""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    CommandLine line;
    const std::optional<std::string> error = ParseCommandLine(c.args, line);
    if (c.error.empty()) {
      ASSERT_FALSE(error.has_value()) << *error;
      EXPECT_EQ(win::ToUtf8(line.inputs.targetPlatform), c.platform);
      EXPECT_EQ(win::ToUtf8(line.inputs.targetConnectivity), c.connectivity);
      EXPECT_EQ(line.inputs.platformMigration, c.migration);
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
  }
  // --demo-walk alone starts at step 0 and takes a separate start value. The refused lines below
  // show that --demo-walk-from=19 is rejected next to --demo-walk, and --demo-walk-from=17 is
  // rejected without it.
  CommandLine demo;
  EXPECT_FALSE(ParseCommandLine({"--demo-walk"}, demo).has_value());
  EXPECT_TRUE(demo.demoWalk);
  EXPECT_EQ(demo.demoWalkFrom, 0);
  CommandLine fromBackup;
  EXPECT_FALSE(ParseCommandLine({"--demo-walk", "--demo-walk-from", "17"}, fromBackup).has_value());
  EXPECT_EQ(fromBackup.demoWalkFrom, 17);
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--demo-walk", "--demo-walk-from=19"}, {"--demo-walk-from=17"}}) {
    CommandLine line;
    EXPECT_TRUE(ParseCommandLine(refused, line).has_value()) << refused.back();
  }
}

// Maps a series number to its model name. An unknown series gives an empty string.
TEST(WizardCommandLine, ModelNamesOfTheSeries) {
  EXPECT_EQ(PlatformModelName(7392), u"7392qd");
  EXPECT_EQ(PlatformModelName(2617), u"2617k");
  EXPECT_EQ(PlatformModelName(7395), u"7395x");
  EXPECT_EQ(PlatformModelName(1234), u"");
}

}  // namespace
}  // namespace readystep
