// The export table: its ordinals are the ones the inventory classes bind.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dmi/ordinals.h"

namespace {

// Reads the export table file, skipping blank lines and lines that start with '#'; each other line
// gives an ordinal, then a name. A repeated ordinal or name is a non-fatal failure, and for a
// repeated name the first ordinal stays in the returned name-to-ordinal map.
std::map<std::string, unsigned> ReadTable() {
  std::ifstream in(MIFCALL_EXPORTS_TABLE);
  EXPECT_TRUE(in);
  std::map<std::string, unsigned> byName;
  std::set<unsigned> ordinals;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned ordinal = 0;
    std::string name;
    fields >> ordinal >> name;
    EXPECT_TRUE(ordinals.insert(ordinal).second) << "ordinal " << ordinal << " twice";
    EXPECT_TRUE(byName.emplace(name, ordinal).second) << name << " twice";
  }
  return byName;
}

TEST(DmiExportTable, HoldsTheWholeInterfaceWithTheBoundOrdinals) {
  std::map<std::string, unsigned> table = ReadTable();
  EXPECT_EQ(table.size(), 163u);
  unsigned lowest = ~0u, highest = 0;
  for (const auto& [name, ordinal] : table) {
    lowest = std::min(lowest, ordinal);
    highest = std::max(highest, ordinal);
  }
  EXPECT_EQ(lowest, 199u);
  EXPECT_EQ(highest, 482u);
  int checked = 0;
// Expanded once for each name and ordinal pair in DMI_MIFCALL_ORDINALS. operator[] yields 0 for a
// name the table lacks, so a missing export fails the comparison instead of throwing.
#define CHECK_ORDINAL(name, ordinal)            \
  EXPECT_EQ(table[#name], ordinal##u) << #name; \
  ++checked;
  DMI_MIFCALL_ORDINALS(CHECK_ORDINAL)
#undef CHECK_ORDINAL
  EXPECT_EQ(checked, 61);  // 23 management calls, 36 constructors and destructors, 2 duplicators
}

}  // namespace
