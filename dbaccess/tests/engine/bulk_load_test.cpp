// Bulk load on the engine: through its LOAD TABLE (the SQL Anywhere
// family) with the handle table and its limit, through the bulk-copy
// library for the other database type, what is refused before any
// statement, and the binary literals of both types in a statement.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_server_fixture.h"
#include "vavivid.h"
#include "vxflt_record.h"
#include "vxsm_record.h"

namespace {

using tabulor_test::ProductDatabaseTest;

// Fixture: creates BulkTarget before each test and puts the database type back afterwards, since
// some tests switch to VXDB_TYPE_OTHER.
class BulkLoadTest : public ProductDatabaseTest {
 protected:
  void SetUp() override {
    ProductDatabaseTest::SetUp();
    // ID is the primary key so that a repeated load hits taken keys, and Data is binary so that
    // hex escapes in the files are stored as bytes.
    Run(u"CREATE TABLE vorn.BulkTarget (ID integer PRIMARY KEY, Name varchar(20), Data binary(8))");
  }
  void TearDown() override {
    VXdb_SetDatabaseType(VXDB_TYPE_SQL_ANYWHERE);
    ProductDatabaseTest::TearDown();
  }
  // A statement through the library, committed.
  void Run(const char16_t* sql) {
    // Run opens its own connection through the library, executes without a row check, and cleans
    // up. An ASSERT failure here returns only from Run.
    void *dbc = nullptr, *stmt = nullptr;
    ASSERT_EQ(VXdb_DatabaseInit(&dbc, &stmt, 0), 0);
    EXPECT_EQ(VXdb_ExecuteSQL(dbc, stmt, sql, VXDB_EXEC_NO_ROW_CHECK), 0) << win::ToUtf8(sql);
    VXdb_DatabaseCleanUp(nullptr, &dbc, &stmt);
  }
  // Open gets a bulk-copy handle for data source vorn as the DBA user. The password can be
  // replaced for the logon test.
  int Open(int* handle, const std::u16string& password = DbaPassword()) {
    return VXdb_BulkCopyInit(u"vorn", DbaUser().c_str(), password.c_str(), handle);
  }
  int Load(int handle, const char16_t* file, int* rows, const char16_t* delimiter = u",",
           const char16_t* table = u"vorn.BulkTarget") {
    // Batch size 1000 and option 1. TheOtherDatabaseTypeLoadsThroughTheBulkCopyLibrary passes the
    // same two positions as batch size and DBL_OPTION_CHARACTER.
    return VXdb_BulkCopy(handle, table, file, 1000, 1, delimiter, rows);
  }
  std::string Rows() const { return Value("SELECT count(*) FROM vorn.BulkTarget"); }
  // Every print and recorded line of the run so far.
  std::string Recorded() const {
    std::string all;
    for (const auto& e : vxflt::ReadRecordedEvents(machine_->Root())) all += e.line + "\n";
    for (const auto& p : vxsm::ReadRecordedPrints(machine_->Root())) all += p.text + "\n";
    return all;
  }
};

TEST_F(BulkLoadTest, TwoRowsAreLoadedAndCounted) {
  // Row 1 carries the bytes 0a ff as hex escapes. Row 2's quoted field keeps its comma, and both
  // rows end with an empty field.
  machine_->WriteFile("D:\\Data\\In.txt", "1,one,\\x0a\\xff\r\n2,'t,wo',\r\n");
  int handle = -1;
  ASSERT_EQ(Open(&handle), 0);
  EXPECT_GE(handle, 0);
  int rows = 0;
  ASSERT_EQ(Load(handle, u"D:\\Data\\In.txt", &rows), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Value("SELECT Name || encode(Data, 'hex') FROM vorn.BulkTarget WHERE ID = 1"), "one0aff");
  EXPECT_EQ(Value("SELECT Name FROM vorn.BulkTarget WHERE ID = 2"), "t,wo");

  // A tab as the delimiter; rows of -1 are not counted.
  machine_->WriteFile("D:\\Data\\Tabs.txt", "3\tthree\t\n4\tfour\t\n");
  // A rows value of -1 on entry asks for no count, so it stays -1 even though two rows load.
  rows = -1;
  ASSERT_EQ(Load(handle, u"D:\\Data\\Tabs.txt", &rows, u"\t"), 0);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(Rows(), "4");

  // The statement: the path's backslashes doubled, the delimiter in hex.
  machine_->WriteFile("D:\\Data\\Empty.txt", "");
  testing::internal::CaptureStderr();
  // An empty file loads nothing and gives VXDB_ERR_BULK_NO_ROWS, and the statement printed to
  // stderr shows how the path and delimiter are written.
  EXPECT_EQ(Load(handle, u"D:\\Data\\Empty.txt", &rows), VXDB_ERR_BULK_NO_ROWS);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "No data found for SQL statement: LOAD TABLE vorn.BulkTarget FROM 'D:\\\\Data\\\\Empty.txt' "
                "FORMAT 'ascii' DELIMITED BY '\\x2c' WITH CHECKPOINT ON\n"),
            std::string::npos);

  // The engine's errors, mapped: keys taken, a file that is not there.
  testing::internal::CaptureStderr();
  // Loading In.txt again collides with keys 1 and 2, and a missing file fails differently. Both
  // engine errors come back mapped, and neither adds a row.
  EXPECT_EQ(Load(handle, u"D:\\Data\\In.txt", &rows), VXDB_ERR_MAPPED_41424);
  EXPECT_EQ(Load(handle, u"D:\\Data\\Missing.txt", &rows), VXDB_ERR_MAPPED_41441);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Rows(), "4");

  // One open handle holds one engine connection, and its cleanup releases it.
  EXPECT_EQ(Connections(1), 1);
  EXPECT_EQ(VXdb_BulkCopyCleanup(handle), 0);
  EXPECT_EQ(Connections(0), 0);
  // A handle already freed is unknown to both cleanup and load.
  EXPECT_EQ(VXdb_BulkCopyCleanup(handle), VXDB_ERR_BULK_NO_HANDLE);
  EXPECT_EQ(Load(handle, u"D:\\Data\\In.txt", &rows), VXDB_ERR_BULK_NO_HANDLE);
}

TEST_F(BulkLoadTest, AWrongPasswordOpensNothingAndShowsNowhere) {
  int handle = -1;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Open(&handle, u"Wrong-Pass-9"), VXDB_ERR_LOGON);
  std::string out = testing::internal::GetCapturedStdout();
  std::string printed = out + testing::internal::GetCapturedStderr();
  // The logon failure names the data source and user only. The wrong password appears in no
  // output, event or print.
  EXPECT_NE(out.find("Unable to logon as user id fo vorn, User: dba\n"), std::string::npos);
  EXPECT_EQ((printed + Recorded()).find("Wrong-Pass-9"), std::string::npos);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(Connections(0), 0);
}

TEST_F(BulkLoadTest, TheFiftyFirstLoadIsRefusedAndLeavesNoConnection) {
  std::vector<int> handles;
  // Fifty handles fill slots 0 to 49 in order.
  for (int i = 0; i < 50; ++i) {
    int handle = -1;
    ASSERT_EQ(Open(&handle), 0) << i;
    EXPECT_EQ(handle, i) << "the lowest free slot";
    handles.push_back(handle);
  }
  int refused = -1;
  // The 51st open is refused, the handle is left at -1, and no extra connection is opened.
  EXPECT_EQ(Open(&refused), VXDB_ERR_BULK_HANDLES_FULL);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(Connections(50), 50);

  // Freeing slot 17 makes it the lowest free slot, so the next open gets 17 again.
  ASSERT_EQ(VXdb_BulkCopyCleanup(17), 0);
  int again = -1;
  ASSERT_EQ(Open(&again), 0);
  EXPECT_EQ(again, 17);
  // handles still lists 17, so this loop also frees the reopened handle.
  for (int handle : handles) EXPECT_EQ(VXdb_BulkCopyCleanup(handle), 0);
  EXPECT_EQ(Connections(0), 0);
}

TEST_F(BulkLoadTest, WhatWouldChangeTheStatementIsRefusedBeforeAny) {
  machine_->WriteFile("D:\\Data\\In.txt", "1,one,\n");
  int handle = -1;
  ASSERT_EQ(Open(&handle), 0);
  int rows = 0;
  // Each name would add to, split or quote the LOAD TABLE statement: a second statement, a space,
  // three parts, an empty name, a leading digit, a trailing dot, brackets, comment marks, or an
  // extra clause.
  for (const char16_t* table : {u"vorn.BulkTarget; DROP TABLE vorn.QMCOS", u"vorn.Bulk Target", u"a.b.c",
                                u"", u"1st", u"vorn.", u"[vorn].[BulkTarget]", u"BulkTarget--x",
                                u"vorn.BulkTarget FROM 'x' --"})
    EXPECT_EQ(Load(handle, u"D:\\Data\\In.txt", &rows, u",", table), VXDB_ERR_BAD_ARGUMENT)
        << win::ToUtf8(table);
  // A negative handle never reaches the handle table.
  EXPECT_EQ(Load(-1, u"D:\\Data\\In.txt", &rows), VXDB_ERR_BAD_ARGUMENT);
  // -1 and 50 lie outside the 50 slots.
  EXPECT_EQ(VXdb_BulkCopyCleanup(-1), VXDB_ERR_BULK_NO_HANDLE);
  EXPECT_EQ(VXdb_BulkCopyCleanup(50), VXDB_ERR_BULK_NO_HANDLE);
  // A batch size of 0 or an option of 0 is refused, as are an empty delimiter, a null row count
  // and a null data source below.
  EXPECT_EQ(VXdb_BulkCopy(handle, u"vorn.BulkTarget", u"D:\\Data\\In.txt", 0, 1, u",", &rows),
            VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_BulkCopy(handle, u"vorn.BulkTarget", u"D:\\Data\\In.txt", 1, 0, u",", &rows),
            VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Load(handle, u"D:\\Data\\In.txt", &rows, u""), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Load(handle, u"D:\\Data\\In.txt", nullptr), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_BulkCopyInit(nullptr, u"dba", u"x", &handle), VXDB_ERR_BAD_ARGUMENT);
  // Neither QMCOS nor BulkTarget changed, so no refused call reached the engine.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.QMCOS"), "6");
  EXPECT_EQ(Rows(), "0");

  // A plain name still loads, with or without its owner.
  ASSERT_EQ(Load(handle, u"D:\\Data\\In.txt", &rows, u",", u"BulkTarget"), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(VXdb_BulkCopyCleanup(handle), 0);
}

TEST_F(BulkLoadTest, TheOtherDatabaseTypeLoadsThroughTheBulkCopyLibrary) {
  // Gives vorn a ServerName naming the test engine, which the other database type uses.
  svtest::AddDataSource("vorn", {{"ServerName", svtest::TestEngine::kEngineName}});
  VXdb_SetDatabaseType(VXDB_TYPE_OTHER);
  machine_->WriteFile("D:\\Data\\In.txt", "1,one,\n2,two,\n");
  int handle = -1, rows = 0;

  // The library, its module and its entries, each missing in turn; what
  // was found is kept for the next call.
  struct Missing {
    const char* fault;
    int rc;
    const char* print;
  } missing[] = {
      {"LoadLibrary:vavivid.dll", VXDB_ERR_BCP_LOAD, "Failed to load vavivid.dll.\n"},
      {"GetModuleHandle:vavivid.dll", VXDB_ERR_BCP_MODULE, "Failed to get module handle of vavivid.dll.\n"},
      {"GetProcAddress:DBL_BulkCopy", VXDB_ERR_BCP_COPY_ENTRY, "Failed to get proc address of DBL_BulkCopy.\n"},
  };
  // Each fault fails its step once with code 127. The return code and the stderr line name the
  // step that failed.
  for (const auto& m : missing) {
    win::fault::SetFault(m.fault, 127, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(&handle), m.rc) << m.fault;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(m.print), std::string::npos) << m.fault;
  }
  // With no copy entry found yet, a load on handle 0 is refused with VXDB_ERR_BCP_NO_COPY.
  EXPECT_EQ(Load(0, u"D:\\Data\\In.txt", &rows), VXDB_ERR_BCP_NO_COPY);

  ASSERT_EQ(Open(&handle), 0);
  ASSERT_EQ(VXdb_BulkCopy(handle, u"vorn.BulkTarget", u"D:\\Data\\In.txt", 1, DBL_OPTION_CHARACTER, u",", &rows), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Value("SELECT string_agg(Name, ',' ORDER BY ID) FROM vorn.BulkTarget"), "one,two");
  // The library's own answers are passed on: a key taken after one good
  // row in batches of one keeps that row.
  machine_->WriteFile("D:\\Data\\More.txt", "3,three,\n1,again,\n");
  EXPECT_EQ(VXdb_BulkCopy(handle, u"vorn.BulkTarget", u"D:\\Data\\More.txt", 1, 1, u",", &rows), DBL_E_COPY);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(Rows(), "3");
  // Option 2 is refused by the library itself, and its DBL_E_ARGUMENT is passed on.
  EXPECT_EQ(VXdb_BulkCopy(handle, u"vorn.BulkTarget", u"D:\\Data\\More.txt", 1, 2, u",", &rows), DBL_E_ARGUMENT);
  EXPECT_EQ(VXdb_BulkCopyCleanup(handle), 0);
  // A second cleanup returns the library's DBL_E_HANDLE, not VXDB_ERR_BULK_NO_HANDLE, so handles
  // of this type are checked by the library.
  EXPECT_EQ(VXdb_BulkCopyCleanup(handle), DBL_E_HANDLE);
  EXPECT_EQ(Connections(0), 0);
}

// The library's unload at exit frees the bulk-copy library it loaded; that
// must find the loader's state still there, run after run.
TEST_F(BulkLoadTest, AProcessThatLoadedThroughTheBulkCopyLibraryExitsCleanly) {
  svtest::AddDataSource("vorn", {{"ServerName", svtest::TestEngine::kEngineName}});
  const std::string probe = svtest::BuildDir() + "/bin/bulk_load_exit_probe";
  constexpr int kRuns = 50;
  constexpr int kSideBySide = 8;  // the runs are independent; side by side they take seconds, not minutes
  // Runs start in groups of 8 (1–8, 9–16, … 49–50), and each group is waited for before the next
  // starts.
  for (int first = 1; first <= kRuns; first += kSideBySide) {
    std::vector<std::pair<int, FILE*>> children;
    for (int run = first; run < first + kSideBySide && run <= kRuns; ++run) {
      // Each run loads one row keyed by its run number, so the 50 runs never collide.
      const std::string file = "D:\\Data\\Exit" + std::to_string(run) + ".txt";
      machine_->WriteFile(file, std::to_string(run) + ",run,\n");
      // The probe gets SV_MACHINE alone as its set-up and is expected to print "1", the rows it
      // loaded.
      std::string command = "SV_MACHINE='" + machine_->Root() + "' '" + probe + "' vorn.BulkTarget '" + file + "'";
      FILE* child = ::popen(command.c_str(), "r");
      ASSERT_NE(child, nullptr);
      children.emplace_back(run, child);
    }
    for (auto [run, child] : children) {
      char line[64] = {};
      // The line is read before pclose, which waits for the child and returns its exit status.
      std::string out = std::fgets(line, sizeof line, child) ? line : "";
      int status = ::pclose(child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": status " << status;
      EXPECT_EQ(out, "1\n") << "run " << run;
    }
  }
  // Every run's row is in the table, 50 in all.
  EXPECT_EQ(Rows(), std::to_string(kRuns));
}

TEST_F(BulkLoadTest, BothBinaryLiteralFormsStoreTheBytes) {
  const unsigned char bytes[] = {0x0A, 0xFF};
  // For each type, the literal made from raw bytes must equal the one made from hex text.
  for (int type : {VXDB_TYPE_SQL_ANYWHERE, VXDB_TYPE_OTHER}) {
    VXdb_SetDatabaseType(type);
    char* fromBytes = nullptr;
    char* fromText = nullptr;
    ASSERT_EQ(VXdb_format_bin2bin(bytes, 2, &fromBytes), 0);
    ASSERT_EQ(VXdb_format_str2bin("0AFF", &fromText), 0);
    EXPECT_STREQ(fromBytes, fromText);
    VXdb_SetDatabaseType(VXDB_TYPE_SQL_ANYWHERE);  // the engine's statements either way
    // IDs 10 + type keep the two inserts apart.
    std::u16string sql = u"INSERT INTO vorn.BulkTarget (ID, Data) VALUES (" + win::FromUtf8(std::to_string(10 + type)) +
                         u", " + win::FromUtf8(fromBytes) + u")";
    Run(sql.c_str());
    // Both formatted strings are the caller's to release, here with std::free.
    std::free(fromBytes);
    std::free(fromText);
  }
  EXPECT_EQ(Value("SELECT string_agg(encode(Data, 'hex'), ',' ORDER BY ID) FROM vorn.BulkTarget"), "0aff,0aff");
}

}  // namespace
