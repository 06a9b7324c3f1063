// The class library's connection and record set on the real engine.
#include <gtest/gtest.h>

#include <cstdint>

#include "classlib/database_exception.h"
#include "classlib/odbc_connection.h"
#include "classlib/record_set.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/text.h"

namespace {

using classlib::DatabaseException;
using classlib::OdbcConnection;
using classlib::RecordSet;

// Converts UTF-8 test text into the UTF-16 strings the class library takes.
std::u16string U(const std::string& text) { return win::FromUtf8(text); }

// The probe of the SQL helpers: SELECT 1 FROM [owner].[table] WHERE filter.
class Probe : public RecordSet {
 public:
  Probe(OdbcConnection* c, std::u16string owner, std::u16string table)
      : RecordSet(c), owner_(std::move(owner)), table_(std::move(table)) {
    fieldCount = 1;
    defaultType = snapshot;
  }
  std::u16string GetDefaultConnect() const override { return u"ODBC;DSN=sysops"; }
  std::u16string GetDefaultSQL() const override { return u"[" + owner_ + u"].[" + table_ + u"]"; }
  // Binds the column "1" to a plain int32 rather than a classlib::Field, so the probe cannot
  // record whether a field was set; for that reason AddNew on a Probe throws in the insert test.
  void DoFieldExchange(classlib::FieldExchange& fx) override { fx.Long(u"1", bound_); }

 private:
  std::u16string owner_, table_;
  std::int32_t bound_ = 0;
};

// A record set over a product table, with a default connect of its own.
class Holidays : public RecordSet {
 public:
  // The default connect names a data source that does not exist, so the set opens only on a
  // connection that is already open, unless a real connect string is passed in.
  explicit Holidays(OdbcConnection* c, std::u16string connect = u"ODBC;DSN=nosuchsource")
      : RecordSet(c), connect_(std::move(connect)) {
    fieldCount = 4;
  }
  std::u16string GetDefaultConnect() const override { return connect_; }
  std::u16string GetDefaultSQL() const override { return u"[vorn].[QMHolidays]"; }
  // Field indexes follow this binding order: index 0 is CustID and index 3 is Data, as
  // IsFieldNull(3) and GetFieldValue(0) rely on.
  void DoFieldExchange(classlib::FieldExchange& fx) override {
    fx.Long(u"[CustID]", custId);
    fx.Long(u"[HolidayId]", holidayId);
    fx.Text(u"[HolidayName]", name);
    fx.Binary(u"[Data]", data);
    fx.Byte(u"[Kind]", kind);
  }
  // After AddNew a Field counts as set only once it is assigned. These initial values are never
  // inserted: in the second insert, holidayid 7 and kind 3 come from the table defaults.
  classlib::Field<std::int32_t> custId = 0, holidayId = 0;
  classlib::Field<std::u16string> name;
  classlib::Field<std::vector<unsigned char>> data;
  classlib::Field<unsigned char> kind = 0;

 private:
  std::u16string connect_;
};

class ClassLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The column defaults (holidayid 7, holidayname 'unnamed', kind 3) are what the insert tests
    // expect for unset fields. Customer 1 gets two rows and customer 2 one; only New Year has
    // data, the bytes 0x0a 0xff.
    db.Exec("CREATE TABLE vorn.qmholidays (custid integer, holidayid integer DEFAULT 7, "
            "holidayname varchar(80) DEFAULT 'unnamed', data bytea, kind smallint DEFAULT 3)");
    db.Exec("INSERT INTO vorn.qmholidays VALUES (1, 1, 'New Year', '\\x0aff', 1), (1, 2, 'O''Day', NULL, 1), "
            "(2, 1, 'Other', NULL, 2)");
  }
  // The default dba/kvt login is the one the engine accepts; other users or passwords make a
  // refused login.
  std::u16string Connect(const std::string& user = "dba", const std::string& password = "kvt") {
    return U("ODBC;" + db.ConnectString(user, password));
  }
  // machine is declared before db because db is built from it and members initialise in
  // declaration order.
  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
};

TEST_F(ClassLibrary, OpenSucceedsFailsWithTheEngineErrorOrEndsWithoutConnection) {
  OdbcConnection c;
  EXPECT_TRUE(c.Open(Connect()));
  EXPECT_TRUE(c.IsOpen());
  // The connect string reported back must not contain the password.
  EXPECT_EQ(c.GetConnect().find(u"kvt"), std::u16string::npos);
  c.Close();
  c.Close();  // idempotent
  EXPECT_FALSE(c.IsOpen());

  try {
    c.Open(Connect("dba", "wrong"));
    FAIL() << "a refused login must throw";
  } catch (const DatabaseException& e) {
    // A refused login carries the engine's SQLSTATE 28000 and native error -103, the combined text
    // starts with that state, and the message must not echo the password.
    EXPECT_EQ(e.ReturnCode(), -1);
    EXPECT_EQ(e.SqlState(), "28000");
    EXPECT_EQ(e.NativeError(), -103);
    EXPECT_EQ(e.StateNativeOrigin().rfind(u"State:28000,Native:-103,Origin:[", 0), 0u);
    EXPECT_FALSE(e.ErrorMessage().empty());
    EXPECT_EQ(e.ErrorMessage().find(u"wrong"), std::u16string::npos);
  }
  EXPECT_FALSE(c.IsOpen());
  // Without a user ID the login would have to be asked for: no connection.
  EXPECT_FALSE(c.Open(U("ODBC;DSN=" + db.Dsn())));
  EXPECT_FALSE(c.IsOpen());
  // With noOdbcDialog, the same missing login throws instead of returning false.
  EXPECT_THROW(c.Open(U("ODBC;DSN=" + db.Dsn()), OdbcConnection::noOdbcDialog), DatabaseException);
}

TEST_F(ClassLibrary, DirectExecutionAndTransactions) {
  OdbcConnection c;
  ASSERT_TRUE(c.Open(Connect()));
  c.ExecuteSql(u"insert vorn.QMHolidays (CustID) values (9)");
  // Only CustID was given, so holidayname took its default.
  EXPECT_EQ(db.Value("SELECT holidayname FROM vorn.qmholidays WHERE custid = 9"), "unnamed");
  try {
    c.ExecuteSql(u"SELECT * FROM vorn.NoSuch");
    FAIL();
  } catch (const DatabaseException& e) {
    EXPECT_EQ(e.NativeError(), -141);
  }
  ASSERT_TRUE(c.BeginTransaction());
  c.ExecuteSql(u"DELETE FROM vorn.QMHolidays WHERE CustID = 9");
  // After the rollback the deleted row is still there (count 1); after the commit it is gone, and
  // a further Commit returns false rather than throwing.
  ASSERT_TRUE(c.Rollback());
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.qmholidays WHERE custid = 9"), "1");
  ASSERT_TRUE(c.BeginTransaction());
  c.ExecuteSql(u"DELETE FROM vorn.QMHolidays WHERE CustID = 9");
  ASSERT_TRUE(c.Commit());
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.qmholidays WHERE custid = 9"), "0");
  EXPECT_FALSE(c.Commit());  // no transaction left
}

TEST_F(ClassLibrary, AProbeCountsWhetherAFilterMatches) {
  OdbcConnection c;
  ASSERT_TRUE(c.Open(Connect()));
  Probe probe(&c, u"vorn", u"QMHolidays");
  probe.filter = u"HolidayName='O''Day'";
  ASSERT_TRUE(probe.Open());
  EXPECT_EQ(probe.RecordCount(), 1);
  probe.Close();
  probe.filter = u"CustID=3";
  ASSERT_TRUE(probe.Open());
  EXPECT_EQ(probe.RecordCount(), 0);
  // No row matches, yet Open still succeeds: the count is 0 and the set starts at EOF.
  EXPECT_TRUE(probe.IsEof());
  // A probe the database rejects raises its error.
  probe.filter = u"NoSuchColumn=1";
  EXPECT_THROW(probe.Open(), DatabaseException);
}

TEST_F(ClassLibrary, RecordsAreReadInOrderWithTheirFields) {
  OdbcConnection c;
  ASSERT_TRUE(c.Open(Connect()));
  Holidays set(&c);
  set.filter = u"CustID = 1";
  set.sort = u"HolidayId DESC";
  // Sorting descending makes the first record the one with HolidayId 2 (O'Day), whose Data was
  // inserted as NULL.
  ASSERT_TRUE(set.Open(RecordSet::snapshot, u"", RecordSet::readOnly));
  EXPECT_EQ(set.FieldCount(), 5);
  EXPECT_EQ(set.RecordCount(), 1);  // the records seen so far
  EXPECT_EQ(set.holidayId, 2);
  EXPECT_EQ(set.name, u"O'Day");
  EXPECT_TRUE(set.IsFieldNull(3));
  set.MoveNext();
  EXPECT_EQ(set.RecordCount(), 2);
  EXPECT_EQ(set.name, u"New Year");
  EXPECT_EQ(set.data, (std::vector<unsigned char>{0x0a, 0xff}));
  std::u16string value;
  // Field 0 is CustID, given back as text.
  set.GetFieldValue(0, value);
  EXPECT_EQ(value, u"1");
  set.MoveNext();
  EXPECT_TRUE(set.IsEof());
  // Moving past EOF throws.
  EXPECT_THROW(set.MoveNext(), DatabaseException);
  // Read-only: nothing is added.
  EXPECT_THROW(set.AddNew(), DatabaseException);
  set.filter = u"CustID = 2";
  // Requery reruns the query with the changed filter, with no Close or Open.
  ASSERT_TRUE(set.Requery());
  EXPECT_EQ(set.name, u"Other");
}

TEST_F(ClassLibrary, AddNewInsertsOnlyTheFieldsThatWereSet) {
  OdbcConnection c;
  ASSERT_TRUE(c.Open(Connect()));
  Holidays set(&c);
  ASSERT_TRUE(set.Open());
  set.AddNew();
  set.custId = 5;
  set.holidayId = 0;  // set, even though it is zero
  ASSERT_TRUE(set.Update());
  // holidayid is 0 because it was set, holidayname takes its default, and data has no default, so
  // coalesce shows null.
  EXPECT_EQ(db.Value("SELECT holidayid || '/' || holidayname || '/' || coalesce(data::text, 'null') "
                     "FROM vorn.qmholidays WHERE custid = 5"),
            "0/unnamed/null");
  set.AddNew();
  set.custId = 6;
  set.name = u"It's";
  set.data = {1, 2, 3};
  ASSERT_TRUE(set.Update());
  EXPECT_EQ(db.Value("SELECT holidayid || '/' || holidayname || '/' || data::text || '/' || kind "
                     "FROM vorn.qmholidays WHERE custid = 6"),
            "7/It's/\\x010203/3");
  EXPECT_FALSE(set.Update());  // no AddNew pending

  // Whatever a field was set to is inserted, values that look like "no
  // value" included; only the fields not set take their defaults.
  set.AddNew();
  set.custId = INT32_MIN;
  set.name = std::u16string(1, u'\xFFFF');
  set.kind = 255;
  ASSERT_TRUE(set.Update());
  // Worked: the row is found under custid -2147483648, with holidayid 7 by default, code 65535 for
  // the name and kind 255.
  EXPECT_EQ(db.Value("SELECT holidayid || '/' || ascii(holidayname) || '/' || kind FROM vorn.qmholidays "
                     "WHERE custid = -2147483648"),
            "7/65535/255");
  set.AddNew();
  set.custId = 8;
  // CancelUpdate drops the pending add, so Update returns false and custid 8 never reaches the
  // table.
  set.CancelUpdate();
  EXPECT_FALSE(set.Update()) << "nothing added after a cancel";
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.qmholidays WHERE custid = 8"), "0");
  // A row the database refuses raises its error.
  db.Exec("ALTER TABLE vorn.qmholidays ADD PRIMARY KEY (custid, holidayid)");
  set.AddNew();
  set.custId = 6;
  set.holidayId = 7;
  EXPECT_THROW(set.Update(), DatabaseException);

  // A plain member cannot tell whether it was set: such a record set only reads.
  Probe probe(&c, u"vorn", u"QMHolidays");
  ASSERT_TRUE(probe.Open());
  EXPECT_THROW(probe.AddNew(), DatabaseException);
}

TEST_F(ClassLibrary, TheDefaultConnectIsUsedOnlyWhenTheConnectionIsNotOpen) {
  OdbcConnection open;
  ASSERT_TRUE(open.Open(Connect()));
  Holidays onOpen(&open);  // its default connect names no data source
  EXPECT_TRUE(onOpen.Open());

  OdbcConnection closed;
  // A closed connection together with a default connect that names no data source makes Open
  // throw.
  Holidays onClosed(&closed);
  EXPECT_THROW(onClosed.Open(), DatabaseException);

  OdbcConnection later;
  // Given a working connect string, the set opens the closed connection itself; RecordCount is 1
  // because only the first record has been read.
  Holidays opensIt(&later, Connect());
  EXPECT_TRUE(opensIt.Open());
  EXPECT_TRUE(later.IsOpen());
  EXPECT_EQ(opensIt.RecordCount(), 1);
}

TEST_F(ClassLibrary, ObjectsNameTheirClassAndDumpThemselves) {
  OdbcConnection c;
  Holidays set(&c);
  // IsKindOf follows the class chain up through RecordSet to ObjectBase; a connection is not a
  // RecordSet.
  EXPECT_TRUE(set.IsKindOf(&RecordSet::classRecordSet));
  EXPECT_TRUE(set.IsKindOf(&classlib::ObjectBase::classObjectBase));
  EXPECT_FALSE(c.IsKindOf(&RecordSet::classRecordSet));
  EXPECT_STREQ(c.GetRuntimeClass()->className, "OdbcConnection");
  classlib::DumpContext dc;
  set.filter = u"CustID = 1";
  set.Dump(dc);
  // The dump starts with the class and its address, and it lists the filter.
  EXPECT_EQ(dc.Text().rfind("a RecordSet at $", 0), 0u) << dc.Text();
  EXPECT_NE(dc.Text().find("filter = CustID = 1"), std::string::npos) << dc.Text();
}

}  // namespace
