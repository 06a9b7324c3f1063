// The schema step of ladder group 1 on the product databases of its
// releases: the upgrade through it (the fix-ups, then the step) gives the
// next group's baseline and a second run changes nothing, with the
// observer's report of the guard outcomes that the baselines and fault
// overlays reach; the administrator's mailbox-number conflict; the user
// insert trigger; the copies done soundly; the settings the step writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classlib/odbc_connection.h"
#include "database_snapshot.h"
#include "guard_observer.h"
#include "maintenance_fixture.h"
#include "message_buffer.h"
#include "owner_connection.h"
#include "release_database.h"
#include "schema_steps.h"
#include "schemora/step_settings.h"
#include "step_runner.h"
#include "upgrade_ladder.h"
#include "win/secrets.h"
#include "win/text.h"

namespace {

using namespace schemora;

constexpr const char* kNextBaseline = "03.10.12.00";
constexpr const char* kGroupOne[] = {"02.01.27.05", "02.50.06.14", "03.02.01.00",
                                     "03.03.06.00", "03.03.06.01", "03.03.06.02"};
constexpr const char* kConflictText =
    "ERROR: mailnum '010101' already exists. This is a special admin, please delete this mailbox and try again";
constexpr const char* kAdminInsertText = "ERROR: Failed to insert DirSync Admin user into Table vorn.QMMBoxUser";
constexpr const char* kSyncAdmin = "userid = '\\xa7f02a47a16711d5a86300b0d04359a4'";

// ------------------------------------------------------------ the observer's report

constexpr const char* kAddedJustBefore = "the item before it has just made what it probes, in the same run";
constexpr const char* kInEveryRelease = "every release of the ladder has the column (the install made it)";

// clang-format off
const schemora_test::Unreachable kUnreachable[] = {
    {{2, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{4, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{7, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{8, 0, GuardOutcome::DoesNotHold}, kInEveryRelease},
    {{9, 0, GuardOutcome::DoesNotHold}, kInEveryRelease},
    {{10, 0, GuardOutcome::DoesNotHold}, kInEveryRelease},
    {{13, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{14, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{15, 0, GuardOutcome::DoesNotHold}, kInEveryRelease},
    {{19, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{21, 0, GuardOutcome::DoesNotHold}, "item 20 has just renamed MWIDN to TemplateID, or an earlier run had"},
    {{27, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{30, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{46, 0, GuardOutcome::DoesNotHold}, kAddedJustBefore},
    {{53, 0, GuardOutcome::DoesNotHold}, "every release has the trigger (the install made it, and item 54 makes it again)"},
    {{54, 0, GuardOutcome::DoesNotHold}, "item 53 has just dropped the trigger"},
};
// clang-format on

// ------------------------------------------------------------ the fixture

class GroupOneStep : public ::testing::Test {
 protected:
  // The upgrade of a group-1 release as far as this step: the fix-ups that
  // run for the release, then the step. Its answer.
  int Upgrade(const svtest::TestDatabase& db, const std::string& release, short continueOnError = 0,
              StepTrace* trace = nullptr) {
    auto connection = schemora_test::OwnerConnection(db);
    int lastFailure = 0;
    if (!RunDataFixUps(DataFixUpOrder(), release, *connection, message, continueOnError, lastFailure))
      return lastFailure;
    int rc = RunStep(kUpgradeSchemaFrom020127, *connection, message, continueOnError, trace);
    return rc != 0 ? rc : lastFailure;
  }

  int Step(const svtest::TestDatabase& db, short continueOnError = 0, StepTrace* trace = nullptr) {
    auto connection = schemora_test::OwnerConnection(db);
    return RunStep(kUpgradeSchemaFrom020127, *connection, message, continueOnError, trace);
  }

  // A statement as the product sends it, through the driver as the schema owner.
  void Send(const svtest::TestDatabase& db, const std::u16string& sql) {
    auto connection = schemora_test::OwnerConnection(db);
    connection->ExecuteSql(sql);
  }

  std::vector<std::string> LinesHolding(const std::string& text) const {
    std::vector<std::string> lines;
    for (const auto& l : machine.InstallLogLines())
      if (l.find(text) != std::string::npos) lines.push_back(l);
    return lines;
  }

  svtest::TestMachine machine;
  char text[kMessageBufferSize] = {};
  MessageBuffer message{text};
};

// ------------------------------------------------------------ the baselines

TEST_F(GroupOneStep, FromEveryBaselineOfTheGroupGivesTheNextOneAndTheObserverKnowsWhatNoneReaches) {
  // Each Add records one run's trace under a label; at the end the outcomes no run reached must
  // equal the kUnreachable entries exactly, no more and no fewer.
  schemora_test::GuardObserver observer(kUpgradeSchemaFrom020127, kUnreachable);
  for (const char* release : kGroupOne) {
    SCOPED_TRACE(release);
    svtest::ReleaseDatabase db(machine, release);
    StepTrace first, second;
    // The first run goes from the release's own product database through its fix-ups and the step,
    // and must answer 0.
    EXPECT_EQ(Upgrade(db, release, 0, &first), 0) << message.Text();
    // Whatever release the group starts from, the catalog must match the image of kNextBaseline.
    EXPECT_TRUE(svtest::SameCatalog(db.Name(), svtest::ReleaseImage(kNextBaseline)));
    // Taken after the first run so that the second run can be compared against it.
    svtest::DatabaseSnapshot upgraded = svtest::SnapshotOf(db.Name());
    // A second run on the upgraded database must also answer 0 and, by the check after it, leave
    // the snapshot unchanged.
    EXPECT_EQ(Upgrade(db, release, 0, &second), 0) << message.Text();
    EXPECT_TRUE(svtest::Unchanged(upgraded, db.Name())) << "the second run";
    observer.Add(release, first);
    // Both runs are kept apart under distinct labels; the second run's guards meet the step's
    // changes already made.
    observer.Add(std::string(release) + " run again", second);
  }
  {
    // A database that has every change of the step already.
    svtest::ReleaseDatabase db(machine, kNextBaseline);
    StepTrace trace;
    // Step alone, without fix-ups: this database starts at the next baseline rather than at a
    // group-1 release.
    EXPECT_EQ(Step(db, 0, &trace), 0) << message.Text();
    EXPECT_TRUE(svtest::SameCatalog(db.Name(), svtest::ReleaseImage(kNextBaseline)));
    observer.Add(kNextBaseline, trace);
  }
  // The fault overlays the step meets: another user with the administrator's
  // mailbox number (stopping and going on), and a user on its mailbox 13.
  for (short continueOnError : {0, 1}) {
    // The overlay gives another user the administrator's mailbox number; the answer is not checked
    // here, since the conflict makes it non-zero, and only the trace feeds the observer.
    svtest::ReleaseDatabase db(machine, "03.03.06.02", {0, {"mailnum-010101"}});
    StepTrace trace;
    Upgrade(db, "03.03.06.02", continueOnError, &trace);
    observer.Add(std::string("03.03.06.02 with mailnum-010101") + (continueOnError ? ", continueOnError" : ""), trace);
  }
  {
    // The overlay puts a user on mailbox 13, which the step wants for the administrator.
    svtest::ReleaseDatabase db(machine, "02.01.27.05", {0, {"reserved-13-taken"}});
    StepTrace trace;
    EXPECT_EQ(Upgrade(db, "02.01.27.05", 0, &trace), 0) << message.Text();
    EXPECT_EQ(db.Value(std::string("SELECT mailboxid FROM vorn.qmmboxuser WHERE ") + kSyncAdmin), "13")
        << "the fix-up has moved the user away, and the step puts the administrator there";
    observer.Add("02.01.27.05 with reserved-13-taken", trace);
  }

  // A mismatch prints the report, which shows which guard outcomes were reached and by which
  // labelled run.
  EXPECT_TRUE(observer.Unreached() == observer.Expected()) << observer.Report();
  // No guard was skipped in any of the runs above.
  EXPECT_FALSE(observer.Reached(GuardOutcome::Skipped));
  // Printed even when the test passes, so the report can be read from every run.
  std::cout << observer.Report();
}

TEST_F(GroupOneStep, OnAPartlyUpgradedDatabaseOnlyWhatIsMissingIsMade) {
  // Reference rows lost here and there: each comes back by its own probe.
  svtest::ReleaseDatabase db(machine, kNextBaseline);
  // Five reference rows are deleted: two schema-map rows, one server type, one counter and one
  // object-map row.
  db.Exec("DELETE FROM vorn.qmdirsyncdefschemamap WHERE defschemamapid IN (3, 12); "
          "DELETE FROM vorn.qmdirsyncservertype WHERE typeid = 4; "
          "DELETE FROM vorn.qmcounter WHERE counterid = 57; "
          "DELETE FROM vorn.qmsvmappobjectmap WHERE svmappid = 39 AND objectclassid = 113");
  StepTrace trace;
  ASSERT_EQ(Step(db, 0, &trace), 0) << message.Text();
  EXPECT_TRUE(svtest::SameCatalog(db.Name(), svtest::ReleaseImage(kNextBaseline)));
  // Collects the (item, inner) pairs whose guard held and whose first statement is an insert, that
  // is, the probes that remade a row.
  std::set<std::pair<int, int>> made;
  for (const ItemTrace& t : trace.items)
    if (t.outcome == GuardOutcome::Holds && !t.statements.empty() && t.statements[0].sql.starts_with(u"insert"))
      made.insert({t.item, t.inner});
  // Five deleted rows give five pairs; item 46's inner indexes 3 and 12 are the same as the
  // deleted defschemamapid values.
  EXPECT_EQ(made, (std::set<std::pair<int, int>>{{34, 0}, {46, 3}, {46, 12}, {50, 0}, {70, 0}}));

  // An index of the name on another table counts; the administrator found
  // by its user id stays as it is, whatever its mailbox number.
  svtest::ReleaseDatabase other(machine, kNextBaseline);
  // The index name is moved onto another table, and the administrator at mailbox 13 is given
  // another number.
  other.Exec("DROP INDEX vorn.xak1qmdirsyncserver; "
             "CREATE INDEX xak1qmdirsyncserver ON vorn.qmdirsyncjob (jobid); "
             "UPDATE vorn.qmmboxuser SET mailboxnum = '010102' WHERE mailboxid = 13");
  ASSERT_EQ(Step(other, 0), 0) << message.Text();
  // The index of that name stays only on qmdirsyncjob; the next check shows the step made none on
  // qmdirsyncserver's descriptivename either.
  EXPECT_EQ(other.Value("SELECT string_agg(tablename, ' ') FROM pg_indexes WHERE indexname = 'xak1qmdirsyncserver'"),
            "qmdirsyncjob");
  EXPECT_EQ(other.Value("SELECT count(*) FROM pg_indexes WHERE tablename = 'qmdirsyncserver' AND "
                        "indexdef LIKE '%descriptivename%'"),
            "0");
  // Exactly one administrator row, still with the number 010102: found by its user id, it is
  // neither replaced nor renumbered.
  EXPECT_EQ(other.Value(std::string("SELECT mailboxnum || ' ' || count(*) OVER () FROM vorn.qmmboxuser WHERE ") +
                        kSyncAdmin),
            "010102 1");
  // The conflict is logged under this tag, so an empty result means no conflict was reported.
  EXPECT_TRUE(LinesHolding("==> DatabaseDelete").empty());
}

// ------------------------------------------------------------ the administrator's conflict

bool& LaterStepRan() {
  // A function-local static, because LaterStep is a plain function that the ladder calls and
  // cannot capture test state.
  static bool ran = false;
  return ran;
}
// Placed in the ladder's second group as its step; it only sets the flag, so a test can tell
// whether the upgrade went past group 1.
int LaterStep(classlib::OdbcConnection&, MessageBuffer&, short) {
  LaterStepRan() = true;
  return 0;
}

class GroupOneUpgrade : public schemora_test::MaintenanceFixture {
 protected:
  GroupOneUpgrade() : MaintenanceFixture("03.03.06.02", {0, {"mailnum-010101"}}) {
    // With the installed release set to a group-1 release, the upgrade begins in group 1 on the
    // overlaid database.
    AddSysopsDataSource();
    SetInstalledRelease("03.03.06.02");
    // Replaces the second group's step in this test's copy of the ladder.
    ladder[1].step = &LaterStep;
    // The flag is static and outlives each test, so it is cleared for every fixture.
    LaterStepRan() = false;
  }

  std::string Value(const std::string& sql) const { return engine.Value(live, sql).value_or("<none>"); }

  // Copies of the first two groups only, so the upgrade ends after group 2 at most.
  std::array<ReleaseGroup, 2> ladder = {UpgradeVersionLadder()[0], UpgradeVersionLadder()[1]};
  // Starts non-empty, so the equality check on the message shows that the upgrade wrote its own
  // text.
  char text[kMessageBufferSize] = "the caller's text";
  MessageBuffer message{text};
};

TEST_F(GroupOneUpgrade, AnotherMailboxWithTheAdministratorsNumberEndsTheUpgradeWithTwoAndItsText) {
  // The conflict stops the whole upgrade with answer 2 even though continueOnError is 0 here.
  EXPECT_EQ(UpgradeDatabaseWith(UpgradeTables{ladder}, message, 0, 0), 2);
  EXPECT_EQ(message.Text(), kConflictText);
  EXPECT_TRUE(Logged("E || ==> DatabaseDelete", std::string(kConflictText) + " || DESIGNER"));
  EXPECT_FALSE(LaterStepRan()) << "no later step runs";
  EXPECT_FALSE(Logged("==> DatabaseUpgrade", "******** Database has been upgraded successfully ********"));
  EXPECT_EQ(Value(std::string("SELECT count(*) FROM vorn.qmmboxuser WHERE ") + kSyncAdmin), "0");
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.qmsvmapplication WHERE svmappid = 39"), "0")
      << "the items after the conflict do not run";
  // The server row made by an earlier item stays after the conflict.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.qmdirsyncserver"), "1") << "what ran before it stays";
}

TEST_F(GroupOneStep, WithContinueOnErrorTheConflictIsOnlyLoggedAndTheLaterItemsRun) {
  svtest::ReleaseDatabase db(machine, "03.03.06.02", {0, {"mailnum-010101"}});
  StepTrace trace;
  int answer = Upgrade(db, "03.03.06.02", 1, &trace);
  // With continueOnError set, the conflict is logged exactly once and does not stop the step.
  EXPECT_EQ(LinesHolding(std::string("E || ==> DatabaseDelete | ") + kConflictText).size(), 1u);
  EXPECT_EQ(db.Value(std::string("SELECT count(*) FROM vorn.qmmboxuser WHERE ") + kSyncAdmin), "0");
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.qmsvmapplication WHERE svmappid = 39"), "1");
  // Twenty-one object-map rows for application 39 and classes 74 and 108 show that the items after
  // the conflict ran.
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.qmsvmappobjectmap WHERE svmappid = 39 OR objectclassid IN (74, 108)"),
            "21")
      << "items 56 to 78 run";
  // With no administrator at mailbox 13 its manager-tool row has no user:
  // that statement fails, and its code, not the conflict's 2, is the answer.
  auto special = std::find_if(trace.items.begin(), trace.items.end(), [](const ItemTrace& t) { return t.item == 57; });
  ASSERT_NE(special, trace.items.end());
  ASSERT_EQ(special->statements.size(), 1u);
  EXPECT_NE(special->statements[0].answer, 0);
  // The upgrade's answer is that failed statement's code, not the conflict's 2.
  EXPECT_EQ(answer, special->statements[0].answer);
  EXPECT_NE(answer, 2);
}

// ------------------------------------------------------------ the user insert trigger

TEST_F(GroupOneStep, TheUserInsertTriggerCountsAnOrdinaryUserAndAboveTheBuiltInMailboxesItsResources) {
  svtest::ReleaseDatabase db(machine, "03.03.06.02");
  ASSERT_EQ(Upgrade(db, "03.03.06.02"), 0) << message.Text();
  // Class 3's counter followed by each system limit's limitused in limitid order; the all-zero
  // check below shows there are six limits.
  auto counts = [&] {
    return db.Value("SELECT (SELECT counter FROM vorn.qmcos WHERE cosid = 3) || ' ' || "
                    "(SELECT string_agg(limitused::text, ' ' ORDER BY limitid) FROM vorn.vxsystemlimit)")
        .value_or("?");
  };
  // Class 3's five capabilities, with the TTS capability reduced to 0 or 1 by sign, in the same
  // space-separated form as counts().
  const std::string resources =
      db.Value("SELECT concat_ws(' ', faxcap, desktopcap, speechrcgallowed, sign(ttscapability)::integer, webpmacap) "
               "FROM vorn.qmcos WHERE cosid = 3")
          .value_or("?");
  ASSERT_EQ(counts(), "0 0 0 0 0 0 0");
  // Builds an insert with a 32-hex-digit user id of '5's ending in the mailbox id; for mailbox 20
  // that is thirty '5's and "20", with mailbox number '720', the given type, class 3 and location
  // 2.
  auto insertUser = [&](int mailbox, int userType) {
    std::string id = std::to_string(mailbox);
    std::string sql = "INSERT INTO vorn.QMMBoxUser (UserID, MailBoxID, MailBoxNum, UserType, COSID, Userlocation) "
                      "VALUES (0x";
    sql.append(32 - id.size(), '5').append(id).append(", ").append(id).append(", '7").append(id).append("', ");
    sql.append(std::to_string(userType)).append(", 3, 2)");
    // Sent through the driver, so the insert trigger fires as it would for the product.
    Send(db, win::FromUtf8(sql));
  };
  insertUser(20, 8);
  // Mailbox 20 raises only the class counter.
  EXPECT_EQ(counts(), "1 0 0 0 0 0 0") << "a built-in mailbox counts in its class only";
  insertUser(21, 8);
  // Mailbox 21 raises the counter to 2, the first limit to 1 and the remaining limits by class 3's
  // capabilities.
  EXPECT_EQ(counts(), "2 1 " + resources) << "the mailbox and the resources its class gives";
  insertUser(22, 2);
  // User type 2 leaves every count as it was.
  EXPECT_EQ(counts(), "2 1 " + resources) << "a template counts nowhere";
}

// ------------------------------------------------------------ the copies

TEST_F(GroupOneStep, TheCopiesFillWhatIsEmptyAndLoseNothing) {
  // A populated server: its users' message-waiting numbers still in
  // QMMBoxUser, its e-mail servers' SMTP names still to be copied, half its
  // mailboxes with an account.
  svtest::ReleaseDatabase db(machine, "03.02.01.00", {60, {}});
  // Each account's password is made distinct and its SMTP name and password reset to a single zero
  // byte, so the check after the upgrade can tell each account got its own values.
  db.Exec("UPDATE vorn.qmemailaccount SET password = convert_to('secret' || emailid, 'UTF8'), "
          "smtpaccname = '\\x00', smtppsswd = '\\x00'");
  // Server 4 has every target filled, server 5 has empty strings, and server 6 has empty SMTP
  // fields with NULL LDAP fields.
  db.Exec("INSERT INTO vorn.qmemailserver (serverid, fqdn, ipaddress, smtpfqdn, smtpipaddress, ldapfqdn, ldapip) "
          "VALUES (4, 'mail4.example', '192.0.2.4', 'smtp4.example', '192.0.2.44', 'ldap4.example', '192.0.2.84'), "
          "(5, 'mail5.example', '192.0.2.5', '', '', '', ''), (6, 'mail6.example', '192.0.2.6', '', '', NULL, NULL)");
  // Recorded before the upgrade as userid:number in mailbox order, skipping empty numbers; "?"
  // would mean no user had one.
  const std::string numbers =
      db.Value("SELECT string_agg(encode(userid, 'hex') || ':' || mwidn, ' ' ORDER BY mailboxid) FROM vorn.qmmboxuser "
               "WHERE mwidn <> ''")
          .value_or("?");
  ASSERT_NE(numbers, "?");

  ASSERT_EQ(Upgrade(db, "03.02.01.00"), 0) << message.Text();
  // The same string built from qmmwi afterwards proves each number moved exactly once and kept its
  // user.
  EXPECT_EQ(db.Value("SELECT string_agg(encode(w.userid, 'hex') || ':' || w.mwidn, ' ' ORDER BY u.mailboxid) "
                     "FROM vorn.qmmwi w JOIN vorn.qmmboxuser u ON u.userid = w.userid"),
            numbers)
      << "every user's number moved, once";
  EXPECT_EQ(db.Value("SELECT bool_and(mwidnenabled = 1) FROM vorn.qmmwi"), "t");
  EXPECT_EQ(db.Value("SELECT count(*) FROM vorn.qmmboxuser WHERE templateid <> 0"), "0");
  // Thirty accounts, each now holding its own account name and non-empty password as its SMTP name
  // and password.
  EXPECT_EQ(db.Value("SELECT count(*) || ' ' || count(*) FILTER (WHERE smtpaccname = accountname AND "
                     "smtppsswd = password AND password <> '') FROM vorn.qmemailaccount"),
            "30 30")
      << "each account's own name and password";
  // Server 5's empty targets take its own name and address; server 4 keeps its values; server 6's
  // NULL LDAP fields stay NULL.
  EXPECT_EQ(db.Value("SELECT string_agg(serverid || ':' || smtpfqdn || ':' || smtpipaddress || ':' || "
                     "coalesce(ldapfqdn, 'NULL') || ':' || coalesce(ldapip, 'NULL'), ' ' ORDER BY serverid) "
                     "FROM vorn.qmemailserver WHERE serverid > 2"),
            "3:mail3.sonavault.example:192.0.2.13:ldap3.sonavault.example:192.0.2.53 "
            "4:smtp4.example:192.0.2.44:ldap4.example:192.0.2.84 "
            "5:mail5.example:192.0.2.5:mail5.example:192.0.2.5 "
            "6:mail6.example:192.0.2.6:NULL:NULL")
      << "an empty target takes its row's own value; one that holds a value, or none, keeps it";
}

TEST_F(GroupOneStep, ANumberAlreadyInQMMWIIsNotMovedTwice) {
  svtest::ReleaseDatabase db(machine, "03.03.06.00");
  // Users 01 and 02 have numbers; user 03's is empty.
  db.Exec("INSERT INTO vorn.qmmboxuser (userid, mailboxid, mailboxnum, usertype, cosid, userlocation, mwidn) VALUES "
          "('\\x01', 101, '5101', 8, 1, 2, '6101'), ('\\x02', 102, '5102', 8, 1, 2, '6102'), "
          "('\\x03', 103, '5103', 8, 1, 2, '')");
  // User 01's number is already in qmmwi, with enabled 0.
  db.Exec("INSERT INTO vorn.qmmwi VALUES ('6101', 0, '\\x01')");
  ASSERT_EQ(Upgrade(db, "03.03.06.00"), 0) << message.Text();
  // User 01's row is neither duplicated nor re-enabled, user 02's number is moved with enabled 1,
  // and user 03, with an empty number, gets no row.
  EXPECT_EQ(db.Value("SELECT string_agg(encode(userid, 'hex') || ':' || mwidn || ':' || mwidnenabled, ' ' "
                     "ORDER BY userid) FROM vorn.qmmwi"),
            "01:6101:0 02:6102:1");
}

// ------------------------------------------------------------ the settings

TEST_F(GroupOneStep, TheSettingsGoInQuotedAndThePasswordNowhereElse) {
  // A base DN holding a quote shows that the step's statement quotes the setting.
  ASSERT_EQ(win::SetSecret(kLocalDirectoryBaseDN.name, u"dc=o'neil,dc=example"), 0u);
  ASSERT_EQ(win::SetSecret(kSyncAdminInitialPassword.name, u"0x0123456789ABCDEF"), 0u);
  svtest::ReleaseDatabase db(machine, "03.03.06.02");
  ASSERT_EQ(Upgrade(db, "03.03.06.02"), 0) << message.Text();
  EXPECT_EQ(db.Value("SELECT basedn || ' ' || userauthdn FROM vorn.qmdirsyncserver WHERE serverid = 0"),
            "dc=o'neil,dc=example QLId=010101+2,dc=o'neil,dc=example");
  // The hex digits after 0x are stored as eight bytes; encode shows them in lower case.
  EXPECT_EQ(db.Value("SELECT encode(psswd, 'hex') FROM vorn.qmmboxuser WHERE mailboxid = 13"), "0123456789abcdef");

  // A refused insert of the administrator: the database's text holds no value of the row.
  svtest::ReleaseDatabase refused(machine, "03.03.06.02");
  // A check constraint makes the database refuse the administrator's insert at mailbox 13.
  refused.Exec("ALTER TABLE vorn.qmmboxuser ADD CONSTRAINT no13 CHECK (mailboxid <> 13)");
  // The database's refusal gives -1, and the message is only the fixed text.
  EXPECT_EQ(Upgrade(refused, "03.03.06.02"), -1);
  EXPECT_EQ(message.Text(), kAdminInsertText);
  EXPECT_EQ(LinesHolding(std::string(kAdminInsertText) + " ==> rc=-1").size(), 1u);

  // A password that is no 8-byte binary text: the statement is never sent.
  for (const char16_t* bad : {u"0x0123", u"0x0123456789ABCDEG", u"0x0123456789ABCDEF, 1); DROP TABLE vorn.QMCOS; --"}) {
    ASSERT_EQ(win::SetSecret(kSyncAdminInitialPassword.name, bad), 0u);
    svtest::ReleaseDatabase other(machine, "03.03.06.02");
    StepTrace trace;
    // Each bad value answers 2, and the trace ends at item 55: the step stops there.
    EXPECT_EQ(Upgrade(other, "03.03.06.02", 0, &trace), 2);
    EXPECT_EQ(message.Text(), kAdminInsertText);
    ASSERT_FALSE(trace.items.empty());
    EXPECT_EQ(trace.items.back().item, 55);
    // QMCOS keeps its six rows, so the trailing text in the third value never ran.
    EXPECT_EQ(other.Value("SELECT count(*) FROM vorn.qmcos"), "6");
  }
  // One such log line for each of the three bad values.
  EXPECT_EQ(LinesHolding(std::string(kAdminInsertText) + " ==> the statement cannot be made from its setting").size(),
            3u);

  // No base DN: the local directory's row is not made.
  ASSERT_EQ(win::SetSecret(kSyncAdminInitialPassword.name, kSyncAdminInitialPassword.shipped), 0u);
  ASSERT_EQ(win::SetSecret(kLocalDirectoryBaseDN.name, u""), 0u);
  svtest::ReleaseDatabase noDn(machine, "03.03.06.02");
  // With an empty base DN, the server-0 row is not inserted and the step answers 2.
  EXPECT_EQ(Upgrade(noDn, "03.03.06.02"), 2);
  EXPECT_EQ(message.Text(), "ERROR: Failed to insert new values into Table vorn.QMDirSyncServer where ServerID=0");
  EXPECT_EQ(noDn.Value("SELECT count(*) FROM vorn.qmdirsyncserver"), "0");

  // No log line holds any piece of the password setting, in either case or with its prefix.
  for (const auto& line : machine.InstallLogLines())
    for (const char* secret : {"0123456789", "23456789ab", "23456789AB", "0x0123"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
