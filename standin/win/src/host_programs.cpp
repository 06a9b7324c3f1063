/*
 * Keeps named host programs in one process environment variable, as a ';'-separated list of
 * name=path pairs, so processes started afterwards inherit it. Registering appends a pair,
 * clearing unsets the variable, and lookup scans every pair.
 */
#include "win/host_programs.h"

#include <cstdlib>
#include <sstream>

namespace win::testhook {
namespace {

constexpr const char* kVariable = "SV_TEST_HOST_PROGRAMS";

std::string Registered() {
  const char* value = std::getenv(kVariable);
  return value ? value : "";
}

}  // namespace

bool RegisterHostProgram(const std::string& name, const std::string& hostPath) {
  // Names holding '/', ';' or '=' and host paths that are not absolute or hold ';' are refused,
  // since those characters would break the pair list.
  if (name.empty() || name.find_first_of("/;=") != std::string::npos || hostPath.empty() || hostPath.front() != '/' ||
      hostPath.find(';') != std::string::npos)
    return false;
  std::string list = Registered();
  if (!list.empty()) list += ';';
  list += name + "=" + hostPath;
  return ::setenv(kVariable, list.c_str(), 1) == 0;
}

void ClearHostPrograms() { ::unsetenv(kVariable); }

std::optional<std::string> RegisteredHostProgram(const std::string& name) {
  std::istringstream list(Registered());
  std::optional<std::string> found;
  for (std::string pair; std::getline(list, pair, ';');)
    if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
      found = pair.substr(name.size() + 1);  // the latest registration wins
  return found;
}

}  // namespace win::testhook
