// The generated population and the fault overlays, on release databases
// of the test engine: the population fills the columns of its release and
// the release's triggers run for it; each fault is what it says.
#include <gtest/gtest.h>

#include "admin_session.h"
#include "../../standin/sqlany/tests/odbc_session.h"
#include "fault_overlays.h"
#include "release_database.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using svtest::ReleaseDatabase;

// The population size. The populated tests derive their numbers from it: ids 101 to 400 (101 + 300
// - 1), 240 message-waiting numbers (four in five of 300), 150 e-mail accounts (every second one)
// and 6000 events (twenty each).
constexpr int kMailboxes = 300;

// A query with no value reads as "NULL", so a missing row fails the comparison as text rather than
// throwing. Boolean checks come back as "t".
std::string Value(const svtest::TestDatabase& db, const std::string& sql) { return db.Value(sql).value_or("NULL"); }

// Facts of a populated database, the same query for every release.
struct Expect {
  // The label printed beside the query when the value differs.
  const char* what;
  // A query giving a single value. It is written once and run unchanged on whichever release the
  // test loads.
  const char* sql;
  // The exact text expected, compared after the "NULL" substitution of Value.
  const char* value;
};

// Uses EXPECT rather than ASSERT, so every fact is checked and every mismatch is reported with its
// label and query, not just the first.
void ExpectAll(const svtest::TestDatabase& db, const std::vector<Expect>& expects) {
  for (const auto& e : expects) EXPECT_EQ(Value(db, e.sql), e.value) << e.what << ": " << e.sql;
}

// Populates the oldest release and checks counts that follow from kMailboxes, as well as effects
// of that release's own triggers and address rules.
TEST(Population, FillsTheOldestReleaseWithItsOwnColumnsAndTriggers) {
  svtest::TestMachine machine("demo");
  // The second member of the options is the list of fault overlays to lay, empty here. Compare the
  // populated faults test further down.
  ReleaseDatabase db(machine, "02.01.27.05", {kMailboxes, {}});
  ExpectAll(db, {
      {"the mailboxes after the built-in ones", "SELECT count(*) FROM vorn.qmmboxuser WHERE mailboxid >= 101", "300"},
      {"ids from 101", "SELECT min(mailboxid) || '-' || max(mailboxid) FROM vorn.qmmboxuser WHERE mailboxid > 20",
       "101-400"},
      {"the mailbox counter at the last id", "SELECT counter FROM vorn.qmcounter WHERE counterid = 3", "400"},
      {"the holiday counter at the last id", "SELECT counter FROM vorn.qmcounter WHERE counterid = 48", "10"},
      {"four in five have a message-waiting number in MWIDN",
       "SELECT count(*) FROM vorn.qmmboxuser WHERE mailboxid > 20 AND mwidn <> ''", "240"},
      {"each mailbox its station, list and preferences",
       "SELECT (SELECT count(*) FROM vorn.vxstation) || '/' || (SELECT count(*) FROM vorn.qmpdl) || '/' || "
       "(SELECT count(*) FROM vorn.qmwebuserpref)",
       "300/300/300"},
      {"every second one an e-mail account", "SELECT count(*) FROM vorn.qmemailaccount", "150"},
      {"three lists of ten", "SELECT count(*) || '/' || count(DISTINCT sdlid) FROM vorn.qmsdl", "30/3"},
      {"twenty events each", "SELECT count(*) FROM vorn.vxeventlog WHERE mailboxid > 0", "6000"},
      {"servers whose SMTP name is to be copied", "SELECT count(*) FROM vorn.qmemailserver WHERE smtpfqdn = ''", "3"},
      // This release's trigger counts the class of service only.
      {"the type-8 users counted in their classes",
       "SELECT sum(counter) = (SELECT count(*) FROM vorn.qmmboxuser WHERE usertype = 8) FROM vorn.qmcos", "t"},
      {"no resource counted yet", "SELECT limitused FROM vorn.vxsystemlimit WHERE limitid = 401", "0"},
      // This release's address rules: a network user (type 256) gets none.
      {"a network user without SMTP address",
       "SELECT smtpmailaddress FROM vorn.qmmboxuser WHERE mailboxid = 104", ""},
      {"an ordinary user with its SMTP and dial-plan addresses",
       "SELECT smtpmailaddress || ' ' || cdpmailaddress || ' ' || esnmailaddress FROM vorn.qmmboxuser "
       "WHERE mailboxid = 101",
       "200000@sonavault.local 2200000 555200000"},
      {"no row without its mailbox",
       "SELECT count(*) FROM vorn.vxstation WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser)", "0"},
  });
}

// Runs the same population against the target release, where some data lives in other places. The
// MWIDN numbers are now 240 rows in QMMWI. The rules number 101: every third of the 300 mailboxes
// gives 100, plus mailbox 11's own.
TEST(Population, FillsTheTargetWhereItKeepsWhatTheStepsMoved) {
  svtest::TestMachine machine("demo");
  ReleaseDatabase db(machine, "04.04.04.02", {kMailboxes, {}});
  ExpectAll(db, {
      {"the message-waiting numbers in QMMWI", "SELECT count(*) FROM vorn.qmmwi", "240"},
      {"every template id 0", "SELECT count(*) FROM vorn.qmmboxuser WHERE templateid IS DISTINCT FROM 0", "0"},
      {"every third mailbox a rule, and mailbox 11 its own", "SELECT count(*) FROM vorn.qmmsgrule", "101"},
      {"a disabled rule says why",
       "SELECT count(*) FROM vorn.qmmsgrule WHERE rulendisabledreason <> 1 - ruleenabled", "0"},
      {"the rule counter at the next id", "SELECT counter FROM vorn.qmcounter WHERE counterid = 58", "109"},
      // This release's trigger counts the resources of users above 20.
      {"the mailboxes counted", "SELECT limitused = (SELECT count(*) FROM vorn.qmmboxuser WHERE usertype = 8 AND "
                                "mailboxid > 20) FROM vorn.vxsystemlimit WHERE limitid = 401",
       "t"},
      {"the class counters with the directory-sync administrator",
       "SELECT sum(counter) = (SELECT count(*) FROM vorn.qmmboxuser WHERE usertype = 8) FROM vorn.qmcos", "t"},
      // And release 4.2's address rules.
      {"a network user with the SMTP address of location 2",
       "SELECT smtpmailaddress FROM vorn.qmmboxuser WHERE mailboxid = 104", "200003@sonavault.local"},
      {"a remote user too", "SELECT smtpmailaddress FROM vorn.qmmboxuser WHERE mailboxid = 105",
       "200004@sonavault.local"},
  });
}

// ------------------------------------------------------------ faults

struct FaultCase {
  // The overlay name that LayFaults looks up. The same name may appear once per release it is
  // tried on.
  const char* fault;
  // The release image the case runs on. Each case gets a fresh clone of it.
  const char* release;
  // Must give anything other than "t" before laying, so a passing check is owed to the overlay.
  const char* check;  // gives "t" once the fault is laid
};

// Every entry of svtool::FaultOverlays() needs at least one case here, or EachIsWhatItSays fails
// for that overlay.
const FaultCase kFaults[] = {
    {"admin-at-40", "03.03.06.02",
     "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 40) = 1024 AND "
     "(SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11) = 8 AND "
     "(SELECT mailboxid FROM vorn.qmsvmspecialuser WHERE svmappid = 3) = 40"},
    {"reserved-13-taken", "03.03.06.02", "SELECT mailboxnum = '2013' FROM vorn.qmmboxuser WHERE mailboxid = 13"},
    {"reserved-13-taken", "03.10.12.00",
     "SELECT (SELECT mailboxnum FROM vorn.qmmboxuser WHERE mailboxid = 13) = '2013' AND "
     "(SELECT mailboxnum FROM vorn.qmmboxuser WHERE mailboxid = 41) = '010101' AND "
     "(SELECT count(*) FROM vorn.qmsvmspecialuser WHERE mailboxid = 41) = 1"},
    {"orphan-rows", "03.03.06.02",
     "SELECT count(*) = 3 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser) "
     "AND NOT EXISTS (SELECT 1 FROM sys.sysforeignkeys WHERE foreign_tname = 'QMWebUserPref')"},
    {"orphan-rows", "02.01.27.05",
     "SELECT count(*) = 3 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser)"},
    {"cos-missing", "03.03.06.02",
     "SELECT NOT EXISTS (SELECT 1 FROM vorn.qmcos WHERE cosid = 3) AND "
     "(SELECT cosid FROM vorn.qmmboxuser WHERE mailboxid = 3) = 1"},
    {"equal-cos", "04.04.04.02",
     "SELECT (SELECT (c.*)::text FROM (SELECT tenantid, storagelimit, broadcastcap, lotusnotesagent, telsetuioptions "
     "FROM vorn.qmcos WHERE cosid = 4) c) = (SELECT (c.*)::text FROM (SELECT tenantid, storagelimit, broadcastcap, "
     "lotusnotesagent, telsetuioptions FROM vorn.qmcos WHERE cosid = 5) c) AND "
     "NOT EXISTS (SELECT 1 FROM sys.sysindex WHERE index_name = 'COSProperty')"},
    {"mailnum-010101", "03.03.06.02", "SELECT mailboxnum = '010101' FROM vorn.qmmboxuser WHERE mailboxid = 42"},
    {"admin-not-admin", "03.03.06.02",
     "SELECT usertype = 8 FROM vorn.qmmboxuser WHERE userid = '\\x20e2b463f919cf11abfd0020af3dfd34'"},
    {"default-lang-missing", "03.03.06.02",
     "SELECT (SELECT defaultlang FROM vorn.vxasdn WHERE accessdnid = 1) IS NULL AND "
     "(SELECT defaultlang FROM vorn.vxasdn WHERE accessdnid = 2) = 0"},
    {"media-type-0", "03.03.06.02", "SELECT mediatype = 0 FROM vorn.vxmmapp WHERE appid = 3"},
    {"two-tenants", "03.03.06.02", "SELECT count(*) = 2 FROM vorn.vxtenant"},
    {"template-moved", "02.01.27.05",
     "SELECT mailboxid = 43 FROM vorn.qmmboxuser WHERE userid = '\\x04000000000000000000000000000000'"},
    {"acl-ids-wrong", "03.03.06.02", "SELECT count(*) = 2 FROM vorn.vxacl WHERE custid = 0 AND tenantid = 7"},
    {"template-missing", "02.01.27.05",
     "SELECT NOT EXISTS (SELECT 1 FROM vorn.qmmboxuser WHERE userid = '\\x07000000000000000000000000000000')"},
};

// If the connection fails, the session is false and the && keeps LayFaults from being called.
// Either way the reason is left in error. All names are passed to one LayFaults call.
bool Lay(const svtest::TestDatabase& db, const std::vector<std::string>& faults, std::string* error) {
  auto session = sqlany::AdminSession::Connect(svtest::TestEngine::Get().SocketDir(), db.Name(), error);
  return session && svtool::LayFaults(svcatalog::SessionQuery(*session), faults, error);
}

// Each overlay is laid alone on its release. The test then checks that every known overlay has a
// case.
TEST(FaultOverlays, EachIsWhatItSays) {
  svtest::TestMachine machine("demo");
  for (const auto& c : kFaults) {
    SCOPED_TRACE(std::string(c.fault) + " at " + c.release);
    // A new clone per case, so faults never pile up across iterations.
    ReleaseDatabase db(machine, c.release);
    EXPECT_NE(Value(db, c.check), "t") << "the release has the fault already";
    std::string error;
    // ASSERT ends the test at the first refused overlay, since the check after it would mean
    // nothing.
    ASSERT_TRUE(Lay(db, {c.fault}, &error)) << error;
    EXPECT_EQ(Value(db, c.check), "t");
  }
  // Every overlay has its case.
  for (const auto& overlay : svtool::FaultOverlays()) {
    bool tested = false;
    // Compares by string, since the case holds a C string and the overlay's name is compared as
    // text.
    for (const auto& c : kFaults) tested = tested || std::string(c.fault) == overlay.name;
    EXPECT_TRUE(tested) << overlay.name;
  }
}

// Checks two things. A list containing an unknown name lays none of its known names. An overlay
// whose precondition does not hold is refused.
TEST(FaultOverlays, RefuseWhatTheyCannotLayAndLayNothingForAnUnknownName) {
  svtest::TestMachine machine("demo");
  ReleaseDatabase db(machine, "03.10.12.00");
  std::string error;
  // two-tenants is a valid name. The call must still fail because of the unknown name beside it.
  EXPECT_FALSE(Lay(db, {"two-tenants", "no-such-fault"}, &error));
  EXPECT_NE(error.find("no fault overlay is named \"no-such-fault\""), std::string::npos) << error;
  // The tenant count stays at 1. This shows the names are resolved before anything is written.
  EXPECT_EQ(Value(db, "SELECT count(*) FROM vorn.vxtenant"), "1") << "nothing is laid before the names are known";

  // This overlay is refused on 03.10.12.00. Its error names the directory-sync administrator.
  EXPECT_FALSE(Lay(db, {"mailnum-010101"}, &error));
  EXPECT_NE(error.find("the directory-sync administrator already"), std::string::npos) << error;
  // The first laying succeeds and moves the administrator away from mailbox 11.
  ASSERT_TRUE(Lay(db, {"admin-at-40"}, &error)) << error;
  // The same overlay laid a second time is refused, because its precondition, the administrator at
  // mailbox 11, no longer holds.
  EXPECT_FALSE(Lay(db, {"admin-at-40"}, &error));
  EXPECT_NE(error.find("not at mailbox 11"), std::string::npos) << error;
}

// The demo's two faults on a populated release, and the database's own
// rules on again afterwards.
TEST(FaultOverlays, LayOverAPopulationAndLeaveTheRulesOn) {
  svtest::TestMachine machine("demo");
  // Both faults are laid on top of the population in a single build of the clone.
  ReleaseDatabase db(machine, "03.03.06.02", {kMailboxes, {"admin-at-40", "reserved-13-taken"}});
  EXPECT_EQ(Value(db, "SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 40"), "1024");
  EXPECT_EQ(Value(db, "SELECT mailboxnum FROM vorn.qmmboxuser WHERE mailboxid = 13"), "2013");
  // All 300 generated mailboxes are still above 100 after the faults moved built-in ones.
  EXPECT_EQ(Value(db, "SELECT count(*) FROM vorn.qmmboxuser WHERE mailboxid > 100"), "300");
  // Checks that laying the faults left no station row pointing at a mailbox that is gone.
  EXPECT_EQ(Value(db, "SELECT count(*) FROM vorn.vxstation WHERE mailboxid NOT IN "
                      "(SELECT mailboxid FROM vorn.qmmboxuser)"),
            "0")
      << "the moved mailboxes took their rows along";
  // The schema owner meets the keys and triggers again.
  sqlany_test::OdbcSession vorn;
  // Connects through ODBC as the schema owner, not the admin session the overlays used.
  ASSERT_TRUE(SQL_SUCCEEDED(vorn.Connect(db.ConnectString("vorn", "_tqx41")))) << vorn.Last().message;
  // Mailbox 9999 does not exist. The insert must be refused, which shows the keys or triggers were
  // switched back on after population and faults.
  EXPECT_EQ(vorn.Exec("INSERT INTO vorn.VXStation (MailboxID, PhoneNumber) VALUES (9999, '1')"), SQL_ERROR);
  // The failure must carry this specific native code, not just any error.
  EXPECT_EQ(vorn.Last().native, -194);
}

}  // namespace
