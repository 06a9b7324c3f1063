// What the schema steps of groups 2 to 18 make, at work on a database each
// has upgraded, through the driver as the product uses it: the index that
// refuses a copied class of service, the access-number check, the entry
// links that go with a profile's source key, the dial-plan trigger, the
// password-expiry trigger, and the users' mail addresses by user type (the
// procedure and both triggers).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/database_exception.h"
#include "classlib/odbc_connection.h"
#include "message_buffer.h"
#include "owner_connection.h"
#include "release_database.h"
#include "schema_steps.h"
#include "step_runner.h"
#include "win/text.h"

namespace {

using namespace schemora;

class StepObjects : public ::testing::Test {
 protected:
  // The database of `release` upgraded by `step`.
  std::unique_ptr<svtest::ReleaseDatabase> Upgraded(const char* release, const StepTable& step) {
    auto db = std::make_unique<svtest::ReleaseDatabase>(machine, release);
    connection = schemora_test::OwnerConnection(*db);
    EXPECT_EQ(RunStep(step, *connection, message, 0), 0) << message.Text();
    return db;
  }

  // A statement through the driver: "" when it ran, else its SQLSTATE and
  // the engine's code.
  std::string Send(const std::string& sql) {
    try {
      connection->ExecuteSql(win::FromUtf8(sql));
      return "";
    } catch (const classlib::DatabaseException& e) {
      return e.SqlState() + " " + std::to_string(e.NativeError());
    }
  }

  svtest::TestMachine machine;
  std::unique_ptr<classlib::OdbcConnection> connection;
  char text[kMessageBufferSize] = {};
  MessageBuffer message{text};
};

// ------------------------------------------------------------ COSProperty

TEST_F(StepObjects, COSPropertyRefusesACopiedClassOfServiceAndTakesOneThatDiffers) {
  auto db = Upgraded("04.02.04.00", kUpgradeSchemaFrom040204);
  // Every column but the id and the name: the 70 properties, the description, the counters.
  std::string others = db->Value("SELECT string_agg(attname, ', ' ORDER BY attnum) FROM pg_attribute "
                                 "WHERE attrelid = 'vorn.qmcos'::regclass AND attnum > 0 AND NOT attisdropped "
                                 "AND attname NOT IN ('cosid', 'cosname')")
                           .value_or("");
  ASSERT_FALSE(others.empty());
  auto copy = [&](int id, const std::string& changed, const std::string& to) {
    std::string values = others;
    if (!changed.empty()) values.replace(values.find(changed), changed.size(), to);
    return "INSERT INTO vorn.QMCOS (COSId, COSName, " + others + ") SELECT " + std::to_string(id) + ", 'Copy', " +
           values + " FROM vorn.QMCOS WHERE COSId = 1";
  };
  EXPECT_EQ(Send(copy(6, "", "")), "23000 -193") << "a copy of class 1 under another id and name";
  EXPECT_EQ(Send(copy(6, "cosdescription", "'another description'")), "23000 -193") << "the description is none";
  EXPECT_EQ(Send(copy(6, "storagelimit", "storagelimit + 1")), "");
  EXPECT_EQ(Send(copy(7, "addressbookpath", "'C:\\Books'")), "") << "the last text property apart";
  EXPECT_EQ(Send("UPDATE vorn.QMCOS SET AddressBookPath = '' WHERE COSId = 7"), "23000 -193");
}

// ------------------------------------------------------------ the access numbers and the entry links

TEST_F(StepObjects, AnAccessNumberThatAStationHasIsRefusedButForTheBypassAndCustomNumbers) {
  auto db = Upgraded("03.10.12.00", kUpgradeSchemaFrom031012);
  ASSERT_EQ(Send("INSERT INTO vorn.VXStation (MailboxID, PhoneNumber, UserID, StationType) "
                 "VALUES (11, '5100', 0x20e2b463f919cf11abfd0020af3dfd34, 0)"),
            "");
  EXPECT_EQ(Send("UPDATE vorn.VXASDN SET AccessDN = '5100' WHERE AccessDNID = 1"), "99000 -300");
  EXPECT_EQ(Send("UPDATE vorn.VXASDN SET AppID = 2 WHERE AccessDNID = 1"), "") << "its number no station has";
  EXPECT_EQ(Send("UPDATE vorn.VXASDN SET AccessDN = '5100', TriggerByPass = 1 WHERE AccessDNID = 1"), "");
  EXPECT_EQ(db->Value("SELECT accessdn || ':' || triggerbypass FROM vorn.vxasdn WHERE accessdnid = 1"), "5100:0")
      << "the bypass goes with the update that used it";
  EXPECT_EQ(Send("UPDATE vorn.VXASDN SET AppID = 3 WHERE AccessDNID = 1"), "99000 -300");
  ASSERT_EQ(Send("UPDATE vorn.VXASDN SET custom = 1 WHERE AccessDNID = 2"), "");
  EXPECT_EQ(Send("UPDATE vorn.VXASDN SET AccessDN = '5100' WHERE AccessDNID = 2"), "") << "a custom number";
}

TEST_F(StepObjects, AProfileWhoseSourceKeyChangesLosesItsEntryLinksAndOnlyThose) {
  auto db = Upgraded("03.10.12.00", kUpgradeSchemaFrom031012);
  ASSERT_EQ(Send("INSERT INTO vorn.QMDirSyncSchemaProf (SchemaProfID, SourceSrvID, DestSrvID, DescriptiveName, "
                 "SrcUniqueKey) VALUES (1, 0, 0, 'one', 'cn'), (2, 0, 0, 'two', 'cn')"),
            "");
  ASSERT_EQ(Send("INSERT INTO vorn.QMDirSyncEntryMap (EntryMapID, SchemaProfID, SourceValues, DestValues) "
                 "VALUES (1, 1, 'a', 'x'), (2, 1, 'b', 'y'), (3, 2, 'c', 'z')"),
            "");
  const char* links = "SELECT string_agg(entrymapid::text, ' ' ORDER BY entrymapid) FROM vorn.qmdirsyncentrymap";
  ASSERT_EQ(Send("UPDATE vorn.QMDirSyncSchemaProf SET DescriptiveName = 'first' WHERE SchemaProfID = 1"), "");
  EXPECT_EQ(db->Value(links), "1 2 3") << "another column";
  ASSERT_EQ(Send("UPDATE vorn.QMDirSyncSchemaProf SET SrcUniqueKey = 'objectGUID' WHERE SchemaProfID = 1"), "");
  EXPECT_EQ(db->Value(links), "3");
}

// ------------------------------------------------------------ the dial plans

// Location 2 has plan 3 (both), CDP code '2' (type 1), ESN code '555' (type
// 2), the mailbox prefix '0' and the SMTP domain, and the ESN access codes
// '6' and '8'; location 1 has plan 0 and no codes.
TEST_F(StepObjects, ADialPlanChangeKeepsTheCodesTheNewPlanUses) {
  struct Case {
    const char* what;
    const char* before;  // through the driver, before the change
    const char* change;
    const char* codes;   // of the location changed: type:code
    const char* access;  // its ESN access codes
  } cases[] = {
      {"both to ESN: the CDP code goes", "", "UPDATE vorn.QMMsgLocation SET DialPlan = 1 WHERE Location = 2",
       "2:555 4:0 8:sonavault.local", "6,8"},
      {"both to CDP: the ESN code and the access codes go", "",
       "UPDATE vorn.QMMsgLocation SET DialPlan = 2 WHERE Location = 2", "1:2 4:0 8:sonavault.local", ","},
      {"both to none: both go", "", "UPDATE vorn.QMMsgLocation SET DialPlan = 0 WHERE Location = 2",
       "4:0 8:sonavault.local", ","},
      {"ESN to both: nothing", "UPDATE vorn.QMMsgLocation SET DialPlan = 1 WHERE Location = 2",
       "UPDATE vorn.QMMsgLocation SET DialPlan = 3 WHERE Location = 2", "2:555 4:0 8:sonavault.local", "6,8"},
      {"an unchanged plan: nothing", "", "UPDATE vorn.QMMsgLocation SET LocationName = 'Here' WHERE Location = 2",
       "1:2 2:555 4:0 8:sonavault.local", "6,8"},
      {"none to ESN: nothing",
       "INSERT INTO vorn.QMCodes VALUES (1, '7', 1, ''), (1, '77', 2, ''); "
       "UPDATE vorn.QMMsgLocation SET ESN_AccessCode1 = '5' WHERE Location = 1",
       "UPDATE vorn.QMMsgLocation SET DialPlan = 1 WHERE Location = 1", "1:7 2:77", "5,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = Upgraded("04.01.05.00", kUpgradeSchemaFrom040105);
    const char* location = std::string(c.change).find("Location = 1") != std::string::npos ? "1" : "2";
    if (*c.before) {
      ASSERT_EQ(Send(c.before), "");
    }
    ASSERT_EQ(Send(c.change), "");
    EXPECT_EQ(db->Value(std::string("SELECT string_agg(type || ':' || code, ' ' ORDER BY type, code) FROM "
                                    "vorn.qmcodes WHERE location = ") + location),
              c.codes);
    EXPECT_EQ(db->Value(std::string("SELECT esn_accesscode1 || ',' || esn_accesscode2 FROM vorn.qmmsglocation "
                                    "WHERE location = ") + location),
              c.access);
  }
}

// ------------------------------------------------------------ the password expiry

TEST_F(StepObjects, AnExpiryCountAbove0ForcesPasswordExpiryAndACountOf0LeavesItAsTheUpdateGivesIt) {
  auto db = Upgraded("04.03.08.00", kUpgradeSchemaFrom040308);
  EXPECT_EQ(db->Value("SELECT psswdexpiry FROM vorn.qmcustprof"), "1") << "the step expires passwords";
  struct Case {
    const char* update;
    const char* expiry;
  } cases[] = {
      {"UPDATE vorn.QMCustProf SET PsswdExpiry = 0, PsswdExpiryCount = 0", "0"},
      {"UPDATE vorn.QMCustProf SET PsswdExpiry = 0, PsswdExpiryCount = 5", "1"},
      {"UPDATE vorn.QMCustProf SET PsswdExpiry = 0", "0"},  // the count is not updated
      {"UPDATE vorn.QMCustProf SET PsswdExpiryCount = 0", "0"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Send(c.update), "") << c.update;
    EXPECT_EQ(db->Value("SELECT psswdexpiry FROM vorn.qmcustprof"), c.expiry) << c.update;
  }
}

// ------------------------------------------------------------ the mail addresses

// Location 2 is this server's (plan 3, the mailbox numbers following the
// dial plan, legacy id 1; CDP code '2', ESN code '555', prefix '0', SMTP
// domain sonavault.local); location 1 the network's (plan 0, no codes);
// location 3, made here, a branch of server 1 with legacy id 1.
TEST_F(StepObjects, EachUserTypeGetsItsMailAddressesOnInsertAndOnUpdate) {
  struct Case {
    const char* what;
    int type;
    int location;
    const char* setup;      // through the driver
    const char* addresses;  // prefix, CDP, ESN, SMTP; # the mailbox number
  } cases[] = {
      {"an ordinary user", 8, 2, "", ",2#,555#,#@sonavault.local"},
      {"type 16 where the mailboxes follow both plans", 16, 2, "", ",2#,555#,"},
      {"type 16 where they do not", 16, 2, "UPDATE vorn.QMMsgLocation SET MailboxesMatchDNS = 0 WHERE Location = 2",
       "0#,,,"},
      {"type 32", 32, 2, "", ",2#,555#,"},
      {"a network user takes location 2's addresses, whatever its own", 256, 1, "", ",2#,555#,#@sonavault.local"},
      {"a remote user takes those of server 2's location with its legacy id", 2048, 3, "",
       ",2#,555#,#@sonavault.local"},
      {"type 4 gets none", 4, 2, "", ",,,"},
      {"type 1024 gets none", 1024, 2, "", ",,,"},
  };
  const char* addresses = "SELECT mbxpfxmailaddress || ',' || cdpmailaddress || ',' || esnmailaddress || ',' || "
                          "smtpmailaddress FROM vorn.qmmboxuser WHERE mailboxid = ";
  auto expected = [](std::string text, const std::string& number) {
    for (std::size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, number);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = Upgraded("04.02.01.00", kUpgradeSchemaFrom040201);
    ASSERT_EQ(Send("insert vorn.QMMsgLocation values (3, 'Branch', '', 0, '', '', 1, 1, 1, 0)"), "");
    if (*c.setup) {
      ASSERT_EQ(Send(c.setup), "");
    }
    std::string type = std::to_string(c.type), location = std::to_string(c.location);
    // Inserted as its type; inserted as type 4 and then given its type; and
    // given another mailbox number.
    ASSERT_EQ(Send("INSERT INTO vorn.QMMBoxUser (UserID, MailBoxID, MailBoxNum, UserLocation, UserType) VALUES "
                   "(0x0000000000000000000000000000a201, 201, '4201', " + location + ", " + type + ")"),
              "");
    EXPECT_EQ(db->Value(std::string(addresses) + "201"), expected(c.addresses, "4201")) << "inserted";
    ASSERT_EQ(Send("INSERT INTO vorn.QMMBoxUser (UserID, MailBoxID, MailBoxNum, UserLocation, UserType) VALUES "
                   "(0x0000000000000000000000000000a202, 202, '4202', " + location + ", 4)"),
              "");
    ASSERT_EQ(Send("UPDATE vorn.QMMBoxUser SET UserType = " + type + " WHERE MailBoxID = 202"), "");
    EXPECT_EQ(db->Value(std::string(addresses) + "202"), expected(c.addresses, "4202")) << "its type updated";
    ASSERT_EQ(Send("UPDATE vorn.QMMBoxUser SET MailBoxNum = '4299' WHERE MailBoxID = 201"), "");
    EXPECT_EQ(db->Value(std::string(addresses) + "201"),
              c.type == 4 || c.type == 1024 ? expected(c.addresses, "4201") : expected(c.addresses, "4299"))
        << "its number updated";
  }
}

// The insert trigger sets the addresses of the inserted user alone: another
// user with the same number at the same location keeps its own.
TEST_F(StepObjects, ANewUsersAddressesLeaveAnotherUserOfItsNumberAndLocationAlone) {
  auto db = Upgraded("04.02.04.00", kUpgradeSchemaFrom040204);
  ASSERT_EQ(Send("INSERT INTO vorn.QMMBoxUser (UserID, MailBoxID, MailBoxNum, UserLocation, UserType) VALUES "
                 "(0x0000000000000000000000000000a301, 301, '4300', 2, 8)"),
            "");
  db->Exec("UPDATE vorn.qmmboxuser SET smtpmailaddress = 'kept@example.com' WHERE mailboxid = 301");
  ASSERT_EQ(Send("INSERT INTO vorn.QMMBoxUser (UserID, MailBoxID, MailBoxNum, UserLocation, UserType) VALUES "
                 "(0x0000000000000000000000000000a302, 302, '4300', 2, 16)"),
            "");
  const char* addresses = "SELECT string_agg(mailboxid || ':' || mbxpfxmailaddress || ',' || cdpmailaddress || ',' "
                          "|| esnmailaddress || ',' || smtpmailaddress, ' ' ORDER BY mailboxid) FROM vorn.qmmboxuser "
                          "WHERE mailboxid IN (301, 302)";
  EXPECT_EQ(db->Value(addresses), "301:,24300,5554300,kept@example.com 302:,24300,5554300,");
}

}  // namespace
