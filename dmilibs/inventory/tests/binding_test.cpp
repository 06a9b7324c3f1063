// The mifcall exports invenkit binds are exactly the Dmi* names the built
// library leaves undefined. (Their ordinals come from dmi/ordinals.h, which
// mifcall's own export test holds to its table.)
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "mifcall_binding.h"

namespace {

std::set<std::string> UndefinedDmiNames(const std::string& library) {
  std::set<std::string> names;
  std::FILE* nm = ::popen(("nm -D --undefined-only " + library).c_str(), "r");
  EXPECT_NE(nm, nullptr);
  if (nm == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    if (name.rfind("Dmi", 0) == 0) names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(::pclose(nm), 0);
  return names;
}

TEST(MifcallBinding, TheLibraryCallsExactlyTheBoundExports) {
  std::set<std::string> bound;
  for (const invenkit::BoundExport& e : invenkit::kMifcallBindings) bound.insert(e.name);
  EXPECT_EQ(bound.size(), 37u);
  EXPECT_EQ(UndefinedDmiNames(INVENKIT_LIBRARY), bound);
}

}  // namespace
