/*
 * Parses the engine's arguments in one pass. A word not starting with '-' or '/' is a database
 * file and "-hv..." gives the service key. Every other option is matched against a table of
 * value-taking options so that its value, attached or the next argument, is consumed. The table
 * depends on whether a file has come yet. Only -n values are kept: before any file they name the
 * engine, after one they name the latest file. Unknown switches are skipped.
 */
#include "engine_options.h"

#include <set>

namespace sqlany {

namespace {

// Server options that take a value, written "-c 8M" or "-c8M".
const std::set<std::string> kValueOptions = {
    "c", "ch", "cl", "ct", "ec", "ga", "gb", "gc", "gd", "ge", "gk", "gl", "gm", "gn", "gp",
    "gr", "gs", "gt", "gx", "n", "o", "os", "ot", "p", "s", "sb", "sc", "ti", "tl", "tq", "x",
    "xd", "y", "zl", "zo", "zr", "zs"};
// Options after a database file that take a value.
const std::set<std::string> kDatabaseValueOptions = {"n", "ek", "ds", "xp"};

std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

EngineOptions ParseEngineOptions(const std::vector<std::string>& args) {
  EngineOptions out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty()) continue;
    if (arg[0] != '-' && arg[0] != '/') {
      out.databases.push_back({arg, ""});
      continue;
    }
    std::string option = Lower(arg.substr(1));
    // The prefix test ignores case, but the key is cut from the original argument, so its case is
    // kept.
    if (option.rfind("hv", 0) == 0) {
      out.serviceKey = arg.substr(3);
      continue;
    }
    const auto& table = out.databases.empty() ? kValueOptions : kDatabaseValueOptions;
    std::string name, value;
    bool found = false;
    // Longest prefix in the table wins, and the value is cut from the original argument: "-ch8M"
    // lowers to "ch8m", fails at lengths 4 and 3, matches "ch" at 2, and takes "8M". An empty
    // value takes the next argument, and a missing one is the error.
    for (std::size_t n = option.size(); n > 0 && !found; --n) {
      if (table.count(option.substr(0, n))) {
        name = option.substr(0, n);
        value = arg.substr(1 + n);
        found = true;
      }
    }
    if (!found) continue;  // a switch without a value: nothing for us
    if (value.empty()) {
      if (i + 1 >= args.size()) {
        out.error = "option " + arg + " needs a value";
        return out;
      }
      value = args[++i];
    }
    if (name != "n") continue;
    if (out.databases.empty()) out.engineName = value;
    else out.databases.back().name = value;
  }
  return out;
}

}  // namespace sqlany
