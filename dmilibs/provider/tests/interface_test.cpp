// Components, groups, attributes and rows through the management interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "dat_parser.h"
#include "dmi_fixture.h"

namespace {

using dmitest::AttrValue;
using dmitest::Date;
namespace ii = dmi::installation_info;
namespace dep = dmi::component_dependencies;
namespace sub = dmi::subcomponents;

// Adds nothing to dmitest::DmiTest. handle_, machine_ and the install, row, log and reopen helpers
// used below all come from that base.
class DmiInterfaceTest : public dmitest::DmiTest {};

// A null string or a null body reads as "<null>", so a missing text fails a comparison with a
// readable value instead of dereferencing null.
std::string Text(const DmiString_t* s) { return s && s->body ? s->body : "<null>"; }

TEST_F(DmiInterfaceTest, ListsComponentsByMode) {
  DmiComponentList_t* list = nullptr;
  // Before any install even DMI_FIRST finds nothing. The three installs that follow get ids 1, 2
  // and 3 in that order, and the expected lists below depend on this.
  EXPECT_EQ(DmiListComponents(handle_, DMI_FIRST, 0, 0, 0, 0, &list), 258u);  // empty
  for (const char* mif : {"component.mif", "patch.mif", "suite.mif"}) InstallFixture(mif);

  // Each case gives a mode, a count, a starting id, the expected status and the expected ids. A
  // count of 0 returns every match and a count of 2 stops after two. DMI_NEXT from id 1 gives 2
  // and 3, but from the last id, 3, it fails with 258, as DMI_UNIQUE does for ids 0 and 9. The
  // unknown mode 3 fails with 514 and is logged.
  struct Case {
    DmiRequestMode_t mode;
    DmiUnsigned_t count;
    DmiId_t id;
    DmiErrorStatus_t status;
    std::vector<DmiId_t> ids;
  } cases[] = {
      {DMI_FIRST, 0, 0, 0, {1, 2, 3}}, {DMI_FIRST, 2, 0, 0, {1, 2}}, {DMI_UNIQUE, 0, 2, 0, {2}},
      {DMI_NEXT, 0, 1, 0, {2, 3}},     {DMI_NEXT, 1, 1, 0, {2}},     {DMI_NEXT, 0, 3, 258, {}},
      {DMI_UNIQUE, 0, 0, 258, {}},     {DMI_UNIQUE, 0, 9, 258, {}},  {3, 0, 1, 514, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " id " << c.id);
    // Reset so that a failing call, which the guard below treats as an empty reply, never hands
    // the previous iteration's list to the reader or to the free call again.
    list = nullptr;
    ASSERT_EQ(DmiListComponents(handle_, c.mode, c.count, 1, 1, c.id, &list), c.status);
    std::vector<DmiId_t> ids;
    for (DmiUnsigned_t i = 0; list && i < list->size; ++i) ids.push_back(list->list[i].id);
    EXPECT_EQ(ids, c.ids);
    DmiFreeComponentList(list, nullptr);
  }
  // Only the last log line is checked; it comes from the mode-3 case, the final one in the table.
  EXPECT_EQ(NewLogLines().back(), "Invalid request mode 3 in DmiListComponents()");

  ASSERT_EQ(DmiListComponents(handle_, DMI_UNIQUE, 0, 0, 0, 3, &list), 0u);
  const DmiComponentInfo_t& info = list->list[0];
  EXPECT_EQ(Text(info.name), "Sonavault 4.0 Suite");
  EXPECT_EQ(Text(info.description), "Sonavault release 4.0");
  // Size 1 with empty text: the size counts the terminating byte.
  EXPECT_EQ(info.pragma->size, 1u);
  EXPECT_EQ(Text(info.pragma), "");
  EXPECT_EQ(info.exactLanguage, 1u);
  DmiFreeComponentList(list, nullptr);
}

TEST_F(DmiInterfaceTest, ListsGroupsAndAttributesFromTheBuiltInTable) {
  DmiId_t id = InstallFixture("component.mif");
  DmiGroupList_t* groups = nullptr;
  ASSERT_EQ(DmiListGroups(handle_, DMI_FIRST, 0, 0, 0, id, 0, &groups), 0u);
  // Groups come back in MIF order, with ids 1, 2, 10 and 420. So list[2] is the dependency table
  // keyed by attribute 1, and list[3] is the installation group.
  ASSERT_EQ(groups->size, 4u);
  EXPECT_EQ(groups->list[2].id, 10u);
  EXPECT_EQ(Text(groups->list[2].name), "Component Dependencies");
  EXPECT_EQ(Text(groups->list[2].className), "DTMF|Component Dependencies|001");
  ASSERT_NE(groups->list[2].keyList, nullptr);
  EXPECT_EQ(groups->list[2].keyList->size, 1u);
  EXPECT_EQ(groups->list[2].keyList->list[0], 1u);
  EXPECT_EQ(groups->list[3].keyList, nullptr);  // a single-row group
  EXPECT_EQ(Text(groups->list[3].className), "ORVANE|Installation Info|001");
  DmiFreeGroupList(groups, nullptr);

  // DMI_NEXT returns the groups after the given id, in list order. From the last group, 420, or
  // for an absent group, 7, the status is 260, while an unknown component, 99, gives 258.
  struct GroupCase {
    DmiRequestMode_t mode;
    DmiId_t comp, group;
    DmiErrorStatus_t status;
    std::vector<DmiId_t> ids;
  } groupCases[] = {{DMI_UNIQUE, id, 420, 0, {420}},
                    {DMI_NEXT, id, 2, 0, {10, 420}},
                    {DMI_NEXT, id, 420, 260, {}},
                    {DMI_UNIQUE, id, 7, 260, {}},
                    {DMI_FIRST, 99, 0, 258, {}}};
  for (const auto& c : groupCases) {
    groups = nullptr;
    EXPECT_EQ(DmiListGroups(handle_, c.mode, 0, 0, 0, c.comp, c.group, &groups), c.status);
    std::vector<DmiId_t> ids;
    for (DmiUnsigned_t i = 0; groups && i < groups->size; ++i) ids.push_back(groups->list[i].id);
    EXPECT_EQ(ids, c.ids) << "mode " << c.mode << " group " << c.group;
    DmiFreeGroupList(groups, nullptr);
  }

  DmiAttributeList_t* attrs = nullptr;
  // The attribute ids of group 420 are sparse (1, 2, 5 through 9, and 20) and come back in rising
  // order. So list[7] is attribute 20, and an id such as 3 falls in a gap.
  ASSERT_EQ(DmiListAttributes(handle_, DMI_FIRST, 0, 0, 0, id, 420, 0, &attrs), 0u);
  std::vector<DmiId_t> ids;
  for (DmiUnsigned_t i = 0; i < attrs->size; ++i) ids.push_back(attrs->list[i].id);
  EXPECT_EQ(ids, (std::vector<DmiId_t>{1, 2, 5, 6, 7, 8, 9, 20}));
  const DmiAttributeInfo_t& installed = attrs->list[0];
  EXPECT_EQ(Text(installed.name), "Is Installed");
  EXPECT_EQ(installed.access, MIF_READ_WRITE);
  EXPECT_EQ(installed.type, MIF_INTEGER);
  EXPECT_EQ(installed.maxSize, 4u);
  EXPECT_EQ(installed.pragma, nullptr);
  ASSERT_NE(installed.enumList, nullptr);
  // There are three enumeration entries, the first with value -1. An attribute without an
  // enumeration has a null enumList, as list[1] shows.
  ASSERT_EQ(installed.enumList->size, 3u);
  EXPECT_EQ(installed.enumList->list[0].value, -1);
  EXPECT_EQ(Text(installed.enumList->list[0].name), "Unknown");
  EXPECT_EQ(attrs->list[7].access, MIF_READ_ONLY);  // Build Type
  EXPECT_EQ(attrs->list[1].enumList, nullptr);
  DmiFreeAttributeList(attrs, nullptr);

  // DMI_NEXT past the last attribute, 20, and DMI_UNIQUE for the gap id 3 both give status 256,
  // while a group the component lacks gives 260.
  EXPECT_EQ(DmiListAttributes(handle_, DMI_NEXT, 0, 0, 0, id, 420, 20, &attrs), 256u);
  EXPECT_EQ(DmiListAttributes(handle_, DMI_UNIQUE, 0, 0, 0, id, 420, 3, &attrs), 256u);
  EXPECT_EQ(DmiListAttributes(handle_, DMI_FIRST, 0, 0, 0, id, 9, 0, &attrs), 260u);
  ASSERT_EQ(DmiListAttributes(handle_, DMI_UNIQUE, 0, 0, 0, id, 2, 6, &attrs), 0u);
  EXPECT_EQ(attrs->list[0].maxSize, 32u);  // "Language Edition"
  DmiFreeAttributeList(attrs, nullptr);
}

TEST_F(DmiInterfaceTest, GetsRowsOfSingleRowAndTableGroups) {
  // A fixed clock makes the install date stable. 2023-11-30 23:59:58 comes back in attribute 5 of
  // group 1 as the 25-character text followed by three NUL bytes, a 28-byte Date.
  machine_.FixClock(2023, 11, 30, 23, 59, 58);
  DmiId_t id = InstallFixture("component.mif");
  std::vector<AttrValue> v;
  ASSERT_EQ(GetRow(id, 1, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v, (std::vector<AttrValue>{
                   {1, std::string("Orvane")},
                   {2, std::string("Sonavault Server")},
                   {3, std::string("04.00.00.00")},
                   {4, std::string("SV-0001")},
                   {5, Date{std::string("20231130235958.000000+000\0\0\0", 28)}},
               }));
  // The dependency table: first, by key, and the row after a key.
  struct Case {
    DmiRequestMode_t mode;
    std::vector<AttrValue> keys;
    DmiErrorStatus_t status;
    std::int32_t index;  // of the row returned
  } cases[] = {
      {DMI_FIRST, {}, 0, 1},
      {DMI_UNIQUE, {{dep::kIndex, 2}}, 0, 2},
      {DMI_NEXT, {{dep::kIndex, 1}}, 0, 2},
      {DMI_NEXT, {{dep::kIndex, 2}}, 266, 0},
      {DMI_UNIQUE, {{dep::kIndex, 9}}, 266, 0},
      {DMI_UNIQUE, {{dep::kIndex, std::string("1")}}, 266, 0},  // a key of the wrong type
  };
  // A success is judged by the first value only. Every failure gives 266 rather than a separate
  // type error, including a key given as a string for the integer index.
  for (const auto& c : cases) {
    v.clear();
    ASSERT_EQ(GetRow(id, 10, c.mode, c.keys, &v), c.status) << "mode " << c.mode;
    if (c.status == 0) {
      EXPECT_EQ(v.at(0), (AttrValue{dep::kIndex, c.index}));
    }
  }
  // The dependency row with index 1 in full: seven attributes, ids 1 to 7, in id order.
  ASSERT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 1}}, &v), 0u);
  EXPECT_EQ(v, (std::vector<AttrValue>{{1, 1},
                                       {2, std::string("Orvane")},
                                       {3, std::string("Sonavault Database")},
                                       {4, std::string("04.00.00.00")},
                                       {5, std::string("04.99.99.99")},
                                       {6, 2},
                                       {7, 0}}));

  // An id list picks and orders the values; the reply carries the key list.
  int status = 0;
  // The request is built with the library's constructors and released by DmiFreeMultiRowRequest
  // further down. list[0] asks for the component, group 10, DMI_FIRST, no keys, and a two-id list.
  DmiMultiRowRequest_t* request = DmiNewMultiRowRequest(1, nullptr, &status);
  request->list[0] = {id, 10, DMI_FIRST, nullptr, DmiNewAttributeIds(2, nullptr, &status)};
  request->list[0].ids->list[0] = 6;
  request->list[0].ids->list[1] = 3;
  DmiMultiRowData_t* reply = nullptr;
  ASSERT_EQ(DmiGetMultiple(handle_, request, &reply), 0u);
  // The values follow the requested order, 6 then 3, not attribute order. keyList carries the
  // row's key: attribute 1 with value 1.
  EXPECT_EQ(dmitest::ReadValues(reply->list[0].values),
            (std::vector<AttrValue>{{6, 2}, {3, std::string("Sonavault Database")}}));
  EXPECT_EQ(dmitest::ReadValues(reply->list[0].keyList), (std::vector<AttrValue>{{1, 1}}));
  EXPECT_EQ(Text(reply->list[0].className), "DTMF|Component Dependencies|001");
  DmiFreeMultiRowData(reply, nullptr);
  // Group 10 has attributes 1 to 7, so id 8 fails the whole request with 256 and the reply stays
  // null.
  request->list[0].ids->list[1] = 8;  // no such attribute
  reply = nullptr;
  EXPECT_EQ(DmiGetMultiple(handle_, request, &reply), 256u);
  EXPECT_EQ(reply, nullptr);
  // The same request is reused; an unknown component, 77, gives 258.
  request->list[0].compId = 77;
  EXPECT_EQ(DmiGetMultiple(handle_, request, &reply), 258u);
  DmiFreeMultiRowRequest(request, nullptr);

  EXPECT_EQ(GetRow(id, 7, DMI_FIRST, {}, &v), 260u);
  // Clears the log. The single line expected afterwards shows that the invalid mode 5 left no
  // line, and that only the null request was reported.
  NewLogLines();
  EXPECT_EQ(GetRow(id, 10, 5, {}, &v), 514u);
  EXPECT_EQ(DmiGetMultiple(handle_, nullptr, &reply), 514u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"NULL DmiMultiRowData pointer passed to DmiGetMultiple()"});
  // With both a bad handle and a null request the status is 515, not 514, so the handle is judged
  // first.
  EXPECT_EQ(DmiGetMultiple(1, nullptr, &reply), 515u);
  EXPECT_TRUE(NewLogLines().empty());  // the one call that does not log a bad handle
}

TEST_F(DmiInterfaceTest, SetsWritableValuesAndRefusesTheRest) {
  DmiId_t id = InstallFixture("component.mif");
  DmiId_t suite = InstallFixture("suite.mif");
  // Two sets come before the failure cases. Group 420 of the component gets Is Installed 0 and the
  // suite's id, and the row in the suite's group 9 is located by three key values.
  ASSERT_EQ(Set(id, 420, {},
                {{ii::kIsInstalled, 0}, {ii::kSuiteComponentId, static_cast<std::int32_t>(suite)}}),
            0u);
  // A table row is found by its keys, strings without regard to case.
  ASSERT_EQ(Set(suite, 9,
                {{sub::kManufacturer, std::string("ORVANE")},
                 {sub::kProduct, std::string("sonavault server")},
                 {sub::kVersion, std::string("04.00.00.00")}},
                {{sub::kComponentId, static_cast<std::int32_t>(id)}}),
            0u);
  // Drops the lines logged by the successful sets, so each case below sees only its own.
  NewLogLines();
  // An empty message means the case must log nothing. The wrong-type value shares status 262 with
  // the read-only attribute yet logs nothing, and so does the unknown group 7.
  struct Case {
    const char* name;
    DmiId_t comp, group;
    std::vector<AttrValue> values;
    DmiErrorStatus_t status;
    std::string message;
  } cases[] = {
      {"read-only",
       id,
       420,
       {{ii::kBuildType, 0}},
       262,
       "Cannot set attribute ID 20 of Installation Info group - the attribute is read-only"},
      {"outside the enumeration",
       id,
       420,
       {{ii::kIsInstalled, 2}},
       259,
       "Out-of-range value '2' for enumeration 'TriState'"},
      {"no such attribute",
       id,
       420,
       {{3, 1}},
       256,
       "Cannot set attribute ID 3 of Installation Info group - no such attribute exists"},
      {"wrong type", id, 420, {{ii::kIsInstalled, std::string("1")}}, 262, ""},
      {"no such component",
       99,
       420,
       {{ii::kIsInstalled, 1}},
       258,
       "Component id 99 not found in DmiSetMultiple()"},
      {"no such group", id, 7, {{1, 1}}, 260, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Set(c.comp, c.group, {}, c.values), c.status) << c.name;
    std::vector<std::string> want;
    if (!c.message.empty()) want.push_back(c.message);
    EXPECT_EQ(NewLogLines(), want) << c.name;
  }
  // No subcomponent row has the product "Nothing", so the keyed set finds no row and returns 266.
  EXPECT_EQ(Set(suite, 9, {{sub::kProduct, std::string("Nothing")}}, {{sub::kComponentId, 1}}),
            266u);
  int status = 0;
  DmiMultiRowData_t* rows = DmiNewMultiRowData(0, nullptr, &status);
  // DMI_RESERVE is refused with 514 and logged as set mode 1, even for an empty row list.
  EXPECT_EQ(DmiSetMultiple(handle_, DMI_RESERVE, rows), 514u);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"Illegal set mode 1 in DmiSetMultiple()"});
  DmiFreeMultiRowData(rows, nullptr);

  // The accepted values are in the file.
  ASSERT_EQ(Reopen(), 0u);
  std::vector<AttrValue> v;
  ASSERT_EQ(GetRow(id, 420, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v.at(0), (AttrValue{ii::kIsInstalled, 0}));
  EXPECT_EQ(v.at(1), (AttrValue{ii::kSuiteComponentId, static_cast<std::int32_t>(suite)}));
  ASSERT_EQ(GetRow(suite, 9, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v.at(3), (AttrValue{sub::kComponentId, static_cast<std::int32_t>(id)}));
}

TEST_F(DmiInterfaceTest, AddsAndDeletesRows) {
  DmiId_t id = InstallFixture("component.mif");
  // Builds a row with only the index, product and dependency type. Attributes left out get
  // defaults, such as the empty manufacturer checked at the end.
  auto dependency = [](std::int32_t index, const char* product) {
    return std::vector<AttrValue>{{dep::kIndex, index},
                                  {dep::kProduct, std::string(product)},
                                  {dep::kDependencyType, dmi::kDepRequired}};
  };
  ASSERT_EQ(AddRow(id, 10, dependency(3, "Sonavault Reports")), 0u);
  NewLogLines();
  // Index 1 is taken, so the row is refused with 261. The message counts rows from 0: the new
  // fourth row is number 3, and the clashing index 1 is row 0.
  EXPECT_EQ(AddRow(id, 10, dependency(1, "Again")), 261u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"Row number 3 of the Component Dependencies "
                                     "table is a duplicate of existing row number 0"});
  // An unknown attribute id refuses the whole row with 256, and an enumeration value of 7 with
  // 259. A single-row group cannot grow (539), an absent group gives 260, and an absent component
  // gives 258.
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 4}, {9, 1}}), 256u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{
                "Attribute ID 9 not found adding row to Component Dependencies group"});
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 5}, {dep::kDependencyType, 7}}), 259u);
  EXPECT_EQ(AddRow(id, 420, {{ii::kIsInstalled, 1}}), 539u);
  EXPECT_EQ(AddRow(id, 7, {}), 260u);
  EXPECT_EQ(AddRow(42, 10, {}), 258u);

  // Deleting a key that is no longer there gives 266, and deleting from the single-row group 420
  // gives 540.
  ASSERT_EQ(DeleteRow(id, 10, {{dep::kIndex, 2}}), 0u);
  EXPECT_EQ(DeleteRow(id, 10, {{dep::kIndex, 2}}), 266u);
  EXPECT_EQ(DeleteRow(id, 420, {}), 540u);

  // After a reopen: rows 1 and 3 live; the refused and deleted ones are gone.
  ASSERT_EQ(Reopen(), 0u);
  std::vector<std::int32_t> indexes;
  std::vector<AttrValue> v;
  // Walks the table: DMI_FIRST, then DMI_NEXT with the previous row's index, its only key, until
  // any nonzero status ends the loop.
  for (DmiErrorStatus_t rc = GetRow(id, 10, DMI_FIRST, {}, &v); rc == 0;
       rc = GetRow(id, 10, DMI_NEXT, {v.at(0)}, &v))
    indexes.push_back(std::get<std::int32_t>(v.at(0).value));
  EXPECT_EQ(indexes, (std::vector<std::int32_t>{1, 3}));
  ASSERT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 3}}, &v), 0u);
  EXPECT_EQ(v.at(2), (AttrValue{dep::kProduct, std::string("Sonavault Reports")}));
  EXPECT_EQ(v.at(1), (AttrValue{dep::kManufacturer, std::string("")}));  // not given
}

TEST_F(DmiInterfaceTest, TableHoldsFiftyLiveRows) {
  DmiId_t id = InstallFixture("component.mif");  // two rows
  // The two fixture rows plus indexes 3 to 50 make 50 live rows. So the add of index 51 fails with
  // 539, the same status as adding to a single-row group.
  for (std::int32_t i = 3; i <= 50; ++i) ASSERT_EQ(AddRow(id, 10, {{dep::kIndex, i}}), 0u) << i;
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 51}}), 539u);
  // A deleted row gives its place back within the same open, so rows can be
  // replaced (deleted and added again) any number of times.
  for (std::int32_t round = 0; round < 3; ++round) {
    ASSERT_EQ(DeleteRow(id, 10, {{dep::kIndex, 7}}), 0u);
    ASSERT_EQ(AddRow(id, 10, {{dep::kIndex, 7}}), 0u) << round;
  }
  // Deleting index 7 once more leaves 49 rows. Index 51 then fits, and index 52 would pass 50
  // again.
  ASSERT_EQ(DeleteRow(id, 10, {{dep::kIndex, 7}}), 0u);
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 51}}), 0u);
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 52}}), 539u);
  // After the reopen the table is still full at 50 rows, with 51 present and 7 absent.
  ASSERT_EQ(Reopen(), 0u);
  std::vector<AttrValue> v;
  EXPECT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 51}}, &v), 0u);
  EXPECT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 7}}, &v), 266u);
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 52}}), 539u);
}

TEST_F(DmiInterfaceTest, MifTablesKeepFiftyRowsAndConvertValues) {
  // Sixty rows, indexes 3 to 62, go in ahead of [Installation Info] and so join the section before
  // it. Each row has a padded manufacturer, two empty fields, and two extra fields past the last
  // attribute.
  std::string mif = svtest::FixtureMif("component.mif");
  std::string rows;
  for (int i = 3; i <= 62; ++i)
    rows.append("r").append(std::to_string(i)).append(" = ").append(std::to_string(i))
        .append(", Orvane , P").append(std::to_string(i)).append(",,,1,0,ignored,too\n");
  mif.insert(mif.find("[Installation Info]"), rows);
  // Numbers and names of an enumeration are both accepted, names in any case.
  mif.replace(mif.find("WINNT"), 5, "winnt");
  // "Installable State=Installable" is 29 characters, the whole entry, so it becomes "Installable
  // State=3". The lowercase name then reads back as 10 in attribute 5, and the number as 3 in
  // attribute 8.
  mif.replace(mif.find("Installable State=Installable"), 29, "Installable State=3");
  DmiId_t id = 0;
  ASSERT_EQ(Install(mif, &id), 0u);
  std::vector<AttrValue> v;
  ASSERT_EQ(GetRow(id, 2, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v.at(4), (AttrValue{5, 10}));
  EXPECT_EQ(v.at(7), (AttrValue{8, 3}));
  // Fixture rows 1 and 2 plus inserted rows 3 to 50 are the first 50 data lines, so index 50 is
  // read and index 51 is not.
  ASSERT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 50}}, &v), 0u);
  EXPECT_EQ(v.at(1), (AttrValue{2, std::string("Orvane")}));  // blanks trimmed
  EXPECT_EQ(v.at(6), (AttrValue{7, 0}));                      // text after the last value ignored
  EXPECT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 51}}, &v),
            266u);  // the 51st line is not read
}

// ---- Round trip of the fixture MIFs -------------------------------------------

// A component as the interface shows it: its texts, and every row of every
// group with all its values.
struct ComponentImage {
  std::string name, description;
  // Group ids in listing order; rows holds one entry per group, at the same position.
  std::vector<DmiId_t> groups;
  std::vector<std::vector<std::vector<AttrValue>>> rows;  // per group, per row
};

// "key=value" lines of a MIF's section, blanks trimmed, comments left out.
std::map<std::string, std::string> MifSection(const std::string& mif, const std::string& name) {
  std::map<std::string, std::string> entries;
  std::istringstream in(mif);
  bool inside = false;
  // Strips spaces, tabs and carriage returns from both ends. For an all-blank line the first erase
  // empties it, and the second, at npos + 1 = 0, has nothing left to remove.
  auto trim = [](std::string t) {
    t.erase(0, t.find_first_not_of(" \t\r"));
    t.erase(t.find_last_not_of(" \t\r") + 1);
    return t;
  };
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    // Every bracket line changes the section. Lines count only while the last header equals
    // "[name]" exactly, case included.
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + name + "]";
    } else if (inside && !line.empty() && line[0] != ';' && line.find('=') != std::string::npos) {
      // Lines starting with ';' were skipped above. The key ends at the first '=', so any later
      // '=' stays in the value, and a repeated key keeps its last value.
      entries[trim(line.substr(0, line.find('=')))] = trim(line.substr(line.find('=') + 1));
    }
  }
  return entries;
}

class DmiRoundTripTest : public dmitest::DmiTest {
 protected:
  // Builds the image through the interface alone: one DMI_UNIQUE component lookup, the group list,
  // then every row of each group. For an absent component it returns an empty image after the
  // failed expectation.
  ComponentImage Image(DmiId_t id) {
    ComponentImage image;
    DmiComponentList_t* list = nullptr;
    EXPECT_EQ(DmiListComponents(handle_, DMI_UNIQUE, 0, 0, 0, id, &list), 0u);
    if (list == nullptr) return image;
    image.name = Text(list->list[0].name);
    image.description = Text(list->list[0].description);
    DmiFreeComponentList(list, nullptr);
    DmiGroupList_t* groups = nullptr;
    EXPECT_EQ(DmiListGroups(handle_, DMI_FIRST, 0, 0, 0, id, 0, &groups), 0u);
    for (DmiUnsigned_t g = 0; groups && g < groups->size; ++g) {
      const DmiGroupInfo_t& group = groups->list[g];
      image.groups.push_back(group.id);
      auto& rows = image.rows.emplace_back();
      std::vector<AttrValue> values, keys;
      DmiRequestMode_t mode = DMI_FIRST;
      // A keyed group is walked with DMI_NEXT using the previous row's keys. A single-row group
      // stops after its one row, and any failing status ends the walk.
      while (GetRow(id, group.id, mode, keys, &values) == 0) {
        rows.push_back(values);
        if (group.keyList == nullptr) break;  // a single-row group
        keys.clear();
        // Keys are collected in keyList order, taking from the row the value whose id matches each
        // key id.
        for (DmiUnsigned_t k = 0; k < group.keyList->size; ++k)
          for (const auto& v : values)
            if (v.id == group.keyList->list[k]) keys.push_back(v);
        mode = DMI_NEXT;
      }
    }
    DmiFreeGroupList(groups, nullptr);
    return image;
  }

  // The string values of a single-row group against the MIF's own text.
  void ExpectStringsOfTheMif(DmiId_t id, DmiId_t groupId, const std::vector<AttrValue>& row,
                             const std::map<std::string, std::string>& section) {
    DmiAttributeList_t* attributes = nullptr;
    ASSERT_EQ(DmiListAttributes(handle_, DMI_FIRST, 0, 0, 0, id, groupId, 0, &attributes), 0u);
    for (DmiUnsigned_t a = 0; a < attributes->size; ++a) {
      const DmiAttributeInfo_t& info = attributes->list[a];
      // Only display strings are compared. An attribute missing from the section is expected to be
      // empty, and a given text is expected cut to its first 79 characters, so an 85-character
      // entry reads back as its first 79.
      if (info.type != MIF_DISPLAYSTRING) continue;
      auto given = section.find(Text(info.name));
      std::string want = given == section.end() ? "" : given->second.substr(0, 79);
      for (const auto& v : row) {
        if (v.id == info.id) {
          EXPECT_EQ(v, (AttrValue{info.id, want})) << Text(info.name);
        }
      }
    }
    DmiFreeAttributeList(attributes, nullptr);
  }
};

// Every fixture MIF, installed and read back from DMI.dat by a new
// registration, is the component the MIF describes.
TEST_F(DmiRoundTripTest, EveryFixtureMifReadsBackAsInstalled) {
  std::vector<std::string> names;
  // Sorted so the fixtures install in a fixed order into the one database, which keeps their ids
  // repeatable.
  for (const auto& entry : std::filesystem::directory_iterator(svtest::SourceDir() + "/machines/mifs"))
    if (entry.path().extension() == ".mif") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string mif = svtest::FixtureMif(name);
    DmiId_t id = InstallFixture(name);
    ComponentImage installed = Image(id);
    EXPECT_EQ(installed.name, MifSection(mif, "Component")["Name"]);
    EXPECT_EQ(installed.description, MifSection(mif, "Component")["Description"]);
    for (std::size_t g = 0; g < installed.groups.size(); ++g) {
      DmiGroupList_t* group = nullptr;
      ASSERT_EQ(DmiListGroups(handle_, DMI_UNIQUE, 0, 0, 0, id, installed.groups[g], &group), 0u);
      const auto section = MifSection(mif, Text(group->list[0].name));
      // For a single-row group the strings are checked against the MIF text. For a table group
      // only the row count is checked, one row per key=value line of its section.
      if (group->list[0].keyList == nullptr)
        ExpectStringsOfTheMif(id, installed.groups[g], installed.rows[g].at(0), section);
      else
        EXPECT_EQ(installed.rows[g].size(), section.size());
      DmiFreeGroupList(group, nullptr);
    }

    // A new open rereads DMI.dat, and the image must then match the installed one field for field.
    ASSERT_EQ(Reopen(), 0u);
    ComponentImage read = Image(id);
    EXPECT_EQ(read.name, installed.name);
    EXPECT_EQ(read.description, installed.description);
    EXPECT_EQ(read.groups, installed.groups);
    EXPECT_EQ(read.rows, installed.rows);
  }
}

TEST_F(DmiInterfaceTest, DeletesComponentsAndNeverReusesIds) {
  // The first two installs get ids 1 and 2; after id 1 is deleted, the next install still gets 3.
  DmiId_t a = InstallFixture("component.mif");
  DmiId_t b = InstallFixture("patch.mif");
  ASSERT_EQ(DmiDeleteComponent(handle_, a), 0u);
  EXPECT_EQ(DmiDeleteComponent(handle_, a), 258u);
  // A repeated deletion and id 0 both give 258.
  EXPECT_EQ(DmiDeleteComponent(handle_, 0), 258u);
  EXPECT_EQ(ListIds(), std::vector<DmiId_t>{b});
  EXPECT_EQ(InstallFixture("suite.mif"), 3u);
  ASSERT_EQ(Reopen(), 0u);
  EXPECT_EQ(ListIds(), (std::vector<DmiId_t>{b, 3}));  // a deletion leaves the search where it was
}

TEST_F(DmiInterfaceTest, InstallsMifTextThroughAFileOfItsOwn) {
  std::string text = svtest::FixtureMif("suite.mif");
  int status = 0;
  DmiFileDataList_t* files = DmiNewFileDataList(2, nullptr, &status);
  // The MIF text is passed with its terminating byte, hence size + 1. The second entry has a file
  // type, 5, that the call rejects.
  files->list[0] = {DMI_MIF_FILE_DATA,
                    DmiNewOctetString(static_cast<DmiUnsigned_t>(text.size() + 1), text.c_str(),
                                      nullptr, &status)};
  files->list[1] = {5, DmiNewOctetString(1, "", nullptr, &status)};
  // A non-null marker, so the expectation below shows that the call writes null to the error list
  // even when it fails.
  DmiStringList_t* errors = reinterpret_cast<DmiStringList_t*>(1);
  DmiId_t id = 0;
  NewLogLines();
  EXPECT_EQ(DmiAddComponent(handle_, files, &id, &errors), 514u);  // the second entry
  EXPECT_EQ(errors, nullptr);
  EXPECT_EQ(id, 1u);  // the first one stays installed
  EXPECT_EQ(NewLogLines().back(), "Invalid file type '5' in DmiAddComponent()");
  DmiFreeFileDataList(files, nullptr);
  EXPECT_EQ(ListIds(), std::vector<DmiId_t>{1});
  std::vector<AttrValue> v;
  ASSERT_EQ(GetRow(1, 9, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v.at(4), (AttrValue{5, std::string("Server software")}));
  // The temporary copy is gone.
  EXPECT_TRUE(machine_.Exists("C:\\Windows\\Temp"));
  // The temporary directory exists but holds no entries after the install.
  std::string temp = machine_.HostPath("C:\\Windows\\Temp");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp),
                          std::filesystem::directory_iterator{}),
            0);

  // A null file list with a null error-list pointer returns 514 and logs one line, which names the
  // error-list pointer.
  EXPECT_EQ(DmiAddComponent(handle_, nullptr, &id, nullptr), 514u);
  EXPECT_EQ(NewLogLines(),
            std::vector<std::string>{"NULL DmiStringList_t pointer passed to DmiAddComponent()"});
}

TEST_F(DmiInterfaceTest, FullDatabaseRefusesInstallsAndRewrites) {
  // A minimal MIF. 512 copies fill every slot, matching the capacity of 512 in the header.
  const std::string small =
      "[Component]\nName=Part\n[ComponentID]\nProduct=Part\n[Software Component Information]\n"
      "Target Operating System=WINNT\nInstallable State=2\nExecutable State=2\n"
      "[Installation Info]\nIs Installed=1\nInstall Failed=0\nUpgrade From Failed=0\n"
      "Upgrade To Failed=0\nUninstall Failed=0\nPatch Failed=0\nBuild Type=0\n";
  for (int i = 1; i <= 512; ++i) ASSERT_EQ(Install(small), 0u) << i;
  std::string before = DatBytes();
  NewLogLines();
  // The 513th install is refused with 512 and leaves the file byte for byte as it was.
  EXPECT_EQ(Install(small), 512u);
  EXPECT_EQ(NewLogLines().back(), "The DMI database is full");
  // A set writes the component to another slot, so with no slot free it is refused as well. The
  // log shows the flush attempt first.
  EXPECT_EQ(Set(7, 420, {}, {{ii::kIsInstalled, 0}}), 512u);
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"Flushing component ID 7 ...", "The DMI database is full"}));
  EXPECT_EQ(DatBytes(), before);
  // A deletion frees a slot for the next install.
  ASSERT_EQ(DmiDeleteComponent(handle_, 100), 0u);
  DmiId_t id = 0;
  EXPECT_EQ(Install(small, &id), 0u);
  EXPECT_EQ(id, 513u);
}

TEST_F(DmiInterfaceTest, RefusesAComponentLargerThanASlot) {
  // Each added row carries two long strings of 79 'x' characters, with the row number in front of
  // the product's. The log names 10240 bytes as the most a component may take.
  const std::string filler(79, 'x');
  auto withRows = [&](int last) {
    std::string mif = svtest::FixtureMif("suite.mif"), rows;
    for (int i = 3; i <= last; ++i)
      rows += std::to_string(i) + "=Orvane," + std::to_string(i) + filler + ",1,0," + filler + "\n";
    return mif.insert(mif.find("[Installation Info]"), rows);
  };
  std::string before = DatBytes();
  NewLogLines();
  // Rows 3 to 50 push the component over that limit, so the install fails with 512, logs the given
  // path, and writes nothing.
  EXPECT_EQ(Install(withRows(50), nullptr, "C:\\mifs\\big.mif"), 512u);
  EXPECT_EQ(NewLogLines().back(),
            "Size of component 'C:\\mifs\\big.mif' exceeds the maximum size of 10240");
  EXPECT_EQ(DatBytes(), before);
  EXPECT_TRUE(ListIds().empty());

  // A component that grows past a slot through added rows: the row that does
  // not fit is refused and later commits of the component still work.
  DmiId_t id = 0;
  // Rows 3 to 40 fit; further rows are then added one at a time until one is refused.
  ASSERT_EQ(Install(withRows(40), &id), 0u);
  DmiErrorStatus_t rc = 0;
  for (int i = 41; i <= 50 && rc == 0; ++i)
    rc = AddRow(id, dmi::kGroupSubcomponents,
                {{sub::kProduct, std::to_string(i) + filler},
                 {sub::kInstallationInformation, filler}});
  // The loop stops at the first failure, so this shows only that some row from 41 to 50 was
  // refused with 512.
  EXPECT_EQ(rc, 512u);
  EXPECT_EQ(NewLogLines().back(),
            "Size of component ID " + std::to_string(id) + " exceeds the maximum size of 10240");
  EXPECT_EQ(Set(id, 420, {}, {{ii::kIsInstalled, 1}}), 0u);
}

}  // namespace
