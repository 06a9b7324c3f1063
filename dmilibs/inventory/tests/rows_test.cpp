// Row groups: loading whole tables, replacing rows by their keys, deleting
// rows, and rows built from a reply by hand.
#include <cstring>
#include <set>

#include "dmi/mifcall.h"
#include "dmi_memory.h"
#include "inventory_fixture.h"
#include "value_lists.h"

namespace {

using invenkittest::InventoryTest;

// Adds a way to read what the provider actually stored, so tests can compare DMI.dat's contents
// with what the row classes show.
class RowsTest : public InventoryTest {
 protected:
  // The stored texts of one attribute over every row of a group, read from
  // the provider itself (no load rules).
  std::vector<std::string> StoredColumn(DmiId_t component, DmiId_t group, DmiId_t attribute);
};

// Walks a group with GetFirstRow and then GetNextRow, keyed on the previous reply. Group 9 is
// keyed by attributes 1, 2 and 3; other groups get an empty key list. For each row it collects the
// string body of the value with the wanted attribute id. The walk stops at the first nonzero
// status, and whatever reply is left is then freed.
std::vector<std::string> RowsTest::StoredColumn(DmiId_t component, DmiId_t group,
                                                DmiId_t attribute) {
  std::vector<std::string> texts;
  const DmiGroupInfo_t info{group, nullptr, nullptr, nullptr, nullptr, nullptr};
  DmiAttributeIds_t keys{0, nullptr};
  int status = 0;
  invenkit::DmiPtr<DmiAttributeIds_t> ids(DmiNewAttributeIds(3, nullptr, &status));
  for (DmiUnsigned_t i = 0; i < 3; ++i) ids->list[i] = i + 1;
  DmiGroupInfo_t keyed = info;
  keyed.keyList = group == 9 ? ids.get() : &keys;
  DmiMultiRowData_t* reply = nullptr;
  for (DmiErrorStatus_t rc = invenkit::GetFirstRow(component, group, kDmiSessionHandle, &reply);
       rc == 0; rc = invenkit::GetNextRow(component, keyed, kDmiSessionHandle, &reply)) {
    const DmiAttributeValues_t* values = reply->list[0].values;
    for (DmiUnsigned_t i = 0; i < values->size; ++i)
      if (values->list[i].id == attribute) texts.emplace_back(values->list[i].data.value.str->body);
  }
  DmiFreeMultiRowData(reply, nullptr);
  return texts;
}

// Collects each row's product in list order, so a whole list can be compared in one check.
std::vector<std::u16string> Products(const CDmiSWSubcomponentList& list) {
  std::vector<std::u16string> products;
  for (const CDmiSWSubcomponentRow* row : list) products.push_back(row->Product());
  return products;
}

// Group 10 of component.mif loads as two dependency rows, and an empty MaxVersion stands for no
// upper bound.
TEST_F(RowsTest, LoadsATableToItsEndAndReadsNoFurther) {
  DmiId_t id = InstallFixture("component.mif");
  CDmiSWComponent component;
  Seek(&component, id);
  ASSERT_EQ(session_.LoadComponentGroup(&component, 10), 0u);
  CDmiSWCompDependList* rows = session_.CompDependListGrp(&component);
  ASSERT_EQ(rows->GetCount(), 2u);
  EXPECT_EQ(rows->GetAt(0)->Product(), u"Sonavault Database");
  EXPECT_EQ(rows->GetAt(0)->MinVersion(), u"04.00.00.00");
  EXPECT_EQ(rows->GetAt(0)->DependType(), 2);
  EXPECT_EQ(rows->GetAt(1)->Product(), u"Legacy Fax Gateway");
  EXPECT_EQ(rows->GetAt(1)->MaxVersion(), u"");  // no bound

  // After the last row the next one is not found and the reply is gone.
  DmiMultiRowData_t* reply = nullptr;
  ASSERT_EQ(invenkit::GetFirstRow(id, 10, kDmiSessionHandle, &reply), 0u);
  // The key list names only attribute 1. The step after the first row returns value 2 in that
  // attribute, and the step past it returns 266.
  DmiAttributeIds_t key{1, nullptr};
  DmiId_t index = 1;
  key.list = &index;
  const DmiGroupInfo_t group{10, nullptr, nullptr, nullptr, nullptr, &key};
  ASSERT_EQ(invenkit::GetNextRow(id, group, kDmiSessionHandle, &reply), 0u);
  EXPECT_EQ(reply->list[0].values->list[0].data.value.integer, 2);
  EXPECT_EQ(invenkit::GetNextRow(id, group, kDmiSessionHandle, &reply), 266u);
  EXPECT_EQ(reply, nullptr);
}

// Subcomponent keys match without regard to case, so ACME/server/1.0 replaces Acme/Server/1.0, and
// the replacement now comes after Database. A row with new keys is appended. After Reopen the
// stored order and the replacement's id and install info are what the list showed.
TEST_F(RowsTest, AStoredRowReplacesTheRowWithItsKeys) {
  svtest::Mif suite("Suite", "1.0", "Acme");
  suite.members = {{"Server", "1.0", "Acme"}, {"Database", "1.0", "Acme"}};
  DmiId_t id = Install(suite.Text());
  CDmiSWComponent component;
  Seek(&component, id);
  CDmiSWSubcomponentList* rows = session_.SubcomponentListGrp(&component);
  ASSERT_EQ(rows->GetCount(), 2u);
  // Allocated with new because a stored row joins the list, and the list then owns it.
  auto* replacement = new CDmiSWSubcomponentRow(u"ACME", u"server", u"1.0", 7, u"replaced");
  ASSERT_EQ(session_.StoreComponentRow(&component, 9, replacement), 0u);
  // The old row object is gone from the list (and deleted); the new one is in.
  EXPECT_EQ(Products(*rows), (std::vector<std::u16string>{u"Database", u"server"}));
  EXPECT_TRUE(rows->Contains(replacement));

  auto* added = new CDmiSWSubcomponentRow(u"Acme", u"Reports", u"1.0", 0, u"");
  ASSERT_EQ(session_.StoreComponentRow(&component, 9, added), 0u);
  EXPECT_EQ(rows->GetCount(), 3u);

  Reopen();
  CDmiSWComponent again;
  Seek(&again, id);
  CDmiSWSubcomponentList* stored = session_.SubcomponentListGrp(&again);
  EXPECT_EQ(Products(*stored), (std::vector<std::u16string>{u"Database", u"server", u"Reports"}));
  EXPECT_EQ(stored->GetAt(1)->ComponentID(), 7);
  EXPECT_EQ(stored->GetAt(1)->InstallInfo(), u"replaced");
}

TEST_F(RowsTest, ALoadedRowOfTheMakerIsStoredUnderItsStoredKeys) {
  // suite.mif's members are stored under "Orvane" and read as
  // "Orvane Networks"; storing one must replace it, not add a second row.
  DmiId_t id = InstallFixture("suite.mif");
  CDmiSWComponent component;
  Seek(&component, id);
  CDmiSWSubcomponentList* rows = session_.SubcomponentListGrp(&component);
  ASSERT_EQ(rows->GetCount(), 2u);
  CDmiSWSubcomponentRow* server = rows->GetAt(0);
  EXPECT_EQ(server->Manufacturer(), u"Orvane Networks");
  // Only ComponentID changes, so the keys stay the same and the store must match the existing row.
  server->ComponentID(12);
  ASSERT_EQ(session_.StoreComponentRow(&component, 9, server), 0u);
  EXPECT_EQ(rows->GetCount(), 2u);
  // Both rows keep the stored "Orvane", so the longer name shown on load is not written back. The
  // stored row is written after the other, which is why Server reads second after Reopen.
  EXPECT_EQ(StoredColumn(id, 9, 1), (std::vector<std::string>{"Orvane", "Orvane"}));
  EXPECT_EQ(StoredColumn(id, 9, 2),
            (std::vector<std::string>{"Sonavault Database", "Sonavault Server"}));
  Reopen();
  CDmiSWComponent again;
  Seek(&again, id);
  CDmiSWSubcomponentList* stored = session_.SubcomponentListGrp(&again);
  ASSERT_EQ(stored->GetCount(), 2u);
  EXPECT_EQ(stored->GetAt(1)->Product(), u"Sonavault Server");
  EXPECT_EQ(stored->GetAt(1)->ComponentID(), 12);
}

// Twenty members are each stored twice, with ComponentID set to 100*mark+i. Every store must
// replace its row rather than add one, so after reload there are still twenty rows, and their ids
// run from 200 to 219.
TEST_F(RowsTest, ASuiteOfTwentyMembersMarkedTwiceKeepsEveryRow) {
  svtest::Mif suite("Big Suite", "04.00.00.00");
  for (int i = 1; i <= 20; ++i)
    suite.members.emplace_back(std::string("Part ") + std::to_string(i), "04.00.00.00");
  DmiId_t id = Install(suite.Text());
  {
    CDmiSWComponent component;
    Seek(&component, id);
    CDmiSWSubcomponentList* rows = session_.SubcomponentListGrp(&component);
    ASSERT_EQ(rows->GetCount(), 20u);
    // Each member's row is written when its action starts and when it ends.
    for (std::int32_t mark : {1, 2}) {
      // The pointers are copied first because each store changes the list while it is being
      // walked.
      std::vector<CDmiSWSubcomponentRow*> members(rows->begin(), rows->end());
      for (std::size_t i = 0; i < members.size(); ++i) {
        members[i]->ComponentID(static_cast<std::int32_t>(100 * mark + i));
        ASSERT_EQ(session_.StoreComponentRow(&component, 9, members[i]), 0u) << mark << " " << i;
      }
    }
    EXPECT_EQ(rows->GetCount(), 20u);
  }
  Reopen();
  CDmiSWComponent component;
  Seek(&component, id);
  CDmiSWSubcomponentList* rows = session_.SubcomponentListGrp(&component);
  ASSERT_EQ(rows->GetCount(), 20u);
  std::set<std::int32_t> ids;
  for (const CDmiSWSubcomponentRow* row : *rows) ids.insert(row->ComponentID());
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(*ids.begin(), 200);
  EXPECT_EQ(*ids.rbegin(), 219);
}

// Dependency type 9 makes the provider refuse the store with 259. The existing row with the same
// keys is put back after the refusal, so two rows remain, and that row now reads last.
TEST_F(RowsTest, ARowTheProviderRefusesLeavesTheOldRowInPlace) {
  DmiId_t id = InstallFixture("component.mif");
  CDmiSWComponent component;
  Seek(&component, id);
  // Loads the dependency group so the session holds its rows before the store.
  session_.CompDependListGrp(&component);
  // Dependency type 9 is not in the enumeration.
  CDmiSWCompDependRow bad(1, u"Orvane", u"Other", u"", u"", 9, 0);
  EXPECT_EQ(session_.StoreComponentRow(&component, 10, &bad), 259u);
  Reopen();
  CDmiSWComponent again;
  Seek(&again, id);
  CDmiSWCompDependList* rows = session_.CompDependListGrp(&again);
  ASSERT_EQ(rows->GetCount(), 2u);
  EXPECT_EQ(rows->GetAt(1)->Product(), u"Sonavault Database");  // re-added after the refusal
}

// A delete whose keys match no row returns 266 and leaves the list alone. A matching delete
// removes the row from the list and hands it back to the caller to free. Group 4, which the
// provider does not hold, returns 0 for both store and delete.
TEST_F(RowsTest, DeletesRowsByTheirKeys) {
  DmiId_t id = InstallFixture("suite.mif");
  CDmiSWComponent component;
  Seek(&component, id);
  CDmiSWSubcomponentList* rows = session_.SubcomponentListGrp(&component);
  CDmiSWSubcomponentRow missing(u"Orvane", u"Sonavault Fax", u"04.00.00.00", 0, u"");
  EXPECT_EQ(session_.DeleteComponentRow(&component, 9, &missing), 266u);
  EXPECT_EQ(rows->GetCount(), 2u);
  CDmiSWSubcomponentRow* first = rows->GetAt(0);
  ASSERT_EQ(session_.DeleteComponentRow(&component, 9, first), 0u);
  EXPECT_FALSE(rows->Contains(first));
  delete first;  // the caller's again
  Reopen();
  CDmiSWComponent again;
  Seek(&again, id);
  EXPECT_EQ(Products(*session_.SubcomponentListGrp(&again)),
            std::vector<std::u16string>{u"Sonavault Database"});
  // Groups the provider does not hold store and delete nothing.
  CDmiSWLocationRow location(1, 1, u"D:\\Orvane");
  EXPECT_EQ(session_.StoreComponentRow(&again, 4, &location), 0u);
  EXPECT_EQ(session_.DeleteComponentRow(&again, 4, &location), 0u);
}

// A reply of one row, as the provider gives it, built by hand.
struct HandReply {
  invenkit::DmiPtr<DmiMultiRowData_t> rows;
  invenkit::DmiPtr<DmiAttributeList_t> attributes;
};

// Builds one row of three values: attribute 1 set to 4, attribute 2 set to the integer 99, and
// attribute 6 set to 7. The attribute list gives attribute 6 a single enumeration entry,
// "Required" for value 2.
HandReply DependencyReply() {
  int status = 0;
  HandReply r;
  r.rows.reset(DmiNewMultiRowData(1, nullptr, &status));
  DmiAttributeValues_t* values = DmiNewAttributeValues(3, nullptr, &status);
  r.rows->list[0].values = values;
  invenkit::SetIntegerValue(values, 0, 1, 4);
  invenkit::SetIntegerValue(values, 1, 2, 99);  // a manufacturer delivered as an integer
  invenkit::SetIntegerValue(values, 2, 6, 7);   // a type the enumeration lacks
  r.attributes.reset(DmiNewAttributeList(1, nullptr, &status));
  r.attributes->list[0].id = 6;
  r.attributes->list[0].enumList = DmiNewEnumList(1, nullptr, &status);
  r.attributes->list[0].enumList->list[0] = {DmiNewString("Required", nullptr, &status), 2};
  return r;
}

// Load skips attribute 2 because it is an integer where text is expected, so Manufacturer stays
// empty. Type 7 is kept and dumped as not found. Once the value is changed to 2, the dump shows
// the enumeration's name for it.
TEST_F(RowsTest, ValuesOfTheWrongTypeAreSkippedAndUnknownEnumerationsNamed) {
  HandReply reply = DependencyReply();
  CDmiSWCompDependRow row;
  ASSERT_EQ(row.Load(reply.rows.get(), reply.attributes.get(), 0, 0), 0u);
  EXPECT_EQ(row.Manufacturer(), u"");
  EXPECT_EQ(row.DependType(), 7);
  EXPECT_NE(DumpOf(row).find("Depend type:    7 (Enumeration value not found)\n"),
            std::string::npos);
  reply.rows->list[0].values->list[2].data.value.integer = 2;
  ASSERT_EQ(row.Load(reply.rows.get(), reply.attributes.get(), 0, 0), 0u);
  EXPECT_NE(DumpOf(row).find("Depend type:    2 (Required)\n"), std::string::npos);
}

// The same reply is reused for a location row: attribute 2 becomes the location type with value 2,
// and its enumeration text loads as the description. Setting the type afterwards clears that
// description rather than looking up the new value 3.
TEST_F(RowsTest, SettersThatEmptyTheirDescription) {
  HandReply reply = DependencyReply();
  CDmiSWLocationRow location;
  reply.attributes->list[0].id = 2;
  reply.rows->list[0].values->list[1].data.value.integer = 2;
  ASSERT_EQ(location.Load(reply.rows.get(), reply.attributes.get(), 0, 0), 0u);
  EXPECT_EQ(location.LocationTypeDesc(), u"Required");
  location.LocationType(3);
  EXPECT_EQ(location.LocationType(), 3);
  EXPECT_EQ(location.LocationTypeDesc(), u"");
}

}  // namespace
