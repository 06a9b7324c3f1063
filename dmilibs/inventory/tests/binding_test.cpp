// The mifcall exports invenkit binds are exactly the Dmi* names the built
// library leaves undefined. (Their ordinals come from dmi/ordinals.h, which
// mifcall's own export test holds to its table.)
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "library_symbols.h"
#include "mifcall_binding.h"

namespace {

TEST(MifcallBinding, TheLibraryCallsExactlyTheBoundExports) {
  std::set<std::string> bound;
  for (const invenkit::BoundExport& e : invenkit::kMifcallBindings) bound.insert(e.name);
  EXPECT_EQ(bound.size(), 37u);
  EXPECT_EQ(svtest::UndefinedSymbols(INVENKIT_LIBRARY, "Dmi"), bound);
}

}  // namespace
