/*
 * Validates readystep's command line and fills a CommandLine from it. It also maps platform series
 * numbers to model names. One constant model table serves three jobs: it checks --target-platform,
 * it builds the list of allowed names shown in the usage and error texts, and PlatformModelName
 * looks series numbers up in it. Options are read left to right. The first bad option ends parsing
 * with an error text, and out may already hold the options read before it.
 */
#include "upgrade_inputs.h"

#include <array>
#include <string_view>

#include "win/text.h"

namespace readystep {
namespace {

struct Model {
  std::int32_t series;
  std::string_view name;
};
// Each row pairs a series number with its model name; ParseCommandLine accepts these names only as
// exact, case-sensitive matches.
constexpr std::array<Model, 7> kModels{{
    {2617, "2617k"}, {2618, "2618k"}, {5317, "5317m"}, {5318, "5318m"},
    {7391, "7391qd"}, {7392, "7392qd"}, {7395, "7395x"},
}};
constexpr std::array<std::string_view, 2> kConnectivities{"SMDI T1", "Proprietary CTI"};

// name picks the text to compare from each item, so one loop serves both the model table and the
// connectivity list.
template <typename List, typename Name>
bool Contains(const List& list, std::string_view value, Name name) {
  for (const auto& item : list)
    if (name(item) == value) return true;
  return false;
}

// Joins the names with commas, giving "2617k, 2618k, 5317m, …, 7395x".
std::string AllowedModels() {
  std::string text;
  for (const Model& m : kModels) text += (text.empty() ? "" : ", ") + std::string(m.name);
  return text;
}

// Splits "--name=value" or "--name value"; advances i past a separate value.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name, std::string& value) {
  const std::string& arg = args[i];
  // The character right after the name must be '=', so "--target-platform=7392qd" gives "7392qd",
  // while an argument such as "--target-platformX" matches neither form.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  // In the separate form, i is moved onto the value so that the caller's loop skips it. A name in
  // last place, with no value after it, falls through and becomes the "incomplete option" error.
  if (arg == name && i + 1 < args.size()) {
    value = args[++i];
    return true;
  }
  return false;
}

}  // namespace

std::string CommandLineUsage() {
  return "usage: readystep [--target-platform MODEL] [--target-connectivity \"SMDI T1\"|\"Proprietary CTI\"]\n"
         "                 [--platform-migration yes|no] [--demo-walk [--demo-walk-from 13|14|17]]\n"
         "  MODEL is one of " + AllowedModels() + " (default: the model of this server)\n"
         "  --target-connectivity defaults to \"SMDI T1\", --platform-migration to no\n"
         "  --demo-walk presses Next through the frames the server allows, then Finish or Cancel\n"
         "  --demo-walk-from shows that step right after the platform check (the steps between are skipped)\n";
}

// --help only sets a flag and parsing carries on. When an option is repeated, the last one wins.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& args, CommandLine& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--help" || args[i] == "-h") {
      out.help = true;
    } else if (args[i] == "--demo-walk") {
      // The exact "--demo-walk" is tested first, so "--demo-walk-from" is reached only through the
      // TakeValue forms.
      out.demoWalk = true;
    } else if (TakeValue(args, i, "--demo-walk-from", value)) {
      if (value != "13" && value != "14" && value != "17")
        return "readystep: --demo-walk-from \"" + value + "\" is not allowed; use 13, 14 or 17";
      // std::stoi always succeeds here, because only "13", "14" and "17" get past the check above.
      out.demoWalkFrom = static_cast<std::int16_t>(std::stoi(value));
    } else if (TakeValue(args, i, "--target-platform", value)) {
      if (!Contains(kModels, value, [](const Model& m) { return m.name; }))
        return "readystep: --target-platform \"" + value + "\" is not a model; use one of " + AllowedModels();
      out.inputs.targetPlatform = win::FromUtf8(value);
    } else if (TakeValue(args, i, "--target-connectivity", value)) {
      if (!Contains(kConnectivities, value, [](std::string_view c) { return c; }))
        return "readystep: --target-connectivity \"" + value +
               "\" is not allowed; use \"SMDI T1\" or \"Proprietary CTI\"";
      out.inputs.targetConnectivity = win::FromUtf8(value);
    } else if (TakeValue(args, i, "--platform-migration", value)) {
      if (value != "yes" && value != "no")
        return "readystep: --platform-migration \"" + value + "\" is not allowed; use yes or no";
      out.inputs.platformMigration = value == "yes";
    } else {
      return "readystep: unknown or incomplete option \"" + args[i] + "\"\n" + CommandLineUsage();
    }
  }
  // This check runs after the loop, so --demo-walk-from is accepted before or after --demo-walk.
  if (out.demoWalkFrom != 0 && !out.demoWalk) return std::string("readystep: --demo-walk-from needs --demo-walk");
  return std::nullopt;
}

// 7392 gives "7392qd", and a series missing from the table gives an empty name.
std::u16string PlatformModelName(std::int32_t series) {
  for (const Model& m : kModels)
    if (m.series == series) return win::FromUtf8(m.name);
  return {};
}

}  // namespace readystep
