// The DMI structure constructors, destructors and duplicators. Leaks show
// under the sanitizer build, which checks every test process at exit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dmi/mifcall.h"
#include "win/fault.h"

namespace {

constexpr int kOutOfMemory = 516;

class DmiStructuresTest : public ::testing::Test {
 protected:
  void TearDown() override { win::fault::ClearFaults(); }
  // Fails the heap allocation that comes after `skip` successful ones.
  static void FailAllocation(unsigned skip) {
    win::fault::ClearFaults();
    if (skip) win::fault::SetFault("HeapAlloc.skip", 0, skip);
    win::fault::SetFault("HeapAlloc", 8, 1);
  }
};

TEST_F(DmiStructuresTest, StringsAndOctetStrings) {
  int status = -1;
  DmiString_t* empty = DmiNewString("", nullptr, &status);
  EXPECT_EQ(status, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size, 1u);
  ASSERT_NE(empty->body, nullptr);
  EXPECT_EQ(empty->body[0], 0);
  DmiString_t* none = DmiNewString(nullptr, nullptr, &status);
  EXPECT_EQ(none->size, 0u);
  EXPECT_EQ(none->body, nullptr);
  DmiString_t* text = DmiNewString("abc", nullptr, &status);
  EXPECT_EQ(text->size, 4u);
  EXPECT_STREQ(text->body, "abc");

  DmiOctetString_t* zeros = DmiNewOctetString(4, nullptr, nullptr, &status);
  ASSERT_EQ(zeros->size, 4u);
  EXPECT_EQ(std::memcmp(zeros->body, "\0\0\0\0", 4), 0);
  DmiOctetString_t* bytes = DmiNewOctetString(3, "x\0y", nullptr, &status);
  EXPECT_EQ(std::memcmp(bytes->body, "x\0y", 3), 0);
  DmiOctetString_t* nothing = DmiNewOctetString(0, "ignored", nullptr, &status);
  EXPECT_EQ(nothing->body, nullptr);
  DmiTimestamp_t* date = DmiNewTimestamp(nullptr, &status);
  EXPECT_EQ(std::memcmp(date, std::string(28, '\0').data(), 28), 0);

  for (DmiString_t* s : {empty, none, text}) EXPECT_EQ(DmiFreeString(s, nullptr), 0u);
  for (DmiOctetString_t* s : {zeros, bytes, nothing}) EXPECT_EQ(DmiFreeOctetString(s, nullptr), 0u);
  EXPECT_EQ(DmiFreeTimestamp(date, nullptr), 0u);
  EXPECT_EQ(DmiFreeString(nullptr, nullptr), 0u);
}

// Every constructor, as one call: (status pointer) -> what to free it with.
struct Constructor {
  const char* name;
  std::function<void*(int*)> make;
  std::function<void(void*)> free;
};

std::vector<Constructor> AllConstructors() {
  auto list = [](auto make, auto free) {
    return std::pair{
        std::function<void*(int*)>([make](int* s) { return (void*)make(3, nullptr, s); }),
        std::function<void(void*)>([free](void* p) {
          free(static_cast<decltype(make(0, nullptr, nullptr))>(p), nullptr);
        })};
  };
  std::vector<Constructor> out = {
      {"String", [](int* s) { return (void*)DmiNewString("text", nullptr, s); },
       [](void* p) { DmiFreeString(static_cast<DmiString_t*>(p), nullptr); }},
      {"OctetString", [](int* s) { return (void*)DmiNewOctetString(5, "bytes", nullptr, s); },
       [](void* p) { DmiFreeOctetString(static_cast<DmiOctetString_t*>(p), nullptr); }},
      {"Timestamp", [](int* s) { return (void*)DmiNewTimestamp(nullptr, s); },
       [](void* p) { DmiFreeTimestamp(static_cast<DmiTimestamp_t*>(p), nullptr); }},
      {"NodeAddress",
       [](int* s) { return (void*)DmiNewNodeAddress("a", "local", "t", nullptr, s); },
       [](void* p) { DmiFreeNodeAddress(static_cast<DmiNodeAddress_t*>(p), nullptr); }},
      {"ComponentInfo", [](int* s) { return (void*)DmiNewComponentInfo(nullptr, s); },
       [](void* p) { DmiFreeComponentInfo(static_cast<DmiComponentInfo_t*>(p)); }},
      {"GroupInfo", [](int* s) { return (void*)DmiNewGroupInfo(nullptr, s); },
       [](void* p) { DmiFreeGroupInfo(static_cast<DmiGroupInfo_t*>(p), nullptr); }},
      {"RowData", [](int* s) { return (void*)DmiNewRowData(nullptr, s); },
       [](void* p) { DmiFreeRowData(static_cast<DmiRowData_t*>(p), nullptr); }},
      {"FileTypeList", [](int* s) { return (void*)DmiNewFileTypeList(3, nullptr, s); },
       [](void* p) { DmiFreeFileTypeList(static_cast<DmiFileTypeList_t*>(p)); }},
  };
  auto add = [&](const char* name, auto pair) { out.push_back({name, pair.first, pair.second}); };
  add("StringList", list(DmiNewStringList, DmiFreeStringList));
  add("GroupList", list(DmiNewGroupList, DmiFreeGroupList));
  add("AttributeIds", list(DmiNewAttributeIds, DmiFreeAttributeIds));
  add("AttributeValues", list(DmiNewAttributeValues, DmiFreeAttributeValues));
  add("AttributeList", list(DmiNewAttributeList, DmiFreeAttributeList));
  add("EnumList", list(DmiNewEnumList, DmiFreeEnumList));
  add("ComponentList", list(DmiNewComponentList, DmiFreeComponentList));
  add("FileDataList", list(DmiNewFileDataList, DmiFreeFileDataList));
  add("MultiRowRequest", list(DmiNewMultiRowRequest, DmiFreeMultiRowRequest));
  add("MultiRowData", list(DmiNewMultiRowData, DmiFreeMultiRowData));
  return out;
}

TEST_F(DmiStructuresTest, EveryConstructorFollowsTheOneRule) {
  for (const auto& c : AllConstructors()) {
    SCOPED_TRACE(c.name);
    // No status pointer: nothing is built.
    EXPECT_EQ(c.make(nullptr), nullptr);
    // Each allocation in turn fails: 516, null, and what was built is freed
    // (a leak would fail the sanitizer build at exit).
    int steps = 0;
    for (unsigned skip = 0;; ++skip) {
      FailAllocation(skip);
      int status = -1;
      void* p = c.make(&status);
      bool failed = p == nullptr;
      win::fault::ClearFaults();
      if (!failed) {
        EXPECT_EQ(status, 0);
        c.free(p);
        break;
      }
      EXPECT_EQ(status, kOutOfMemory) << "allocation " << skip;
      ++steps;
    }
    EXPECT_GE(steps, 1);
  }
}

TEST_F(DmiStructuresTest, ListsAreZeroedAndHugeCountsRefused) {
  int status = -1;
  DmiMultiRowData_t* rows = DmiNewMultiRowData(2, nullptr, &status);
  ASSERT_EQ(rows->size, 2u);
  EXPECT_EQ(std::memcmp(rows->list, std::string(2 * sizeof(DmiRowData_t), '\0').data(),
                        2 * sizeof(DmiRowData_t)),
            0);
  DmiFreeMultiRowData(rows, nullptr);
  DmiStringList_t* empty = DmiNewStringList(0, nullptr, &status);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_EQ(empty->list, nullptr);
  DmiFreeStringList(empty, nullptr);
  // More than a 32-bit heap could hold: out of memory, header freed.
  EXPECT_EQ(DmiNewAttributeValues(0xFFFFFFFF, nullptr, &status), nullptr);
  EXPECT_EQ(status, kOutOfMemory);
}

// Nested data with every value type, freed by its outermost destructor.
TEST_F(DmiStructuresTest, NestedDataIsFreedWhole) {
  int s = 0;
  DmiMultiRowData_t* rows = DmiNewMultiRowData(2, nullptr, &s);
  for (DmiUnsigned_t r = 0; r < 2; ++r) {
    DmiRowData_t& row = rows->list[r];
    row.className = DmiNewString("DTMF|Subcomponents|001", nullptr, &s);
    row.keyList = DmiNewAttributeValues(1, nullptr, &s);
    row.keyList->list[0] = {1, {MIF_DISPLAYSTRING, {}}};
    row.keyList->list[0].data.value.str = DmiNewString("key", nullptr, &s);
    row.values = DmiNewAttributeValues(5, nullptr, &s);
    DmiAttributeData_t* v = row.values->list;
    v[0] = {1, {MIF_INTEGER, {}}};
    v[0].data.value.integer = -4;
    v[1] = {2, {MIF_DISPLAYSTRING, {}}};
    v[1].data.value.str = DmiNewString("display", nullptr, &s);
    v[2] = {3, {MIF_OCTETSTRING, {}}};
    v[2].data.value.octetstring = DmiNewOctetString(6, "octets", nullptr, &s);
    v[3] = {4, {MIF_DATE, {}}};
    v[3].data.value.date = DmiNewTimestamp(nullptr, &s);
    v[4] = {5, {MIF_COUNTER64, {}}};
    v[4].data.value.counter64 = 0xFFFFFFFFFull;  // not a pointer: nothing to free
  }
  EXPECT_EQ(DmiFreeMultiRowData(rows, nullptr), 0u);

  DmiMultiRowRequest_t* request = DmiNewMultiRowRequest(1, nullptr, &s);
  request->list[0].keyList = DmiNewAttributeValues(1, nullptr, &s);
  request->list[0].keyList->list[0] = {1, {MIF_DATE, {}}};
  request->list[0].keyList->list[0].data.value.date = DmiNewTimestamp(nullptr, &s);
  request->list[0].ids = DmiNewAttributeIds(3, nullptr, &s);
  EXPECT_EQ(DmiFreeMultiRowRequest(request, nullptr), 0u);

  DmiGroupList_t* groups = DmiNewGroupList(1, nullptr, &s);
  DmiGroupInfo_t& g = groups->list[0];
  g.name = DmiNewString("n", nullptr, &s);
  g.pragma = DmiNewString("p", nullptr, &s);
  g.className = DmiNewString("c", nullptr, &s);
  g.description = DmiNewString("d", nullptr, &s);
  g.keyList = DmiNewAttributeIds(2, nullptr, &s);
  EXPECT_EQ(DmiFreeGroupList(groups, nullptr), 0u);

  DmiAttributeList_t* attributes = DmiNewAttributeList(1, nullptr, &s);
  attributes->list[0].name = DmiNewString("a", nullptr, &s);
  attributes->list[0].description = DmiNewString("b", nullptr, &s);
  attributes->list[0].enumList = DmiNewEnumList(2, nullptr, &s);
  attributes->list[0].enumList->list[1].name = DmiNewString("True", nullptr, &s);
  EXPECT_EQ(DmiFreeAttributeList(attributes, nullptr), 0u);

  DmiFileDataList_t* files = DmiNewFileDataList(1, nullptr, &s);
  files->list[0] = {DMI_MIF_FILE_NAME, DmiNewOctetString(4, "a.mi", nullptr, &s)};
  EXPECT_EQ(DmiFreeFileDataList(files, nullptr), 0u);

  DmiComponentList_t* components = DmiNewComponentList(1, nullptr, &s);
  components->list[0].name = DmiNewString("x", nullptr, &s);
  components->list[0].description = DmiNewString("y", nullptr, &s);
  EXPECT_EQ(DmiFreeComponentList(components, nullptr), 0u);

  DmiStringList_t* strings = DmiNewStringList(2, nullptr, &s);
  strings->list[1] = DmiNewString("only the second", nullptr, &s);
  EXPECT_EQ(DmiFreeStringList(strings, nullptr), 0u);

  for (DmiErrorStatus_t rc :
       {DmiFreeMultiRowData(nullptr, nullptr), DmiFreeGroupList(nullptr, nullptr),
        DmiFreeRowData(nullptr, nullptr), DmiFreeComponentInfo(nullptr)})
    EXPECT_EQ(rc, 0u);
}

TEST_F(DmiStructuresTest, DuplicatesComponentInfoAndNodeAddress) {
  int s = 0;
  DmiComponentInfo_t* info = DmiNewComponentInfo(nullptr, &s);
  info->id = 12;
  info->exactLanguage = 1;
  info->name = DmiNewString("Name", nullptr, &s);
  info->description = DmiNewString("Desc", nullptr, &s);
  DmiComponentInfo_t* copy = nullptr;
  EXPECT_EQ(DmiDupComponentInfo(nullptr, info), 514u);
  EXPECT_EQ(DmiDupComponentInfo(&copy, nullptr), 514u);
  ASSERT_EQ(DmiDupComponentInfo(&copy, info), 0u);
  EXPECT_EQ(copy->id, 12u);
  EXPECT_EQ(copy->exactLanguage, 1u);
  ASSERT_NE(copy->name, info->name);
  EXPECT_STREQ(copy->name->body, "Name");
  EXPECT_EQ(copy->pragma, nullptr);
  EXPECT_STREQ(copy->description->body, "Desc");
  DmiFreeComponentInfo(copy);
  for (unsigned skip = 0; skip < 5; ++skip) {
    FailAllocation(skip);
    copy = nullptr;
    EXPECT_EQ(DmiDupComponentInfo(&copy, info), 516u) << skip;
    EXPECT_EQ(copy, nullptr);
  }
  win::fault::ClearFaults();
  DmiFreeComponentInfo(info);

  DmiNodeAddress_t* node = DmiNewNodeAddress("addr", "local", "", nullptr, &s);
  DmiNodeAddress_t* dup = nullptr;
  EXPECT_EQ(DmiDupNodeAddress(&dup, nullptr), 514u);
  ASSERT_EQ(DmiDupNodeAddress(&dup, node), 0u);
  EXPECT_STREQ(dup->address->body, "addr");
  EXPECT_STREQ(dup->rpc->body, "local");
  EXPECT_EQ(dup->transport->size, 1u);
  DmiFreeNodeAddress(dup, nullptr);
  FailAllocation(3);  // the second string's body
  dup = nullptr;
  EXPECT_EQ(DmiDupNodeAddress(&dup, node), 516u);
  EXPECT_EQ(dup, nullptr);
  win::fault::ClearFaults();
  DmiFreeNodeAddress(node, nullptr);
}

}  // namespace
