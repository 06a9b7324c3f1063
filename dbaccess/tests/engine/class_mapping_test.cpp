// The class mapping exports over VXClassTableMap of the newest product
// database: filters (names as LIKE patterns, ids, name types), quote
// doubling, an empty result, changes and deletes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "demo_server_fixture.h"

namespace {

using tabulor_test::ProductDatabaseTest;

// Builds a record with ids -1 and name type 0 unless given. As a filter, -1, 0 and an empty name
// each stand for any value, as kAll shows.
ClassMapping Mapping(const char16_t* name, int id0 = -1, int nameType = 0, int id1 = -1, int id2 = -1,
                     int id3 = -1) {
  ClassMapping m{};
  m.ObjectID0 = id0;
  m.ObjectID1 = id1;
  m.ObjectID2 = id2;
  m.ObjectID3 = id3;
  // The copy includes the terminator, and the rest of TableName stays zero from the
  // value-initialisation.
  std::memcpy(m.TableName, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
  m.NameType = nameType;
  return m;
}

// An empty name, all ids -1 and name type 0 match every row.
const ClassMapping kAll = Mapping(u"");

int Add(const ClassMapping& m) { return VXdb_AddClassMapping(&m); }
int Delete(const ClassMapping& filter) { return VXdb_DeleteClassMapping(&filter); }
int Modify(const ClassMapping& key, const ClassMapping& values) { return VXdb_ModifyClassMapping(&key, &values); }

// The mappings a filter reads, as "name id0 id1 id2 id3 type".
struct Read {
  int rc = -1;
  std::uint32_t count = 0;
  std::set<std::string> rows;
};

// Get expects an array even when no rows match, and expects VXdb_FreeClassMapping to null the
// pointer it frees.
Read Get(const ClassMapping& filter) {
  Read read;
  ClassMapping* rows = nullptr;
  read.rc = VXdb_GetClassMapping(&filter, &read.count, &rows);
  EXPECT_NE(rows, nullptr) << "an array, also for no rows";
  for (std::uint32_t i = 0; rows && i < read.count; ++i) {
    const ClassMapping& m = rows[i];
    read.rows.insert(win::ToUtf8(m.TableName) + " " + std::to_string(m.ObjectID0) + " " +
                     std::to_string(m.ObjectID1) + " " + std::to_string(m.ObjectID2) + " " +
                     std::to_string(m.ObjectID3) + " " + std::to_string(m.NameType));
  }
  VXdb_FreeClassMapping(&rows);
  EXPECT_EQ(rows, nullptr);
  return read;
}

class ClassMappingTest : public ProductDatabaseTest {};

TEST_F(ClassMappingTest, FiltersReadTheRowsTheyMatch) {
  // The quote in the name tests quote doubling in the generated SQL.
  ASSERT_EQ(Add(Mapping(u"O'Brien", 500, 7, 1, 2, 3)), 0);
  struct Case {
    const char* name;
    ClassMapping filter;
    std::set<std::string> rows;
  } cases[] = {
      {"everything", kAll, {}},  // checked by count below
      {"a quote in the name", Mapping(u"O'Brien"), {"O'Brien 500 1 2 3 7"}},
      {"LIKE patterns, without regard to case", Mapping(u"qm_os%"), {"QMCOS 25 0 0 0 1"}},
      {"an id and a name type", Mapping(u"", 100, 2), {"VXSwitch 100 0 0 0 2"}},
      {"each id", Mapping(u"%", 500, 0, 1, 2, 3), {"O'Brien 500 1 2 3 7"}},
      {"a name type alone", Mapping(u"", -1, 7), {"O'Brien 500 1 2 3 7"}},
      {"nothing matches", Mapping(u"NoSuchTable"), {}},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    Read read = Get(c.filter);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.rc, 0) << c.name;
    if (std::string(c.name) == "everything") {
      EXPECT_EQ(read.count, 10u) << "the release's nine and the one added";
      EXPECT_EQ(read.rows.count("QMMBoxUser 23 0 0 0 1"), 1u);
      continue;
    }
    EXPECT_EQ(read.rows, c.rows) << c.name;
    EXPECT_EQ(read.count, c.rows.size()) << c.name;
    if (!c.rows.empty()) {
      // Each filter that finds rows is expected to print a ClassIDs line to stderr.
      EXPECT_NE(printed.find("ClassIDs: "), std::string::npos) << c.name;
    }
  }
  // The stored name keeps its single quote, while the SQL literal used to find it doubles it.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.VXClassTableMap WHERE TableName = 'O''Brien'"), "1");
}

TEST_F(ClassMappingTest, ChangesAndDeletesFindTheirRowsOrSayNone) {
  ASSERT_EQ(Add(Mapping(u"Dup'Name", 1, 1)), 0);
  testing::internal::CaptureStderr();
  // A second identical record is refused with VXDB_ERR_EXECUTE, and stderr lists its name, ids and
  // name type.
  EXPECT_EQ(Add(Mapping(u"Dup'Name", 1, 1)), VXDB_ERR_EXECUTE) << "the key is taken";
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Unable to insert record into table: Dup'Name, 1, -1, -1, -1, 1\n"),
            std::string::npos);

  // The key: its name and the ids it gives; its name type is not used.
  ASSERT_EQ(Modify(Mapping(u"Dup'Name", 1, 99), Mapping(u"New'Name", 2, 3, 0, 0, 0)), 0);
  EXPECT_EQ(Get(Mapping(u"New'Name")).rows, std::set<std::string>{"New'Name 2 0 0 0 3"});
  // Dup'Name was renamed, so a change keyed on it finds no row.
  EXPECT_EQ(Modify(Mapping(u"Dup'Name"), Mapping(u"X")), VXDB_ERR_NO_DATA);
  testing::internal::CaptureStderr();
  // An empty key name is refused before any statement, with its own code and message.
  EXPECT_EQ(Modify(Mapping(u""), Mapping(u"X")), VXDB_ERR_ROW_CHANGED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The TableName parm cannot be null.\n");

  testing::internal::CaptureStderr();
  // After the rename no name starts with "Dup", so the delete reports VXDB_ERR_NO_DATA and prints
  // its statement.
  EXPECT_EQ(Delete(Mapping(u"Dup%")), VXDB_ERR_NO_DATA);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Unable to delete ClassTableMap entry, SQL statement: DELETE FROM VXClassTableMap"),
            std::string::npos);
  // The pattern with id0 2 deletes the renamed row, leaving the release's nine.
  EXPECT_EQ(Delete(Mapping(u"New%", 2)), 0);
  EXPECT_EQ(Get(Mapping(u"New'Name")).count, 0u);
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.VXClassTableMap"), "9");
}

TEST_F(ClassMappingTest, BadRecordsAndAFailedArrayAreRefused) {
  ClassMapping unterminated = Mapping(u"");
  // TableName is filled to its end with no terminator.
  for (char16_t& c : unterminated.TableName) c = u'A';
  std::uint32_t count = 7;
  ClassMapping* rows = nullptr;
  EXPECT_EQ(VXdb_AddClassMapping(&unterminated), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_GetClassMapping(&unterminated, &count, &rows), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_AddClassMapping(nullptr), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_GetClassMapping(&kAll, nullptr, &rows), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_DeleteClassMapping(nullptr), VXDB_ERR_BAD_ARGUMENT);
  // None of the refused calls changed the table.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.VXClassTableMap"), "9");

  // No heap for the array: the count is 0 and there is nothing to free.
  win::fault::SetFault("HeapAlloc", 8, 1);
  testing::internal::CaptureStderr();
  // HeapAlloc fails once with code 8. The message shows the 9 matching rows were counted before
  // the array was requested.
  EXPECT_EQ(VXdb_GetClassMapping(&kAll, &count, &rows), VXDB_ERR_RESULT_ALLOC);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not allocate 9 table entries.\n"),
            std::string::npos);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(rows, nullptr);
  // Both calls are expected to return with nothing to release.
  VXdb_FreeClassMapping(&rows);
  VXdb_FreeClassMapping(nullptr);
}

}  // namespace
