// The eight data fix-ups on the product database at its releases: each
// repairs its fault overlay, leaves a sound database untouched, and changes
// nothing when it runs a second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/odbc_connection.h"
#include "data_fixups.h"
#include "database_snapshot.h"
#include "message_buffer.h"
#include "owner_connection.h"
#include "release_database.h"
#include "schemora/database_login.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/text.h"

namespace {

using namespace schemora;
using FixUp = int (*)(classlib::OdbcConnection&, MessageBuffer&, short);

constexpr const char* kTarget = "04.04.04.02";

using svtest::DatabaseSnapshot;
using svtest::SnapshotOf;
using svtest::Unchanged;

class DataFixUps : public ::testing::Test {
 protected:
  // The clock is fixed because UpdateClassOfService puts the current date into the names it gives
  // renamed rows; the "_Upgrade_" suffixes expected in kRepairs come from this clock, so changing
  // it means changing those strings.
  DataFixUps() { machine.FixClock(2026, 3, 7, 10, 30); }

  // Each run opens a fresh owner connection to db that lives only for this call, and passes the
  // fixture's shared message buffer and 0 as the short argument.
  int Run(FixUp fixUp, const svtest::TestDatabase& db) {
    auto connection = schemora_test::OwnerConnection(db);
    return fixUp(*connection, message, 0);
  }

  // Matches a substring of any install-log line, so callers pass exact fragments, including the
  // level letter and the tag prefix.
  bool Logged(const std::string& text) const {
    auto lines = machine.InstallLogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  // Members are built in declaration order, and message wraps text, so text must stay declared
  // before message.
  svtest::TestMachine machine;
  // Zero-filled so that message.Text() is empty until a fix-up writes to it.
  char text[kMessageBufferSize] = {};
  MessageBuffer message{text};
};

// One repair scenario: a database of the given release with the named fault overlays laid on it,
// the code the fix-up must answer, and a query that checks the repair.
struct RepairCase {
  const char* name;
  FixUp fixUp;
  const char* release;
  std::vector<std::string> faults;
  int answer;
  const char* repaired;  // gives "t" on the repaired database
};

// clang-format off
const RepairCase kRepairs[] = {
    {"UpdateClassOfService", UpdateClassOfService, "02.01.27.05", {"cos-missing", "template-moved", "template-missing"}, 0,
     "SELECT (SELECT cosname FROM vorn.qmcos WHERE cosid = 3) = 'Executive User_Upgrade_03/07/26' "
     "AND (SELECT cosdescription FROM vorn.qmcos WHERE cosid = 3) = 'Executive User_Upgrade' "
     "AND (SELECT storagelimit FROM vorn.qmcos WHERE cosid = 3) = 2891295 "
     "AND (SELECT mailboxid FROM vorn.qmmboxuser WHERE userid = '\\x04000000000000000000000000000000') = 3 "
     "AND (SELECT displayname || ':' || mailboxid || ':' || usertype || ':' || cosid FROM vorn.qmmboxuser "
     "     WHERE userid = '\\x07000000000000000000000000000000') = 'Basic User Template_Upgrade_03/07/26:2:2:2' "
     "AND (SELECT count(*) FROM vorn.qmmboxuser WHERE mailboxid = 43) = 0"},
    {"CheckDefaultAdminUser", CheckDefaultAdminUser, kTarget, {"admin-at-40"}, 0,
     "SELECT (SELECT usertype FROM vorn.qmmboxuser WHERE mailboxid = 11 AND userid = "
     "        '\\x20e2b463f919cf11abfd0020af3dfd34') = 1024 "
     "AND (SELECT mailboxid FROM vorn.qmsvmspecialuser WHERE svmappid = 3) = 11 "
     "AND (SELECT mailboxid FROM vorn.qmmboxuser WHERE mailboxnum = '2011') = (SELECT max(mailboxid) FROM vorn.qmmboxuser) "
     "AND (SELECT counter FROM vorn.qmcounter WHERE lower(countername) = 'mailboxid') = "
     "    (SELECT max(mailboxid) FROM vorn.qmmboxuser) "
     "AND NOT EXISTS (SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 40)"},
    {"CheckReservedMailboxIDs", CheckReservedMailboxIDs, kTarget, {"reserved-13-taken"}, 0,
     "SELECT (SELECT mailboxnum FROM vorn.qmmboxuser WHERE mailboxid = 13) = '010101' "
     "AND (SELECT count(*) FROM vorn.qmsvmspecialuser WHERE mailboxid = 13) = 1 "
     "AND (SELECT mailboxid FROM vorn.qmmboxuser WHERE mailboxnum = '2013') = (SELECT max(mailboxid) FROM vorn.qmmboxuser) "
     "AND (SELECT counter FROM vorn.qmcounter WHERE lower(countername) = 'mailboxid') = "
     "    (SELECT max(mailboxid) FROM vorn.qmmboxuser) "
     "AND NOT EXISTS (SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 41)"},
    {"CheckReservedMailboxIDs, before the owner exists", CheckReservedMailboxIDs, "03.03.06.02", {"reserved-13-taken"}, 0,
     "SELECT NOT EXISTS (SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 13) "
     "AND (SELECT mailboxid FROM vorn.qmmboxuser WHERE mailboxnum = '2013') = (SELECT max(mailboxid) FROM vorn.qmmboxuser)"},
    {"UpdateVXACLData", UpdateVXACLData, kTarget, {"acl-ids-wrong"}, 0,
     "SELECT bool_and(custid = 1 AND tenantid = 1) FROM vorn.vxacl"},
    {"UpdateDefaultLang", UpdateDefaultLang, kTarget, {"default-lang-missing"}, 0,
     "SELECT bool_and(defaultlang >= 1) AND (SELECT defaultlang FROM vorn.vxasdn WHERE accessdnid = 1) = "
     "    coalesce((SELECT NULLIF(primaryvoicelang, 0) FROM vorn.qmcustprof LIMIT 1), 1) FROM vorn.vxasdn"},
    {"UpdateAppMediaType", UpdateAppMediaType, kTarget, {"media-type-0"}, 0,
     "SELECT NOT EXISTS (SELECT 1 FROM vorn.vxmmapp WHERE mediatype = 0)"},
    {"CheckMissedForeignKeys", CheckMissedForeignKeys, kTarget, {"orphan-rows"}, 0,
     "SELECT NOT EXISTS (SELECT 1 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser)) "
     "AND EXISTS (SELECT 1 FROM sys.sysforeignkeys WHERE foreign_tname = 'QMWebUserPref' AND primary_tname = 'QMMBoxUser')"},
    {"CheckMissedForeignKeys, the oldest release's missing keys", CheckMissedForeignKeys, "02.01.27.05", {"orphan-rows"}, 0,
     "SELECT (SELECT count(*) FROM sys.sysforeignkeys WHERE foreign_tname = 'QMSDL' AND primary_tname = 'QMMBoxUser') = 2 "
     "AND EXISTS (SELECT 1 FROM sys.sysforeignkeys WHERE foreign_tname = 'QMWebUserPref' AND primary_tname = 'QMMBoxUser') "
     "AND NOT EXISTS (SELECT 1 FROM vorn.qmwebuserpref WHERE mailboxid NOT IN (SELECT mailboxid FROM vorn.qmmboxuser))"},
};
// clang-format on

TEST_F(DataFixUps, EachRepairsItsFaultAndASecondRunChangesNothing) {
  // Each case gets its own freshly built database, and SCOPED_TRACE names the case in any failure.
  for (const RepairCase& c : kRepairs) {
    SCOPED_TRACE(c.name);
    svtest::ReleaseDatabase db(machine, c.release, {0, c.faults});
    // Precondition: if the check already gave "t" before the fix-up ran, the test would pass
    // without proving anything; a missing value maps to "?", which also counts as not yet
    // repaired.
    ASSERT_NE(db.Value(c.repaired).value_or("?"), "t") << "the fault is laid";
    EXPECT_EQ(Run(c.fixUp, db), c.answer) << message.Text();
    EXPECT_EQ(db.Value(c.repaired).value_or("?"), "t");
    // The snapshot is taken after the first repair, so the second run is judged against the
    // repaired state, not the faulty one.
    DatabaseSnapshot repaired = SnapshotOf(db.Name());
    // The second run must answer the same code and leave every table and the catalog as they were,
    // so each fix-up must be idempotent.
    EXPECT_EQ(Run(c.fixUp, db), c.answer) << message.Text();
    EXPECT_TRUE(Unchanged(repaired, db.Name()));
  }
}

TEST_F(DataFixUps, NoneTouchesASoundDatabase) {
  // Seven fix-ups, including CheckDefaultCOSAndTemplates, which has no repair case because it only
  // reports; UpdateClassOfService is left out here and is checked only on the oldest release
  // below.
  const FixUp all[] = {CheckDefaultCOSAndTemplates, CheckDefaultAdminUser, CheckReservedMailboxIDs, UpdateVXACLData,
                       UpdateDefaultLang, UpdateAppMediaType, CheckMissedForeignKeys};
  // No fault overlay is given, so each database is the release exactly as it is built.
  for (const char* release : {kTarget, "03.10.12.00"}) {
    SCOPED_TRACE(release);
    svtest::ReleaseDatabase db(machine, release);
    DatabaseSnapshot sound = SnapshotOf(db.Name());
    // All seven run in turn on the same database and each must answer 0; the snapshot is compared
    // only after all of them, so a failure here does not say which one made the change.
    for (FixUp fixUp : all) EXPECT_EQ(Run(fixUp, db), 0) << message.Text();
    EXPECT_TRUE(Unchanged(sound, db.Name()));
  }
  svtest::ReleaseDatabase oldest(machine, "02.01.27.05");
  DatabaseSnapshot sound = SnapshotOf(oldest.Name());
  EXPECT_EQ(Run(UpdateClassOfService, oldest), 0) << message.Text();
  EXPECT_TRUE(Unchanged(sound, oldest.Name()));
}

TEST_F(DataFixUps, TheDefaultsCheckReportsWhatIsMissingAndChangesNothing) {
  svtest::ReleaseDatabase db(machine, kTarget, {0, {"cos-missing", "template-missing"}});
  DatabaseSnapshot faulty = SnapshotOf(db.Name());
  // Even with class of service 3 and the basic template missing, the check answers 0 and writes
  // nothing; what it finds goes only to the log and the message buffer.
  EXPECT_EQ(Run(CheckDefaultCOSAndTemplates, db), 0);
  EXPECT_TRUE(Unchanged(faulty, db.Name()));
  // The fragments keep the double space and the trailing colon the check writes; because matching
  // is by substring, the text after them is not checked.
  EXPECT_TRUE(Logged("I || ==> DatabaseUpgrade |  The Default Class of Service with COSID= 5 is found in QMCOS Table: "));
  EXPECT_TRUE(Logged("I || ==> DatabaseUpgrade |  Important: The Default Class of Service with COSID= 3 is not found in "
                     "QMCOS Table: "));
  EXPECT_TRUE(Logged("I || Database | Checking the existence of default User Creation Templates"));
  EXPECT_TRUE(Logged("I || ==> DatabaseUpgrade |  The Remote User Template is found in QMMBoxUser table"));
  EXPECT_TRUE(Logged("I || ==> DatabaseUpgrade |  The Basic User Template is missing in QMMBoxUser table"));
  // The buffer ends holding the administrator-template finding, which is the last one written; the
  // missing basic template shows only in the log.
  EXPECT_EQ(message.Text(), " The Administrator Template is found in QMMBoxUser table");
}

TEST_F(DataFixUps, WithTwoTenantsTheAccessListsAreNotTouched) {
  // The same acl-ids-wrong overlay that the UpdateVXACLData repair case sets to custid 1 and
  // tenantid 1 is left alone once a second tenant exists.
  svtest::ReleaseDatabase db(machine, kTarget, {0, {"two-tenants", "acl-ids-wrong"}});
  DatabaseSnapshot faulty = SnapshotOf(db.Name());
  EXPECT_EQ(Run(UpdateVXACLData, db), 0);
  EXPECT_TRUE(Unchanged(faulty, db.Name())) << "which tenant's ids would be right is not known";
}

TEST_F(DataFixUps, AnAdministratorsUserIdOnAnotherMailboxIsLeftToTheTechnician) {
  svtest::ReleaseDatabase db(machine, kTarget, {0, {"admin-not-admin"}});
  DatabaseSnapshot faulty = SnapshotOf(db.Name());
  // The administrator's user id sits on a non-admin mailbox, so the fix-up answers 2 and changes
  // nothing; the message and an error log line tell the technician to delete and re-add the user
  // with mailbox number 9999.
  EXPECT_EQ(Run(CheckDefaultAdminUser, db), 2);
  EXPECT_TRUE(Unchanged(faulty, db.Name()));
  // The comparison is exact, so the double spaces the fix-up writes are part of the expected text.
  EXPECT_EQ(message.Text(), " Error: Please delete the user with  MailBoxnum= 9999  and add user again ");
  EXPECT_TRUE(Logged("E || ==> DatabaseUpgrade |  Error: User with UserID=0x20e2b463f919cf11abfd0020af3dfd34 exists "
                     "and is not an admin. "));
  EXPECT_TRUE(Logged("E || Database |  Error: Please delete the user with  MailBoxnum= 9999  and add user again "));
}

TEST_F(DataFixUps, AMoveKeepsEveryKeyOnItsColumnsAndLeavesThemCascadingDeletes) {
  svtest::ReleaseDatabase db(machine, kTarget, {0, {"admin-at-40"}});
  // Lists every foreign key that references vorn.qmmboxuser by its table and first key column
  // (conkey[1]), sorted by table and then column, so the order in which keys are re-created does
  // not matter; a table with two keys, such as QMSDL, appears twice.
  const char* keys =
      "SELECT string_agg(c.relname || '(' || a.attname || ')', ' ' ORDER BY c.relname, a.attname) FROM pg_constraint k "
      "JOIN pg_class c ON c.oid = k.conrelid JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1] "
      "WHERE k.contype = 'f' AND k.confrelid = 'vorn.qmmboxuser'::regclass";
  const std::string before = db.Value(keys).value_or("?");
  EXPECT_EQ(Run(CheckDefaultAdminUser, db), 0) << message.Text();
  EXPECT_EQ(db.Value(keys).value_or("?"), before) << "each key again on its own columns (QMSDL has two)";
  // In the PostgreSQL catalog, confdeltype 'c' means cascade on delete and confupdtype 'r' means
  // restrict on update; bool_and gives "t" only if every referencing key is like that.
  EXPECT_EQ(db.Value("SELECT bool_and(confdeltype = 'c' AND confupdtype = 'r') FROM pg_constraint WHERE contype = 'f' "
                     "AND confrelid = 'vorn.qmmboxuser'::regclass"),
            "t");
  // Shows that moving the administrator from mailbox 40 to 11 went through
  // UpdateUserWithMailboxID, the same routine that is called directly below.
  EXPECT_TRUE(Logged("I || ==> DatabaseUpgrade | Information: UpdateUserWithMailboxID is called  OldMailboxID=40 and "
                     "NewMailBoxID=11"));

  // A move of an id nobody has re-makes the keys and changes nothing else.
  DatabaseSnapshot moved = SnapshotOf(db.Name());
  // A new owner connection is opened for the direct call, because the connection Run used has
  // already gone.
  auto connection = schemora_test::OwnerConnection(db);
  // No row holds 77777, so the move finds nothing to update, yet it still re-makes the keys and
  // must answer 0 with the database unchanged.
  EXPECT_EQ(UpdateUserWithMailboxID(*connection, message, 0, 77777, 77778), 0);
  EXPECT_TRUE(Unchanged(moved, db.Name()));
  // The call must not leave a transaction open on the connection it was given.
  EXPECT_FALSE(connection->InTransaction());
}

}  // namespace
