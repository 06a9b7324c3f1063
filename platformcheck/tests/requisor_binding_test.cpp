// The dependency-interface calls vettora makes are exactly the DmiDep names
// the built library leaves undefined, each at its ordinal of requisor's
// export table.
#include "requisor_binding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace vettora {
namespace {

std::set<std::string> UndefinedDmiDepNames(const std::string& library) {
  std::set<std::string> names;
  std::FILE* nm = ::popen(("nm -D --undefined-only " + library).c_str(), "r");
  EXPECT_NE(nm, nullptr);
  if (nm == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    if (name.rfind("DmiDep", 0) == 0) names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(::pclose(nm), 0);
  return names;
}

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
  EXPECT_EQ(UndefinedDmiDepNames(VETTORA_LIBRARY), bound);
}

}  // namespace
}  // namespace vettora
