/*
 * Runs nm -D --undefined-only on the library through popen. For each output line it keeps the
 * second field, cut at '@', when that field begins with the prefix.
 */
#include "library_symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace svtest {

std::set<std::string> UndefinedSymbols(const std::string& library, std::string_view prefix) {
  std::set<std::string> names;
  std::FILE* nm = ::popen(("nm -D --undefined-only " + library).c_str(), "r");
  EXPECT_NE(nm, nullptr);
  if (nm == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    // For example, a second field of "foo@VER" is stored as "foo".
    if (name.starts_with(prefix)) names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(::pclose(nm), 0);
  return names;
}

}  // namespace svtest
