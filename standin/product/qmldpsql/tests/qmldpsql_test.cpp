// The SQL access library on the engine: logging in as a stored login, and
// table operations whose values always travel as bound parameters.
#include "qmldpsql.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tabulor.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/text.h"

namespace {

class Lines : public CQMSQLLog {
 public:
  // Lines are kept as UTF-8 so tests can search them for secrets.
  void Write(const std::u16string& line) override { lines.push_back(win::ToUtf8(line)); }
  std::string All() const {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }
  std::vector<std::string> lines;
};

// A stored login "security" for the engine's DBA, and a table of each kind
// of column the callers use.
class Qmldpsql : public ::testing::Test {
 protected:
  // Stores the login "security" holding the engine's DBA credentials, creates the probe table, and
  // opens the connection in autocommit mode. The log is printed if opening fails.
  Qmldpsql() {
    EXPECT_EQ(VXdb_SetLogin(u"security", win::FromUtf8(svtest::TestEngine::kDbaUser).c_str(),
                            win::FromUtf8(svtest::TestEngine::kDbaPassword).c_str()),
              0);
    db.Exec("CREATE TABLE vorn.qmsqlprobe (id integer PRIMARY KEY, secret bytea, name varchar(40), modnumber integer)");
    EXPECT_EQ(sql.Init(u"vorn", u"security", true), QMSQL_OK) << log.All();
  }
  ~Qmldpsql() override {
    // Clears faults and the write hook so neither carries into the next test.
    win::fault::ClearFaults();
    QMSQLSetWriteHook(nullptr, nullptr);
  }

  // Returns "(none)" when the query yields no value.
  std::string Value(const std::string& query) const { return db.Value(query).value_or("(none)"); }

  // Members are built in this order: each later member uses an earlier one, and they are destroyed
  // in reverse.
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  Lines log;
  CQMSQL sql{&log};
  CQMSQLStmt stmt{&sql, true, nullptr};
};

// A NULL cell and an empty value both give an empty vector here.
std::vector<unsigned char> Bytes(const CQMSQLResult& result, int column) {
  std::uint32_t length = 0;
  const unsigned char* data = result.GetRawData(column, &length);
  return data ? std::vector<unsigned char>(data, data + length) : std::vector<unsigned char>{};
}

int Integer(const CQMSQLResult& result, int column) {
  std::uint32_t length = 0;
  const unsigned char* data = result.GetRawData(column, &length);
  // -12345 stays when the cell is NULL or is not exactly 4 bytes.
  std::int32_t value = -12345;
  if (data && length == sizeof value) std::memcpy(&value, data, sizeof value);
  return value;
}

TEST_F(Qmldpsql, InitLogsInAsTheStoredLoginOnly) {
  EXPECT_TRUE(sql.IsOpen());
  CQMSQL other(&log);
  EXPECT_EQ(other.Init(u"vorn", u"nosuchlogin", true), QMSQL_ERR_LOGIN);
  EXPECT_FALSE(other.IsOpen());
  ASSERT_EQ(VXdb_SetLogin(u"wrongpass", u"dba", u"Not-the-Pass-9"), 0);
  EXPECT_EQ(other.Init(u"vorn", u"wrongpass", true), QMSQL_ERR_LOGIN);
  EXPECT_EQ(other.Init(u"vorn", nullptr, true), QMSQL_ERR_ARGUMENT);
  // The fault fires on the next load of tabulor.dll only, as the two calls after it show.
  win::fault::SetFault("LoadLibrary:tabulor.dll", 126, 1);
  EXPECT_EQ(other.Init(u"vorn", u"security", true), QMSQL_ERR_LOGIN) << "no stored logins without tabulor";
  EXPECT_EQ(other.Init(u"vorn", u"security", true), QMSQL_OK);
  // Three lines are logged: the unknown login, the wrong password and the failed library load. The
  // null-argument call returns before anything is logged.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find("nosuchlogin"), std::string::npos) << log.lines[0];
  for (const char* secret : {"Not-the-Pass-9", svtest::TestEngine::kDbaPassword})
    EXPECT_EQ(log.All().find(secret), std::string::npos) << secret;
}

TEST_F(Qmldpsql, ValuesGoInAndComeBackAsTheyAre) {
  // A text that would end a literal and bytes with zeros and quotes.
  const std::u16string name = u"x'); DROP TABLE vorn.qmsqlprobe; --";
  const std::vector<unsigned char> secret = {0x00, 0x27, 0xff, 0x00, 0x3b, 0x5c};
  CQMSQLStmt::CAttrValueList row;
  row.Pushback(u"id", 7);
  row.Pushback(u"secret", secret.data(), static_cast<std::uint32_t>(secret.size()));
  row.Pushback(u"name", name.c_str());
  row.Pushback(u"modnumber", 1);
  ASSERT_EQ(stmt.Insert(u"vorn.QMSqlProbe", row), QMSQL_OK);
  CQMSQLStmt::CAttrValueList second;
  second.Pushback(u"id", 8);
  second.Pushback(u"modnumber", 1);
  // The earlier insert named the table with its owner; this one names it without.
  ASSERT_EQ(stmt.Insert(u"QMSqlProbe", second), QMSQL_OK) << "unqualified names resolve as the login's";

  CQMSQLStmt::CAttrList names;
  const char16_t* const columns[] = {u"secret", u"id", u"name", nullptr};
  names.Populate(columns);
  CQMSQLStmt::CAttrValueList byName;
  byName.Pushback(u"name", name.c_str());
  CQMSQLResult result;
  ASSERT_EQ(stmt.Search(u"QMSqlProbe", names, u"name = ?", result, nullptr, &byName), QMSQL_OK);
  EXPECT_EQ(result.RowCount(), 1);
  EXPECT_EQ(Bytes(result, 0), secret);
  EXPECT_EQ(Integer(result, 1), 7);
  std::vector<unsigned char> text = Bytes(result, 2);
  // Text comes back as UTF-16 bytes with no terminator, so half the byte count is the character
  // count.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2), name);
  EXPECT_EQ(result.GetRawData(3, nullptr), nullptr) << "no fourth column";
  EXPECT_EQ(result.NextRow(), QMSQL_NO_MORE_ROWS);
  EXPECT_EQ(result.GetRawData(0, nullptr), nullptr) << "no current row";

  // All rows, in the order asked; a NULL column has no data.
  ASSERT_EQ(stmt.Search(u"QMSqlProbe", names, u"id >= 0 ORDER BY id", result), QMSQL_OK);
  ASSERT_EQ(result.RowCount(), 2);
  ASSERT_EQ(result.NextRow(), QMSQL_OK);
  EXPECT_EQ(Integer(result, 1), 8);
  // The row with id 8 has no secret, so column 0 is NULL.
  EXPECT_EQ(result.GetRawData(0, nullptr), nullptr);
  CQMSQLStmt::CAttrValueList nobody;
  nobody.Pushback(u"id", 99);
  EXPECT_EQ(stmt.Search(u"QMSqlProbe", names, u"id = ?", result, nullptr, &nobody), QMSQL_NO_MORE_ROWS);
  EXPECT_EQ(result.RowCount(), 0);
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.qmsqlprobe"), "2") << "the table is still there";
}

TEST_F(Qmldpsql, ModifyAndDeleteChangeOnlyTheRowTheirKeysName) {
  for (int id : {1, 2}) {
    CQMSQLStmt::CAttrValueList row;
    row.Pushback(u"id", id);
    row.Pushback(u"modnumber", 5);
    ASSERT_EQ(stmt.Insert(u"QMSqlProbe", row), QMSQL_OK);
  }
  CQMSQLStmt::CAttrValueList stale, current, values;
  stale.Pushback(u"id", 1);
  stale.Pushback(u"modnumber", 4);
  current.Pushback(u"id", 1);
  current.Pushback(u"modnumber", 5);
  values.Pushback(u"name", u"changed");
  int count = -1;
  // Version 4 matches no row, so nothing changes and the count is 0.
  EXPECT_EQ(stmt.Modify(u"QMSqlProbe", stale, values, &count), QMSQL_NO_MORE_ROWS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(stmt.Modify(u"QMSqlProbe", current, values, &count), QMSQL_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Value("SELECT string_agg(id || ':' || coalesce(name, '-'), ',' ORDER BY id) FROM vorn.qmsqlprobe"),
            "1:changed,2:-");

  EXPECT_EQ(stmt.Delete(u"QMSqlProbe", current, &count), QMSQL_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(stmt.Delete(u"QMSqlProbe", current, &count), QMSQL_NO_MORE_ROWS);
  EXPECT_EQ(count, 0);
  CQMSQLStmt::CAttrValueList none;
  EXPECT_EQ(stmt.Delete(u"QMSqlProbe", none, &count), QMSQL_ERR_ARGUMENT) << "never a delete of every row";
  EXPECT_EQ(stmt.Modify(u"QMSqlProbe", none, values, &count), QMSQL_ERR_ARGUMENT);
  EXPECT_EQ(Value("SELECT string_agg(id::text, ',') FROM vorn.qmsqlprobe"), "2");
}

TEST_F(Qmldpsql, BadNamesAndUnboundMarkersAreRefusedUnrun) {
  CQMSQLStmt::CAttrList names;
  names.Pushback(u"id");
  CQMSQLResult result;
  CQMSQLStmt::CAttrValueList one;
  one.Pushback(u"id", 1);
  int count = 0;
  // The semicolon and spaces fail IsPlainName, so nothing reaches the database.
  EXPECT_EQ(stmt.Search(u"QMSqlProbe; DROP TABLE vorn.qmsqlprobe", names, u"", result), QMSQL_ERR_ARGUMENT);
  EXPECT_EQ(stmt.Search(u"QMSqlProbe", names, u"id = ?", result), QMSQL_ERR_ARGUMENT) << "a marker without its value";
  // A quoted ? is no marker, so zero values is the right count and the query runs, finding
  // nothing.
  EXPECT_EQ(stmt.Search(u"QMSqlProbe", names, u"name = '?'", result), QMSQL_NO_MORE_ROWS) << "no marker in a literal";
  CQMSQLStmt::CAttrValueList badColumn;
  badColumn.Pushback(u"id) VALUES (1); --", 1);
  EXPECT_EQ(stmt.Insert(u"QMSqlProbe", badColumn), QMSQL_ERR_ARGUMENT);
  // A three-part name fails IsPlainName.
  EXPECT_EQ(stmt.Modify(u"a.b.c", one, one, &count), QMSQL_ERR_ARGUMENT);
  // Every call above was refused before running, so the table is still empty.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.qmsqlprobe"), "0");

  // Never initialised, so its handle is null and IsOpen is false.
  CQMSQL closed;
  CQMSQLStmt unconnected(&closed);
  EXPECT_EQ(unconnected.Insert(u"QMSqlProbe", one), QMSQL_ERR_NOT_CONNECTED);
}

TEST_F(Qmldpsql, AFailureNamesItsOperationAndTableButNoValue) {
  CQMSQLStmt::CAttrValueList row;
  row.Pushback(u"id", 1);
  row.Pushback(u"name", u"Hidden-Value-1");
  ASSERT_EQ(stmt.Insert(u"QMSqlProbe", row), QMSQL_OK);
  CQMSQLError error;
  // Inserting the same id a second time fails.
  EXPECT_EQ(stmt.Insert(u"QMSqlProbe", row, &error), QMSQL_ERR_DATABASE) << "a duplicate key";
  EXPECT_EQ(error.code, QMSQL_ERR_DATABASE);
  EXPECT_EQ(error.sqlState, "23000");
  EXPECT_EQ(error.nativeError, -193);
  EXPECT_EQ(win::ToUtf8(error.text).find("QMSQL Insert QMSqlProbe"), 0u) << win::ToUtf8(error.text);

  CQMSQLStmt::CAttrList names;
  names.Pushback(u"id");
  CQMSQLResult result;
  EXPECT_EQ(stmt.Search(u"QMNoSuchTable", names, u"", result, &error), QMSQL_ERR_DATABASE);
  EXPECT_EQ(error.nativeError, -141);

  // The fault hook, per operation and table.
  win::fault::SetFault(std::string(kQmsqlSearchFault) + ":QMSqlProbe", 1, 1);
  EXPECT_EQ(stmt.Search(u"QMSqlProbe", names, u"", result), QMSQL_ERR_DATABASE);
  EXPECT_EQ(stmt.Search(u"QMSqlProbe", names, u"", result), QMSQL_OK);

  // The duplicate insert, the missing table and the fault each log one line, and none of them
  // contains the value.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.All().find("Hidden-Value-1"), std::string::npos) << log.All();
}

TEST_F(Qmldpsql, ATransactionKeepsOrDropsItsChangesTogether) {
  auto insert = [&](int id) {
    CQMSQLStmt::CAttrValueList row;
    row.Pushback(u"id", id);
    return stmt.Insert(u"QMSqlProbe", row);
  };
  ASSERT_EQ(sql.BeginTransaction(), QMSQL_OK);
  EXPECT_TRUE(sql.InTransaction());
  ASSERT_EQ(insert(1), QMSQL_OK);
  ASSERT_EQ(insert(2), QMSQL_OK);
  // The test's separate database connection cannot see the uncommitted rows.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.qmsqlprobe"), "0") << "not visible before the commit";
  ASSERT_EQ(sql.Rollback(), QMSQL_OK);
  EXPECT_FALSE(sql.InTransaction());
  // After the rollback, autocommit is back on, so this insert is visible at once.
  ASSERT_EQ(insert(3), QMSQL_OK) << "back to autocommit";
  EXPECT_EQ(Value("SELECT string_agg(id::text, ',') FROM vorn.qmsqlprobe"), "3");

  ASSERT_EQ(sql.BeginTransaction(), QMSQL_OK);
  ASSERT_EQ(insert(4), QMSQL_OK);
  ASSERT_EQ(sql.Commit(), QMSQL_OK);
  EXPECT_EQ(Value("SELECT string_agg(id::text, ',' ORDER BY id) FROM vorn.qmsqlprobe"), "3,4");
  // Commit with no open transaction is refused.
  EXPECT_EQ(sql.Commit(), QMSQL_ERR_ARGUMENT) << "no transaction open";
}

}  // namespace
