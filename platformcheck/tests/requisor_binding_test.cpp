// The dependency-interface calls vettora makes are exactly the DmiDep names
// the built library leaves undefined, each at its ordinal of requisor's
// export table.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "library_symbols.h"
#include "requisor_binding.h"

namespace vettora {
namespace {

TEST(RequisorBinding, TheLibraryCallsExactlyTheBoundExportsAtTheirOrdinals) {
  std::ifstream table(REQUISOR_EXPORTS_TABLE);
  ASSERT_TRUE(table) << REQUISOR_EXPORTS_TABLE;
  std::set<std::string> rows;
  for (std::string line; std::getline(table, line);) rows.insert(line);

  std::set<std::string> bound;
  for (const BoundExport& e : kRequisorBindings) {
    bound.insert(e.name);
    EXPECT_TRUE(rows.count(std::to_string(e.ordinal) + " " + e.name)) << e.name;
  }
  EXPECT_EQ(bound.size(), 5u);
  EXPECT_EQ(svtest::UndefinedSymbols(VETTORA_LIBRARY, "DmiDep"), bound);
}

}  // namespace
}  // namespace vettora
