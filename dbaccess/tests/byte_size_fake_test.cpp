// The size estimate's arithmetic over scripted catalog answers: several
// tables, a table without columns, a total beyond 32 bits, a failed fetch.
#include <string>

#include "tabulor_fixture.h"

namespace {

using namespace tabulor_test;

class ByteSizeFakeTest : public FakeOdbcTest {
 protected:
  // Three tables with nonzero counts. Table 703's width sum is NULL, so its 5 rows add nothing.
  void SetUp() override {
    ASSERT_EQ(VXdb_SetLogin(u"zeph", u"dba", u"sql"), 0);
    odbc_.results[u"select count (table_id) from systable where count <> 0"] = {{3}};
    odbc_.results[u"select table_id, count from systable where count <> 0"] = {
        {701, 10}, {702, 1000}, {703, 5}};
    odbc_.results[u"select sum(width) from syscolumn where table_id = 701"] = {{24}};
    odbc_.results[u"select sum(width) from syscolumn where table_id = 702"] = {{100}};
    odbc_.results[u"select sum(width) from syscolumn where table_id = 703"] = {{std::nullopt}};
  }
};

TEST_F(ByteSizeFakeTest, SumsRowsTimesWidthsOfEveryTable) {
  int bytes = -1;
  ASSERT_EQ(VXdb_GetDBByteSize(&bytes), 0);
  // 240 from table 701 plus 100000 from 702 gives 100240.
  EXPECT_EQ(bytes, 10 * 24 + 1000 * 100);
  EXPECT_EQ(odbc_.Count("Disconnect"), 1);
  // Both the statement handle and the connection handle are freed after the disconnect.
  EXPECT_EQ(odbc_.Count("FreeHandle"), 2) << "statement and connection";
}

TEST_F(ByteSizeFakeTest, TotalBeyond32BitsIsHeldAtTheLargestCount) {
  // 2000000000 rows of width 24 come to 48000000000, far beyond INT32_MAX, so the total is
  // clamped.
  odbc_.results[u"select table_id, count from systable where count <> 0"] = {
      {701, 2000000000}, {702, 1000}, {703, 5}};
  int bytes = -1;
  ASSERT_EQ(VXdb_GetDBByteSize(&bytes), 0);
  EXPECT_EQ(bytes, INT32_MAX);
}

TEST_F(ByteSizeFakeTest, FailedFetchKeepsTheTotalSoFar) {
  // Without 702's answer its fetch returns SQL_NO_DATA. The estimate stops there and answers that
  // code.
  odbc_.results.erase(u"select sum(width) from syscolumn where table_id = 702");
  int bytes = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_GetDBByteSize(&bytes), SQL_NO_DATA);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed on SQLFetch of table SYSCOLUMN width, rc=100\n");
  // Only table 701's 10 × 24 was added before the failure.
  EXPECT_EQ(bytes, 240);
  EXPECT_EQ(odbc_.Count("Disconnect"), 1) << "released on every path";
}

}  // namespace
