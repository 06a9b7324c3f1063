// The bytes of DMI.dat, read back by the test's own parser at two sector sizes.
#include <gtest/gtest.h>

#include "dat_parser.h"
#include "dmi_fixture.h"

namespace {

using dattest::Dat;
using dmitest::AttrValue;

// Runs each test at the sector size given by the parameter. The size is passed to the base fixture
// and used again to parse the bytes of DMI.dat.
class DmiLayoutTest : public dmitest::DmiTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  DmiLayoutTest() : DmiTest(GetParam()) {}

  Dat Parsed() { return dattest::Parse(DatBytes(), GetParam()); }
  std::uint32_t S() const { return GetParam(); }
};

// True when every entry has zero id, offset, length, generation and data sum, and also for an
// empty table; the reserved words are not looked at.
bool AllZero(const std::vector<dattest::Entry>& table) {
  for (const auto& e : table)
    if (e.id || e.offset || e.length || e.generation || e.dataSum) return false;
  return true;
}

TEST_P(DmiLayoutTest, CreatesHeaderAndThreeEmptyTableCopies) {
  std::string bytes = DatBytes();
  // A new file holds the header and the three table copies, and it ends where a fourth copy would
  // start.
  EXPECT_EQ(bytes.size(), dattest::TableOffset(3, S()));  // no slot written yet
  Dat d = Parsed();
  EXPECT_EQ(d.magic, 0x1A494D44u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("DMI\x1A"));
  EXPECT_EQ(d.nextId, 1u);
  EXPECT_EQ(d.capacity, 512u);
  EXPECT_EQ(d.sectorSize, S());
  EXPECT_EQ(d.currentCopy, 0u);
  EXPECT_EQ(d.tableSums, (std::array<std::uint32_t, 3>{0, 0, 0}));
  EXPECT_EQ(d.searchStart, 0u);
  // Ids start at 1 and the header generation at 1. The commits shown below each raise the
  // generation by one.
  EXPECT_EQ(d.generation, 1u);
  EXPECT_EQ(d.reserved, (std::array<std::uint32_t, 5>{}));
  EXPECT_TRUE(d.headerSumOk);
  EXPECT_TRUE(d.headerPaddingZero);
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(AllZero(d.tables[j])) << "copy " << j;
  // The next open finds an empty database.
  ASSERT_EQ(Reopen(), 0u);
  EXPECT_TRUE(ListIds().empty());
}

TEST_P(DmiLayoutTest, InstallWritesStreamThenNextTableCopyThenHeader) {
  machine_.FixClock(2024, 1, 2, 3, 4, 5);
  // A fixed clock, so the stored install date is known.
  DmiId_t id = InstallFixture("component.mif");
  ASSERT_EQ(id, 1u);
  std::string bytes = DatBytes();
  Dat d = Parsed();
  EXPECT_EQ(d.nextId, 2u);
  // The install writes the next table copy, 1, and leaves copies 0 and 2 zeroed. It raises nextId
  // and the header generation to 2.
  EXPECT_EQ(d.currentCopy, 1u);
  EXPECT_EQ(d.generation, 2u);
  EXPECT_EQ(d.searchStart, 1u);
  EXPECT_TRUE(d.headerSumOk);
  EXPECT_TRUE(d.tableSumOk[1]);
  EXPECT_TRUE(AllZero(d.tables[0]));
  EXPECT_TRUE(AllZero(d.tables[2]));

  const dattest::Entry& e = d.tables[1][0];
  EXPECT_EQ(e.id, 1u);
  EXPECT_EQ(e.offset, dattest::SlotOffset(0, S()));
  EXPECT_EQ(e.generation, 1u);
  EXPECT_EQ(e.reserved, (std::array<std::uint32_t, 3>{}));
  EXPECT_TRUE(d.slotSumOk[0]);
  // The slot is written as far as the stream's sectors reach.
  EXPECT_EQ(bytes.size(), e.offset + dattest::Round(e.length, S()));
  // The bytes between the stream's end and the sector boundary sum to zero.
  EXPECT_EQ(dattest::Sum(bytes, e.offset + e.length, bytes.size() - e.offset - e.length), 0u);

  const dattest::Component& c = d.slots.at(0);
  EXPECT_EQ(c.id, 1u);
  EXPECT_EQ(c.reserved, 0u);
  EXPECT_EQ(c.generation, 1u);
  EXPECT_EQ(c.name, "Sonavault Server");
  EXPECT_EQ(c.language, "en|US|iso8859-1");
  EXPECT_EQ(c.secondLanguage, "en|US|iso8859-1");
  EXPECT_EQ(c.description, "Voice-messaging server software");
  ASSERT_EQ(c.groups.size(), 4u);  // MIF order, [Component] not a group
  EXPECT_EQ(c.groups[0].id, 1u);
  EXPECT_EQ(c.groups[1].id, 2u);
  EXPECT_EQ(c.groups[2].id, 10u);
  EXPECT_EQ(c.groups[3].id, 420u);

  // ComponentID: strings with length + 1; the date is the install time.
  const auto& idRow = c.groups[0].rows.at(0);
  EXPECT_EQ(idRow.number, 1u);
  ASSERT_EQ(idRow.values.size(), 5u);
  EXPECT_EQ(idRow.values[0].text, "Orvane");
  // Lengths include the terminator: "Orvane" is 6 characters stored as 7, and the date keeps its
  // 28-byte width plus one, 29.
  EXPECT_EQ(idRow.values[0].length, 7u);
  EXPECT_EQ(idRow.values[4].text, "20240102030405.000000+000");
  EXPECT_EQ(idRow.values[4].length, 29u);
  // An enumerated integer keeps its value and its name.
  const auto& os = c.groups[1].rows.at(0).values.at(4);
  EXPECT_EQ(os.integer, 10);
  EXPECT_EQ(os.text, "WINNT");
  // The table group has its two rows, numbered from 1.
  ASSERT_EQ(c.groups[2].rows.size(), 2u);
  EXPECT_EQ(c.groups[2].rows[1].number, 2u);
  EXPECT_EQ(c.groups[2].rows[1].values[0].integer, 2);
  EXPECT_EQ(c.groups[2].rows[1].values[2].text, "Legacy Fax Gateway");
  EXPECT_EQ(c.groups[2].rows[1].values[3].text, "");
  EXPECT_EQ(c.groups[2].rows[1].values[5].integer, 1);  // Excluded
  const auto& build = c.groups[3].rows.at(0).values.at(7);
  EXPECT_EQ(build.integer, 1);
  EXPECT_EQ(build.text, "Release");
}

TEST_P(DmiLayoutTest, RewriteMovesTheComponentAndAdvancesTheCopy) {
  DmiId_t first = InstallFixture("component.mif");
  DmiId_t second = InstallFixture("patch.mif");
  ASSERT_EQ(
      Set(first, dmi::kGroupInstallationInfo, {}, {{dmi::installation_info::kIsInstalled, 0}}), 0u);
  Dat d = Parsed();
  // Installs left the search at slot 2; the component left slot 0.
  EXPECT_EQ(d.currentCopy, 0u);
  EXPECT_EQ(d.searchStart, 1u);
  // Three commits advance the copy to 1, then 2, then wrap to 0, and take the generation from 1 to
  // 4. The rewritten component's entry and slot carry generation 3.
  EXPECT_EQ(d.generation, 4u);
  EXPECT_TRUE(d.headerSumOk);
  EXPECT_TRUE(d.tableSumOk[0]);
  // Slot 0 is free again, slot 1 still holds the second component, and slot 2 holds the rewritten
  // first one.
  EXPECT_EQ(d.tables[0][0].id, 0u);
  EXPECT_EQ(d.tables[0][1].id, second);
  EXPECT_EQ(d.tables[0][2].id, first);
  EXPECT_EQ(d.tables[0][2].generation, 3u);
  EXPECT_EQ(d.slots.at(2).generation, 3u);
  EXPECT_EQ(d.slots.at(2).groups[3].rows[0].values[0].integer, 0);
  EXPECT_EQ(d.slots.at(2).groups[3].rows[0].values[0].text, "False");
  // Listing follows the slots, so the rewritten component now comes last.
  EXPECT_EQ(ListIds(), (std::vector<DmiId_t>{second, first}));
  ASSERT_EQ(Reopen(), 0u);
  EXPECT_EQ(ListIds(), (std::vector<DmiId_t>{second, first}));
}

TEST_P(DmiLayoutTest, DeletionWritesOnlyTheTableAndTheHeader) {
  DmiId_t first = InstallFixture("component.mif");
  InstallFixture("suite.mif");
  std::string before = DatBytes();
  Dat was = dattest::Parse(before, S());
  ASSERT_EQ(DmiDeleteComponent(handle_, first), 0u);
  std::string after = DatBytes();
  Dat d = dattest::Parse(after, S());
  // A deletion moves to the next table copy, wrapping after 2, and keeps the search start. The
  // emptied entry carries the generation from before the deletion.
  std::uint32_t copy = (was.currentCopy + 1) % 3;
  EXPECT_EQ(d.currentCopy, copy);
  EXPECT_EQ(d.searchStart, was.searchStart);
  EXPECT_EQ(d.generation, was.generation + 1);
  EXPECT_EQ(d.tables[copy][0].id, 0u);
  EXPECT_EQ(d.tables[copy][0].generation, was.generation);
  // Outside the header sector and that table copy nothing changed.
  ASSERT_EQ(after.size(), before.size());
  std::size_t tableStart = dattest::TableOffset(copy, S()), tableEnd = tableStart + 16384;
  // The scan begins at S(), which skips the header sector, and it also skips the 16384 bytes of
  // the table copy that was written.
  for (std::size_t i = S(); i < after.size(); ++i)
    if (i < tableStart || i >= tableEnd) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  // Ids are never reused.
  DmiId_t next = InstallFixture("patch.mif");
  EXPECT_EQ(next, 3u);
}

TEST_P(DmiLayoutTest, RefusesAFileFromAnotherSectorSize) {
  InstallFixture("component.mif");
  std::string before = DatBytes();
  // Reopens with the other tested size, so the stored sector size no longer matches.
  std::uint32_t other = S() == 512 ? 4096 : 512;
  SetSectorSize(other);
  NewLogLines();
  // The open fails with 268, logs both sizes, and leaves the file untouched.
  EXPECT_EQ(Reopen(), 268u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{
                "The DMI database resides on an incompatible disk drive - original sector size " +
                std::to_string(S()) + ", current sector size " + std::to_string(other)});
  EXPECT_EQ(DatBytes(), before);
  // Closed after the failure: every call that needs the data fails the same way.
  DmiComponentList_t* list = nullptr;
  EXPECT_EQ(DmiListComponents(handle_, DMI_FIRST, 0, 0, 0, 0, &list), 268u);
  EXPECT_EQ(list, nullptr);
}

// Instances are named S512 and S4096 after their parameter.
INSTANTIATE_TEST_SUITE_P(SectorSizes, DmiLayoutTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return std::string("S").append(std::to_string(info.param)); });

}  // namespace
