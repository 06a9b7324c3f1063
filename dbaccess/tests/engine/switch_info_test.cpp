// The switch exports over VXSwitch, VXSwitchCustomer and VXSwitchType of
// the newest product database: reads by each filter, writes and changes
// guarded by ModifyNum, on the caller's connection and on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "demo_server_fixture.h"

namespace {

using tabulor_test::ProductDatabaseTest;

// Copies the text and its terminator into a fixed UTF-16 field; the ASSERT_LT keeps one slot for
// the terminator, so a 16-slot field takes at most 15 characters, and a failed ASSERT ends only
// this helper, not the calling test.
template <std::size_t N>
void Set(char16_t (&field)[N], const std::u16string& text) {
  ASSERT_LT(text.size(), N);
  std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

class SwitchInfoTest : public ProductDatabaseTest {
 protected:
  void SetUp() override {
    ProductDatabaseTest::SetUp();
    // A second switch, whose configuration state every write resets.
    db_->Exec("INSERT INTO vorn.VXSwitch VALUES (2, 'PBX2', 2, 4, '', '', '', 3)");
    // Switch 2's customer row: SwitchCustomerID 1, number 5, CustID 1, ModifyNum 4.
    db_->Exec("INSERT INTO vorn.VXSwitchCustomer VALUES (2, 1, 5, 1, 4)");
  }
  // The switch as a reader sees it: "name/type.subtype/customer id,number,cust/modify/serial/release/description".
  static std::string Shown(const SwitchInfo& s) {
    return win::ToUtf8(s.SwitchName) + "/" + std::to_string(s.SwitchType) + "." + std::to_string(s.SwitchSubType) +
           "/" + std::to_string(s.SwitchCustomerID) + "," + std::to_string(s.SwitchCustomerNumber) + "," +
           std::to_string(s.CustID) + "/" + std::to_string(s.ModifyNum) + "/" + win::ToUtf8(s.SwitchSerialNum) +
           "/" + win::ToUtf8(s.SwitchRelease) + "/" + win::ToUtf8(s.SwitchDescription);
  }
  // Reads both tables joined on SwitchID into one text, so one comparison covers the switch row,
  // its ConfigState and its customer row; a switch without a customer row yields "".
  std::string Stored(int switchId) const {
    std::string id = std::to_string(switchId);
    return Value("SELECT SwitchName || '/' || SwitchTypeID || '/' || s.ModifyNum || '/' || ConfigState || '/' || "
                 "SwitchCustomerNumber || ',' || CustID || ',' || c.ModifyNum FROM vorn.VXSwitch s JOIN "
                 "vorn.VXSwitchCustomer c USING (SwitchID) WHERE SwitchID = " + id);
  }
};

TEST_F(SwitchInfoTest, ReadsTheSwitchEachFilterNames) {
  struct Case {
    const char* name;
    int switchId, customerId, customerNumber;
    std::u16string switchName;
    int rc;
    std::string shown;
  } cases[] = {
      {"by id", 1, 0, 0, u"", 0, "PBX1/1.0/1,0,1/0///The site switch"},
      {"by name, without regard to case", 0, 0, 0, u"pbx2", 0, "PBX2/2.0/1,5,1/4///"},
      {"by customer number", 0, 1, 5, u"", 0, "PBX2/2.0/1,5,1/4///"},
      {"none there", 3, 0, 0, u"", VXDB_ERR_NO_DATA, ""},
      {"a quote in the name", 0, 0, 0, u"O'Brien", VXDB_ERR_NO_DATA, ""},
  };
  for (const auto& c : cases) {
    // Each row starts from a zeroed record, so only the filters the row sets are non-zero.
    SwitchInfo info{};
    // The texts a read fills in may hold anything on the way in.
    for (char16_t& ch : info.SwitchDescription) ch = u'?';
    info.SwitchID = c.switchId;
    info.SwitchCustomerID = c.customerId;
    info.SwitchCustomerNumber = c.customerNumber;
    Set(info.SwitchName, c.switchName);
    // Captured so the failing rows can check the printed no-data message; the rows that succeed
    // discard it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(VXdb_GetSwitchInfo(&info), c.rc) << c.name;
    std::string printed = testing::internal::GetCapturedStderr();
    if (c.rc == 0) EXPECT_EQ(Shown(info), c.shown) << c.name;
    else EXPECT_NE(printed.find("No data found for SQL statement: SELECT VXSwitch.SwitchID"), std::string::npos);
  }
  // Every slot of SwitchName holds 'P', so the name filter has no terminator anywhere in its
  // array.
  SwitchInfo unterminated{};
  for (char16_t& ch : unterminated.SwitchName) ch = u'P';
  EXPECT_EQ(VXdb_GetSwitchInfo(&unterminated), VXDB_ERR_BAD_ARGUMENT) << "a name filter without its end";
  // Zero open connections here means no read of the calls above left its own connection open.
  EXPECT_EQ(Connections(0), 0) << "each read closed its connection";
}

TEST_F(SwitchInfoTest, AWriteOnTheCallersConnectionKeepsItOpen) {
  SwitchInfo info{};
  info.SwitchID = 1;
  void* connection = nullptr;
  // With connection null, the call connects and hands the handle back through it.
  ASSERT_EQ(VXdb_ODBCGetSwitchInfo(&connection, &info), 0);
  ASSERT_NE(connection, nullptr) << "connected for the caller";
  // Quotes and a non-ASCII letter check that the written texts arrive in the tables as given.
  Set(info.SwitchName, u"PBX'One");
  Set(info.SwitchRelease, u"4.4.04");
  Set(info.SwitchSerialNum, u"SN-12'34");
  Set(info.SwitchDescription, u"Zentrale Köln");
  info.SwitchType = 3;
  info.SwitchSubType = 1;
  info.SwitchCustomerNumber = 77;
  info.CustID = 2;
  ASSERT_EQ(VXdb_ODBCSetSwitchInfo(&connection, &info), 0);
  // Switch 1 held ModifyNum 0 in both tables, so the write stores 1 in each, alongside customer
  // number 77 and CustID 2.
  EXPECT_EQ(Stored(1), "PBX'One/3/1/3/77,2,1") << "the next ModifyNum; the switch written is state 3";
  // Switch 2 changes only its ConfigState, from 3 to 15; its ModifyNum stays 4.
  EXPECT_EQ(Stored(2), "PBX2/2/4/15/5,1,4") << "every other switch is state 15";

  // The caller's connection stayed open: the next read runs on it.
  SwitchInfo read{};
  read.SwitchID = 1;
  ASSERT_EQ(VXdb_ODBCGetSwitchInfo(&connection, &read), 0);
  EXPECT_EQ(Shown(read), "PBX'One/3.1/1,77,2/1/SN-12'34/4.4.04/Zentrale Köln");
  // The only connection left open is the caller's, which the cleanup below closes.
  EXPECT_EQ(Connections(1), 1);
  EXPECT_EQ(VXdb_DatabaseCleanUp(nullptr, &connection, nullptr), 0);
}

TEST_F(SwitchInfoTest, AStaleOrUnknownWriteKeepsNothing) {
  SwitchInfo info{};
  info.SwitchID = 2;
  ASSERT_EQ(VXdb_GetSwitchInfo(&info), 0);
  SwitchInfo stale = info;
  // Switch 2 holds ModifyNum 4, so a record carrying 3 matches no row.
  stale.ModifyNum = 3;
  Set(stale.SwitchName, u"Stale");
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_SetSwitchInfo(&stale), VXDB_ERR_NO_DATA);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Stored(2), "PBX2/2/4/3/5,1,4") << "neither table changed, nor any ConfigState";
  EXPECT_EQ(Stored(1), "PBX1/1/0/15/0,1,0");

  SwitchInfo unknownType = info;
  // A type the tables do not know is answered ROW_CHANGED by a write, whereas a change answers
  // FETCH for the same type.
  unknownType.SwitchType = 9;
  EXPECT_EQ(VXdb_SetSwitchInfo(&unknownType), VXDB_ERR_ROW_CHANGED);

  // SwitchID 0 is refused before anything is connected.
  void* connection = nullptr;
  SwitchInfo none = info;
  none.SwitchID = 0;
  EXPECT_EQ(VXdb_ODBCSetSwitchInfo(&connection, &none), VXDB_ERR_ROW_CHANGED);
  EXPECT_EQ(connection, nullptr);

  SwitchInfo unterminated = info;
  // An unterminated release text and a null record are both refused as bad arguments; the Stored
  // check below shows neither left a trace.
  for (char16_t& c : unterminated.SwitchRelease) c = u'9';
  EXPECT_EQ(VXdb_SetSwitchInfo(&unterminated), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(VXdb_SetSwitchInfo(nullptr), VXDB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Stored(2), "PBX2/2/4/3/5,1,4");
}

TEST_F(SwitchInfoTest, AChangeNamesItsRowsByTheOldRecord) {
  SwitchInfo old{};
  old.SwitchID = 2;
  ASSERT_EQ(VXdb_GetSwitchInfo(&old), 0);
  SwitchInfo values = old;
  // The name, type, customer number and CustID all differ from the old record, so the Stored check
  // shows each of them was written.
  Set(values.SwitchName, u"Main'PBX");
  values.SwitchType = 1;
  values.SwitchSubType = 0;
  values.SwitchCustomerNumber = 8;
  values.CustID = 3;
  // The new record's customer id is not the key: the old one's is.
  values.SwitchCustomerID = 9;
  ASSERT_EQ(VXdb_ModifySwitchInfo(&old, &values), 0);
  // The old record's ModifyNum 4 matched, so both tables advance to 5, and the ConfigState is 3.
  EXPECT_EQ(Stored(2), "Main'PBX/1/5/3/8,3,5");
  EXPECT_EQ(Stored(1), "PBX1/1/0/15/0,1,0") << "the other switch is untouched";

  // The same old record now carries 4 against a stored 5, so nothing matches.
  EXPECT_EQ(VXdb_ModifySwitchInfo(&old, &values), VXDB_ERR_NO_DATA) << "the old ModifyNum is stale now";
  SwitchInfo current{};
  current.SwitchID = 2;
  // A fresh read supplies the current ModifyNum, so the failure below comes from type 9 alone and
  // not from a stale record.
  ASSERT_EQ(VXdb_GetSwitchInfo(&current), 0);
  values.SwitchType = 9;
  EXPECT_EQ(VXdb_ModifySwitchInfo(&current, &values), VXDB_ERR_FETCH) << "no such type";
  EXPECT_EQ(Stored(2), "Main'PBX/1/5/3/8,3,5");
}

}  // namespace
