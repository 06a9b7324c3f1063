// The SQL Anywhere statement forms run on the engine through the driver, and
// do what the engine would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

// Members initialise in declaration order, so machine exists before db is built on it, and db
// exists before SetUp connects dba.
class EngineForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT ends the test at once if the DBA connection fails, since every test runs its
    // statements through dba.
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
  }
  // A second login of the same database.
  std::unique_ptr<OdbcSession> Login(const std::string& user, const std::string& password) {
    // The login's result is not checked. A refused login yields a session whose statements then
    // fail with the login's error as Last().
    auto session = std::make_unique<OdbcSession>();
    session->Connect(db.ConnectString(user, password));
    return session;
  }
  // A fresh session per probe, disconnected by its destructor, so trying passwords leaves no
  // connection open.
  bool CanLogin(const std::string& user, const std::string& password) {
    OdbcSession session;
    return SQL_SUCCEEDED(session.Connect(db.ConnectString(user, password)));
  }
  // If stat fails, st stays zeroed and the size reads as 0.
  long long FileSize() {
    struct stat st{};
    ::stat(machine.HostPath(db.File()).c_str(), &st);
    return st.st_size;
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession dba;
};

// The cases run in order and build on one another. Clerk's password goes first-1, second-2,
// third-3, and other's goes other-1 to other-2. A refused case checks both that the new password
// does not log in and that keptPassword still does.
TEST_F(EngineForms, SpPasswordTakesOnlyTheCallersOwnCurrentPassword) {
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO clerk IDENTIFIED BY \"first-1\""));
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO other IDENTIFIED BY \"other-1\""));
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO umlaut IDENTIFIED BY \"Grüße-7\""));
  // The DBA's own password, given as the old password when the DBA changes another login.
  const std::string kDba = svtest::TestEngine::kDbaPassword;
  struct Case {
    const char* caller;
    const char* callerPassword;  // its login
    std::string call;
    int native;                  // 0: the password changes
    const char* login;           // whose password it is about
    const char* newPassword;
    const char* keptPassword;    // the one that still logs in when it is refused
  } cases[] = {
      {"clerk", "first-1", "SP_PASSWORD 'first-1', 'second-2'", 0, "clerk", "second-2", nullptr},
      {"clerk", "second-2", "SP_PASSWORD 'second-2X', 'third-3'", -103, "clerk", "third-3", "second-2"},
      {"clerk", "second-2", "SP_PASSWORD 'SECOND-2', 'third-3'", -103, "clerk", "third-3", "second-2"},
      {"clerk", "second-2", "SP_PASSWORD NULL, 'third-3'", -103, "clerk", "third-3", "second-2"},
      {"clerk", "second-2", "SP_PASSWORD 'second-2', 'third-3', 'clerk'", 0, "clerk", "third-3", nullptr},
      // The old password of the login changed is not the caller's.
      {"dba", nullptr, "SP_PASSWORD 'other-1', 'x-9', 'other'", -103, "other", "x-9", "other-1"},
      {"dba", nullptr, "SP_PASSWORD '" + kDba + "', 'other-2', 'other'", 0, "other", "other-2", nullptr},
      // Without DBA authority the right password changes no other login.
      {"clerk", "third-3", "SP_PASSWORD 'third-3', 'x-9', 'other'", -121, "other", "x-9", "other-2"},
      {"umlaut", "Grüße-7", "SP_PASSWORD 'Grüße-7', 'plain-8'", 0, "umlaut", "plain-8", nullptr},
  };
  // A caller other than "dba" gets its own login for the one case, closed when own goes out of
  // scope at the iteration's end.
  for (const auto& c : cases) {
    std::unique_ptr<OdbcSession> own;
    OdbcSession* caller = &dba;
    if (std::string(c.caller) != "dba") {
      own = Login(c.caller, c.callerPassword);
      caller = own.get();
    }
    SQLRETURN rc = caller->Exec(c.call);
    // A success is checked only by the new password logging in; continue skips the refusal checks.
    if (c.native == 0) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << c.call << ": " << caller->Last().message;
      EXPECT_TRUE(CanLogin(c.login, c.newPassword)) << c.call;
      continue;
    }
    // -103 comes for a wrong old password, including one that differs only in case ('SECOND-2')
    // and NULL. -121 comes when a login without DBA authority names another login.
    EXPECT_EQ(rc, SQL_ERROR) << c.call;
    EXPECT_EQ(caller->Last().native, c.native) << c.call << ": " << caller->Last().message;
    EXPECT_FALSE(CanLogin(c.login, c.newPassword)) << c.call;
    EXPECT_TRUE(CanLogin(c.login, c.keptPassword)) << c.call;
  }
}

TEST_F(EngineForms, ModifyChangesNullabilityTypeAndDefault) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMEmailServer (ID integer, Description varchar(10) DEFAULT 'x', "
                     "MWIDN varchar(20) DEFAULT '', Flag integer)"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMEmailServer values (1, 'short', '', 0)"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMEmailServer values (2, 'other', '42', 1)"));

  // Widening from varchar(10) to 510 must keep the column's DEFAULT 'x', as the insert of row 3
  // checks.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMEmailServer MODIFY Description varchar(510)"));
  EXPECT_EQ(dba.Value("select length from sys.syscolumns where tname='QMEmailServer' and cname='Description'"), "510");
  // The default survives a widening.
  ASSERT_TRUE(dba.Ok("insert into vorn.QMEmailServer (ID, Flag) values (3, 0)"));
  EXPECT_EQ(dba.Value("select Description from vorn.QMEmailServer where ID = 3"), "x");

  // After MODIFY NOT NULL, a NULL insert fails with -195; MODIFY NULL lifts the rule again.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMEmailServer MODIFY Flag NOT NULL"));
  EXPECT_EQ(dba.Exec("insert into vorn.QMEmailServer (ID, Flag) values (4, NULL)"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -195);
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMEmailServer MODIFY Flag NULL"));
  EXPECT_TRUE(dba.Ok("insert into vorn.QMEmailServer (ID, Flag) values (4, NULL)"));

  // A text column becomes an integer: empty texts hold no value.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMEmailServer RENAME MWIDN TO TemplateID"));
  // Rows 1, 3 and 4 held '' (row 1 explicitly, rows 3 and 4 by the default) and become NULL,
  // giving a count of 3. Row 2's '42' becomes 42, so 42 + 1 gives "43".
  ASSERT_TRUE(dba.Ok("ALTER table vorn.QMEmailServer modify TemplateID INTEGER"));
  EXPECT_EQ(dba.Value("select TemplateID + 1 from vorn.QMEmailServer where ID = 2"), "43");
  EXPECT_EQ(dba.Value("select count(*) from vorn.QMEmailServer where TemplateID is null"), "3");

  // The catalog is queried here by lower-case names, so table and column names match without
  // regard to case. "N40''" joins the nulls flag, the new length 40 and the new default ''.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMEmailServer MODIFY Description VARCHAR(40) NOT NULL DEFAULT ''"));
  EXPECT_EQ(dba.Value("select nulls || length || default_value from sys.syscolumns "
                      "where tname='qmemailserver' and cname='description'"),
            "N40''");
  EXPECT_EQ(dba.Value("select coltype from sys.syscolumns where tname='qmemailserver' and cname='description'"),
            "varchar(40)");
}

TEST_F(EngineForms, DeleteDropsColumnsKeysAndThePrimaryKey) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMMBoxUser (MailboxID integer PRIMARY KEY)"));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMMsgRule (MailboxID integer, Extra integer, "
                     "FOREIGN KEY (MailboxID) REFERENCES vorn.QMMBoxUser (MailboxID))"));
  // The key took the primary table's name; a second one to it is numbered.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule ADD FOREIGN KEY (Extra) REFERENCES vorn.QMMBoxUser (MailboxID)"));
  // A foreign key without a name takes the primary table's name in lower case as its role. A
  // second key to the same table gets the suffix 001.
  EXPECT_EQ(dba.Value("SELECT string_agg(role, ',' ORDER BY role) FROM sys.sysforeignkeys "
                      "where primary_tname='QMMBoxUser'"),
            "qmmboxuser,qmmboxuser001");

  // DELETE FOREIGN KEY finds each key by its role, whatever the case it is written in.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser"));
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser001"));
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.sysforeignkeys where primary_tname='QMMBoxUser'"), "0");
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule DELETE Extra"));
  EXPECT_EQ(dba.Value("select count(*) from sys.syscolumns where tname='QMMsgRule' and cname='Extra'"), "0");

  // A name given to the key becomes its role, again in lower case; it can be reused once the
  // numbered key is gone.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule ADD FOREIGN KEY QMMBoxUser (MailboxID) "
                     "REFERENCES vorn.QMMBoxUser (MailboxID) ON DELETE CASCADE"));
  EXPECT_EQ(dba.Value("SELECT role FROM sys.sysforeignkeys where primary_tname='QMMBoxUser'"), "qmmboxuser");
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule DELETE FOREIGN KEY QMMBoxUser"));

  // A nonzero primary_root marks a table that has a primary key. The count goes 1, 0 after DROP
  // PRIMARY KEY, then 1 after ADD.
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.systable WHERE table_name = 'QMMBoxUser' AND primary_root <> 0"), "1");
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMBoxUser DROP PRIMARY KEY"));
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.systable WHERE table_name = 'QMMBoxUser' AND primary_root <> 0"), "0");
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMBoxUser ADD PRIMARY KEY (MailboxID ASC)"));
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.systable WHERE table_name = 'QMMBoxUser' AND primary_root <> 0"), "1");
}

TEST_F(EngineForms, RowFormsTypesAndBinaryLiterals) {
  // @col in the CHECK stands for the column of whatever table uses the type.
  ASSERT_TRUE(dba.Ok("CREATE DATATYPE tBoolean integer DEFAULT 0 CHECK (@col IN (0,1))"));
  ASSERT_TRUE(dba.Ok("CREATE DATATYPE tUserID binary(16)"));
  ASSERT_TRUE(dba.Ok("CREATE TABLE [vorn].[QMUser] (UserID tUserID, Enabled tBoolean, Name long varchar, "
                     "Small tinyint, Seen datetime, Secret binary(162) DEFAULT '')"));
  // The 0x literal outside quotes is binary data. The same characters inside the string literal
  // ('[not] 0x1 "a"') and the bracketed identifiers must come through untouched, as the next reads
  // check.
  ASSERT_TRUE(dba.Ok("insert vorn.QMUser (UserID, Enabled, Name) values(0x20e2b463f919cf11abfd0020af3dfd34, 1, '[not] 0x1 \"a\"')"));
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.QMUser WHERE UserID=0x20E2B463F919CF11ABFD0020AF3DFD34"), "1");
  EXPECT_EQ(dba.Value("SELECT Name FROM [vorn].[qmuser]"), "[not] 0x1 \"a\"");
  // The binary column's default '' is stored as zero bytes.
  EXPECT_EQ(dba.Value("SELECT octet_length(Secret) FROM vorn.QMUser"), "0");
  // Enabled = 2 breaks tBoolean's CHECK, giving -209.
  EXPECT_EQ(dba.Exec("insert vorn.QMUser (Enabled) values (2)"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -209);
  ASSERT_TRUE(dba.Ok("DELETE vorn.QMUser WHERE Enabled = 1"));
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.QMUser"), "0");
  // The type is stored and listed under a lower-case name, yet found by 'TBOOLEAN'.
  EXPECT_EQ(dba.Value("select name from dbo.systypes where name='TBOOLEAN'"), "tboolean");
}

TEST_F(EngineForms, UsersPasswordsAndGroups) {
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO vorn IDENTIFIED BY \"_tqx41\""));
  ASSERT_TRUE(dba.Ok("GRANT RESOURCE TO \"vorn\" IDENTIFIED BY \"_tqx41\" "));
  EXPECT_TRUE(CanLogin("vorn", "_tqx41"));
  // User names fold case but passwords do not: VORN logs in and _TQX41 does not.
  EXPECT_TRUE(CanLogin("VORN", "_tqx41"));
  EXPECT_FALSE(CanLogin("vorn", "_TQX41"));

  // The T-SQL login procedures, their double-quoted strings and bare words.
  ASSERT_TRUE(dba.Ok("SP_ADDLOGIN \"ZephDesign\", _hiv63, NULL, NULL, \"support\" "));
  EXPECT_TRUE(CanLogin("zephdesign", "_hiv63"));
  EXPECT_EQ(dba.Value("select remarks from sys.sysuserperm where user_name='ZEPHDESIGN'"), "support");
  // A DBA gives its own password to change another login's.
  ASSERT_TRUE(dba.Ok("SP_PASSWORD '" + std::string(svtest::TestEngine::kDbaPassword) +
                     "', 'new''one', 'ZephDesign'"));
  EXPECT_TRUE(CanLogin("zephdesign", "new'one"));
  EXPECT_FALSE(CanLogin("zephdesign", "_hiv63"));

  // A user changes its own password; only a DBA creates users.
  {
    // vorn's connection lives only within this block.
    auto vorn = Login("vorn", "_tqx41");
    // A non-DBA may reset its own password with GRANT CONNECT; naming another user gives -121 and
    // creates no login.
    EXPECT_TRUE(vorn->Ok("GRANT CONNECT TO vorn IDENTIFIED BY second"));
    EXPECT_EQ(vorn->Exec("GRANT CONNECT TO intruder IDENTIFIED BY x"), SQL_ERROR);
    EXPECT_EQ(vorn->Last().native, -121);
  }
  EXPECT_TRUE(CanLogin("vorn", "second"));
  EXPECT_FALSE(CanLogin("intruder", "x"));

  ASSERT_TRUE(dba.Ok("GRANT GROUP TO \"vorn\" "));
  // Group and member names are matched without regard to case. Granting membership in a login that
  // is not a group gives -123.
  ASSERT_TRUE(dba.Ok("GRANT MEMBERSHIP IN GROUP VORN TO \"ZephDesign\" "));
  EXPECT_EQ(dba.Value("select count(*) from sys.sysgroups where group_name='vorn' AND member_name='zephdesign'"), "1");
  EXPECT_EQ(dba.Value("select user_group from sys.sysuserperm where user_name='vorn'"), "Y");
  EXPECT_EQ(dba.Exec("GRANT MEMBERSHIP IN GROUP zephdesign TO vorn"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -123);

  // The REVOKE twins undo the membership and then the group.
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO night IDENTIFIED BY n1"));
  ASSERT_TRUE(dba.Ok("GRANT MEMBERSHIP IN GROUP vorn TO night"));
  // REVOKE MEMBERSHIP removes only night's row, leaving zephdesign in vorn's group.
  ASSERT_TRUE(dba.Ok("REVOKE MEMBERSHIP IN GROUP VORN FROM \"Night\""));
  EXPECT_EQ(dba.Value("select string_agg(member_name, ',') from sys.sysgroups where group_name='vorn'"),
            "zephdesign");
  ASSERT_TRUE(dba.Ok("GRANT GROUP TO night"));
  ASSERT_TRUE(dba.Ok("GRANT MEMBERSHIP IN GROUP night TO zephdesign"));
  // REVOKE GROUP clears user_group and removes the group's memberships, so later membership grants
  // fail with -123.
  ASSERT_TRUE(dba.Ok("REVOKE GROUP FROM night"));
  EXPECT_EQ(dba.Value("select user_group from sys.sysuserperm where user_name='night'"), "N");
  EXPECT_EQ(dba.Value("select count(*) from sys.sysgroups where group_name='night'"), "0");
  EXPECT_EQ(dba.Exec("GRANT MEMBERSHIP IN GROUP night TO vorn"), SQL_ERROR) << "no group any more";
  EXPECT_EQ(dba.Last().native, -123);

  EXPECT_EQ(dba.Value("select dbaauth from sys.sysuserperm where user_name='zephdesign'"), "N");
  // GRANT DBA sets dbaauth, and here also restates the login's password.
  ASSERT_TRUE(dba.Ok("GRANT DBA TO \"ZephDesign\" IDENTIFIED BY \"new'one\" "));
  EXPECT_EQ(dba.Value("select dbaauth from sys.sysuserperm where user_name='zephdesign'"), "Y");

  ASSERT_TRUE(dba.Ok("SP_DROPLOGIN \"ZephDesign\" "));
  EXPECT_EQ(dba.Value("select count(*) from sys.sysuserperm where user_name='zephdesign'"), "0");
  EXPECT_FALSE(CanLogin("zephdesign", "new'one"));
}

TEST_F(EngineForms, TriggersAndIndexesAreDroppedByTheirQualifiedNames) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMMBoxUser (MailboxID integer, UserType integer)"));
  ASSERT_TRUE(dba.Ok("CREATE FUNCTION vorn.noop() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$"));
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER ValSysLimitAfterUserInsert AFTER INSERT ON vorn.QMMBoxUser "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.noop()"));
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER BeforeUpdateNetworkLocation BEFORE UPDATE ON vorn.QMMBoxUser "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.noop()"));
  ASSERT_TRUE(dba.Ok("CREATE UNIQUE INDEX COSProperty ON vorn.QMMBoxUser (MailboxID ASC, UserType)"));

  // A trigger is dropped by owner.table.trigger or by its bare name. Dropping one that is gone
  // gives -268.
  ASSERT_TRUE(dba.Ok("DROP TRIGGER vorn.QMMBoxUser.ValSysLimitAfterUserInsert"));
  ASSERT_TRUE(dba.Ok("DROP TRIGGER BeforeUpdateNetworkLocation"));
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.systrigger"), "0");
  EXPECT_EQ(dba.Exec("DROP TRIGGER BeforeUpdateNetworkLocation"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -268);

  // An index is dropped by owner.table.index. A second drop gives -183.
  ASSERT_TRUE(dba.Ok("DROP INDEX vorn.QMMBoxUser.COSProperty"));
  EXPECT_EQ(dba.Value("select count(*) from sysindex where index_name='COSProperty'"), "0");
  EXPECT_EQ(dba.Exec("DROP INDEX vorn.QMMBoxUser.COSProperty"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -183);
}

// An index over more columns than the engine's 32, as the engine has it:
// unique over all of them (character data without regard to case), a key
// holding a NULL never a duplicate, listed in the catalog, dropped by its
// qualified name, made again after a drop.
TEST_F(EngineForms, AnIndexOverSeventyColumnsIsUniqueOverAllOfThem) {
  ASSERT_TRUE(dba.Ok("CREATE DATATYPE tBoolean smallint CHECK (@value IN (0, 1))"));
  std::string columns, keys;
  // Trace of the layout: i % 3 == 0 gives an integer (P3), == 1 a varchar (P1, P70), == 2 a
  // tBoolean (P2). Only P5 is DESC, which must not change uniqueness.
  for (int i = 1; i <= 70; ++i) {
    std::string c = "P";
    c += std::to_string(i);
    const char* type =
        i % 3 == 0 ? " integer DEFAULT 0" : i % 3 == 1 ? " varchar(10) DEFAULT ''" : " tBoolean DEFAULT 0";
    columns += ", " + c + type;
    keys += std::string(i > 1 ? ", " : "") + c + (i == 5 ? " DESC" : " ASC");
  }
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMCOS (COSId integer PRIMARY KEY" + columns + ")"));
  // Rows 1 and 2 differ only in P70 ('a' and 'b'); every other column takes its default.
  ASSERT_TRUE(dba.Ok("insert into vorn.QMCOS (COSId, P3, P70) values (1, 0, 'a')"));
  ASSERT_TRUE(dba.Ok("insert into vorn.QMCOS (COSId, P3, P70) values (2, 0, 'b')"));
  const std::string create = "CREATE UNIQUE INDEX COSProperty ON vorn.QMCOS (" + keys + ")";
  ASSERT_TRUE(dba.Ok(create));
  EXPECT_EQ(dba.Value("select count(*) from sys.sysindex x join sys.systable t on t.table_id = x.table_id "
                      "where x.index_name = 'COSProperty' and t.table_name = 'QMCOS' and x.\"unique\" = 'Y'"),
            "1");
  // The inserts give COSId, P3, P70 and P2. (3, 0, 'a', 0) matches row 1 in every column and is
  // refused, as is 'A' with case set aside. Changing one integer, flag or text makes a new key. A
  // NULL in P3 is never a duplicate, so both 6 and 7 go in.
  struct Insert {
    const char* values;
    bool taken;
  } inserts[] = {
      {"(3, 0, 'a', 0)", false},  // equal in all 70 columns
      {"(3, 0, 'A', 0)", false},  //   case aside
      {"(3, 1, 'a', 0)", true},   // one integer apart
      {"(4, 0, 'a', 1)", true},   // one flag apart
      {"(5, 0, 'c', 0)", true},   // one text apart
      {"(6, NULL, 'a', 0)", true}, {"(7, NULL, 'a', 0)", true},  // a key holding a NULL is no duplicate
  };
  for (const auto& i : inserts) {
    SCOPED_TRACE(i.values);
    std::string insert = std::string("insert into vorn.QMCOS (COSId, P3, P70, P2) values ") + i.values;
    EXPECT_EQ(SQL_SUCCEEDED(dba.Exec(insert)), i.taken);
    if (!i.taken) {
      EXPECT_EQ(dba.Last().native, -193) << "the engine's duplicate-key error";
    }
  }
  // Setting row 1's P70 to 'B' would equal row 2's 'b' with case set aside, so it fails with -193
  // like an insert.
  EXPECT_EQ(dba.Exec("UPDATE vorn.QMCOS SET P70 = 'B' WHERE COSId = 1"), SQL_ERROR) << "an update as an insert";
  EXPECT_EQ(dba.Last().native, -193);
  EXPECT_EQ(dba.Exec(create), SQL_ERROR) << "the index exists";
  EXPECT_EQ(dba.Last().native, -110);

  ASSERT_TRUE(dba.Ok("DROP INDEX vorn.QMCOS.COSProperty"));
  EXPECT_EQ(dba.Value("select count(*) from sys.sysindex where index_name = 'COSProperty'"), "0");
  // With the index gone, row 8 equals row 1 except for the case of 'A'. Re-creating the unique
  // index then fails with -193 until row 8 is deleted.
  EXPECT_TRUE(dba.Ok("insert into vorn.QMCOS (COSId, P3, P70) values (8, 0, 'A')"));
  EXPECT_EQ(dba.Exec(create), SQL_ERROR) << "two classes now share every value";
  EXPECT_EQ(dba.Last().native, -193);
  ASSERT_TRUE(dba.Ok("DELETE FROM vorn.QMCOS WHERE COSId = 8"));
  EXPECT_TRUE(dba.Ok(create));
}

// Triggers of one table, time and event fire in their ORDER, whatever their
// names; one without ORDER is of ORDER 1. The catalog lists each by its name
// with its order; DROP TRIGGER finds it by its name.
TEST_F(EngineForms, TriggersFireInTheirOrderNotInNameOrder) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMCustProf (CustID integer PRIMARY KEY, Fired varchar(40) DEFAULT '', "
                     "PsswdExpiryCount integer DEFAULT 0)"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMCustProf (CustID) values (1)"));
  // Each appends its own name to what the update writes.
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
    ASSERT_TRUE(dba.Ok(std::string("CREATE FUNCTION vorn.") + name +
                       "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.Fired := NEW.Fired || '" + name +
                       " '; RETURN NEW; END $$"));
  // Expected firing: Gamma has no ORDER and so order 1, then Beta 2, Alpha 3, Delta 10, giving
  // "Gamma Beta Alpha Delta ". Alpha is UPDATE OF a column, which the catalog lists as event C;
  // the others are U.
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER Alpha BEFORE UPDATE OF PsswdExpiryCount ORDER 3 ON vorn.QMCustProf "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.Alpha()"));
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER Beta BEFORE UPDATE ORDER 2 ON vorn.QMCustProf "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.Beta()"));
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER Gamma BEFORE UPDATE ON vorn.QMCustProf FOR EACH ROW EXECUTE FUNCTION vorn.Gamma()"));
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER Delta BEFORE UPDATE ORDER 10 ON vorn.QMCustProf "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.Delta()"));
  // The update sets PsswdExpiryCount so that Alpha's column condition is met, and resets Fired so
  // only this update's trigger names remain.
  ASSERT_TRUE(dba.Ok("UPDATE vorn.QMCustProf SET PsswdExpiryCount = 5, Fired = ''"));
  EXPECT_EQ(dba.Value("SELECT Fired FROM vorn.QMCustProf"), "Gamma Beta Alpha Delta ");
  EXPECT_EQ(dba.Value("SELECT string_agg(trigger_name || ':' || trigger_order || ':' || event, ' ' "
                      "ORDER BY trigger_order) FROM sys.systrigger"),
            "gamma:1:U beta:2:U alpha:3:C delta:10:U");
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.systrigger WHERE trigger_name = 'Alpha'"), "1");
  EXPECT_EQ(dba.Value("SELECT count(*) FROM dbo.sysobjects WHERE name = 'Delta' AND type = 'TR'"), "1");

  // A name a trigger of the table has is taken, whatever its order.
  EXPECT_EQ(dba.Exec("CREATE TRIGGER beta AFTER INSERT ORDER 4 ON vorn.QMCustProf "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.Beta()"),
            SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -110);
  EXPECT_EQ(dba.Exec("CREATE TRIGGER Epsilon AFTER INSERT ORDER 0 ON vorn.QMCustProf "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.Beta()"),
            SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -158);

  ASSERT_TRUE(dba.Ok("DROP TRIGGER vorn.QMCustProf.Alpha"));
  ASSERT_TRUE(dba.Ok("DROP TRIGGER Delta"));
  // With Alpha and Delta dropped, only Gamma (1) and Beta (2) fire.
  ASSERT_TRUE(dba.Ok("UPDATE vorn.QMCustProf SET Fired = ''"));
  EXPECT_EQ(dba.Value("SELECT Fired FROM vorn.QMCustProf"), "Gamma Beta ");
  // Made again under an order that now comes first.
  ASSERT_TRUE(dba.Ok("DROP TRIGGER Gamma"));
  // Gamma re-created at order 5 now fires after Beta's 2.
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER Gamma BEFORE UPDATE ORDER 5 ON vorn.QMCustProf "
                     "FOR EACH ROW EXECUTE FUNCTION vorn.Gamma()"));
  ASSERT_TRUE(dba.Ok("UPDATE vorn.QMCustProf SET Fired = ''"));
  EXPECT_EQ(dba.Value("SELECT Fired FROM vorn.QMCustProf"), "Beta Gamma ");
}

// A procedure's header takes the engine's types as a table's columns do;
// the call from a trigger body finds it with PostgreSQL's own types.
TEST_F(EngineForms, ProcedureAndFunctionHeadersTakeTheEnginesTypes) {
  ASSERT_TRUE(dba.Ok("CREATE PROCEDURE vorn.Flags(IN Code VARCHAR(30), IN Kind INTEGER, OUT Hit TINYINT, "
                     "OUT Stamp DATETIME, OUT Note LONG VARCHAR) LANGUAGE plpgsql AS $$ "
                     "BEGIN Hit := CASE WHEN Kind = 8 THEN 1 ELSE 0 END; Stamp := '2026-03-07 10:30'; "
                     "Note := Code || '!'; END $$"));
  ASSERT_TRUE(dba.Ok("CREATE FUNCTION vorn.Twice(IN n INTEGER) RETURNS TINYINT LANGUAGE sql AS 'SELECT (n * 2)::smallint'"));
  // The engine's types map as follows: VARCHAR(30) to character varying, TINYINT to smallint,
  // DATETIME to timestamp without time zone, LONG VARCHAR to text.
  EXPECT_EQ(dba.Value("SELECT pg_get_function_arguments('vorn.flags'::regproc)"),
            "IN code character varying, IN kind integer, OUT hit smallint, OUT stamp timestamp without time zone, "
            "OUT note text");
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Calls (Kind integer, Code varchar(30), Hit smallint, Note long varchar)"));
  // The trigger calls Flags without its owner and passes smallint, timestamp and text variables.
  // The call must resolve against the header's mapped types.
  ASSERT_TRUE(dba.Ok("CREATE FUNCTION vorn.CallFlags() RETURNS trigger LANGUAGE plpgsql AS $$ "
                     "DECLARE f smallint; s timestamp; n text; "
                     "BEGIN CALL Flags(NEW.Code, NEW.Kind, f, s, n); NEW.Hit := f; NEW.Note := n; RETURN NEW; END $$"));
  ASSERT_TRUE(dba.Ok("CREATE TRIGGER CallFlags BEFORE INSERT ON vorn.Calls FOR EACH ROW EXECUTE FUNCTION vorn.CallFlags()"));
  ASSERT_TRUE(dba.Ok("insert vorn.Calls (Kind, Code) values (8, 'x'), (4, 'y')"));
  // Kind 8 gives Hit 1 and Note 'x!', Kind 4 gives 0 and 'y!'. Ordered by Kind, that is "0:y!
  // 1:x!".
  EXPECT_EQ(dba.Value("SELECT string_agg(Hit || ':' || Note, ' ' ORDER BY Kind) FROM vorn.Calls"), "0:y! 1:x!");
  EXPECT_EQ(dba.Value("SELECT pg_typeof(vorn.Twice(4)) || ' ' || vorn.Twice(4)"), "smallint 8");
  // 'Flags' and 'twice' are both found whatever case they were created in.
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sysprocedure WHERE proc_name IN ('Flags', 'twice')"), "2");
}

TEST_F(EngineForms, TheDatabaseFileGrowsWithDbspaceAndCheckpoint) {
  long long before = FileSize();
  // ADD 100 grows the file by 100 pages of 4096 bytes. Adding to TRANSLOG leaves it unchanged, and
  // an unknown dbspace gives -138.
  ASSERT_TRUE(dba.Ok("ALTER DBSPACE SYSTEM ADD 100"));
  EXPECT_EQ(FileSize(), before + 100 * 4096);
  // The log is not the database file.
  ASSERT_TRUE(dba.Ok("ALTER DBSPACE TRANSLOG ADD 100"));
  EXPECT_EQ(FileSize(), before + 100 * 4096);
  EXPECT_EQ(dba.Exec("ALTER DBSPACE NOSUCH ADD 1"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -138);

  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Bulk (a integer, b varchar(200))"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.Bulk SELECT g, repeat('x', 200) FROM generate_series(1, 20000) g"));
  // After about 4 MB of rows and a CHECKPOINT, the file must cover the database's size and stay a
  // whole number of 4096-byte pages.
  ASSERT_TRUE(dba.Ok("CHECKPOINT"));
  long long databaseBytes = std::stoll(*dba.Value("select pg_database_size(current_database())"));
  EXPECT_GE(FileSize(), databaseBytes);
  EXPECT_EQ(FileSize() % 4096, 0);
}

TEST_F(EngineForms, LoadTableReadsTheMachinesFileWithTheUsersRights) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Bulk (ID integer PRIMARY KEY, Name varchar(20), Amount integer, Data binary(4))"));
  // Row 1 has a quoted name with a doubled quote (O'Brien) and bytes written as \x escapes, and
  // ends in \r\n. Row 2 has a bare name and two empty fields, and ends in \n.
  machine.WriteFile("D:\\Data\\In.txt", "1,'O''Brien',10,\\x0a\\xff\r\n2,two,,\n");
  // The C++ "\\\\" is a doubled backslash in the SQL literal. The path is given in lower case yet
  // finds the file written as D:\Data\In.txt. '\x2c' is the delimiter written as an escape.
  const std::string load = "LOAD TABLE vorn.Bulk FROM 'd:\\\\data\\\\in.txt' FORMAT 'ascii' "
                           "DELIMITED BY '\\x2c' WITH CHECKPOINT ON";
  // -1 is overwritten by SQLRowCount, so a row count the driver never sets would show.
  SQLLEN rows = -1;
  ASSERT_EQ(dba.Exec(load, &rows), SQL_SUCCESS) << dba.Last().message;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(dba.Value("SELECT Name || '/' || coalesce(Amount, -1) FROM vorn.Bulk WHERE ID = 1"), "O'Brien/10");
  EXPECT_EQ(dba.Value("SELECT coalesce(Amount, -1) FROM vorn.Bulk WHERE name = 'TWO'"), "-1")
      << "an empty field is NULL; the loaded text compares as the engine's does";
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.Bulk WHERE Data = '\\x0A\\xFF'"), "1")
      << "bytes by escapes, found by the other binary literal";
  long long databaseBytes = std::stoll(*dba.Value("select pg_database_size(current_database())"));
  EXPECT_GE(FileSize(), databaseBytes) << "WITH CHECKPOINT ON: the file follows the database";

  // Nothing of a file with a bad row is loaded; the engine says why.
  machine.WriteFile("D:\\Data\\Bad.txt", "3,three,3,\nfour,4,4,\n");
  // The second row's first field 'four' is not an integer, giving -157, and the count stays 2
  // because no row of the file is kept.
  EXPECT_EQ(dba.Exec("LOAD TABLE vorn.Bulk FROM 'D:\\\\Data\\\\Bad.txt'"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -157) << dba.Last().message;
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.Bulk"), "2");
  // Reloading In.txt repeats keys 1 and 2, giving -193.
  EXPECT_EQ(dba.Exec("LOAD TABLE vorn.Bulk FROM 'D:\\\\Data\\\\In.txt'"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -193) << "the keys are there already";

  // A file that is not there, or not in the machine.
  for (const char* file : {"D:\\\\Data\\\\Missing.txt", "D:\\\\..\\\\..\\\\etc\\\\passwd"}) {
    EXPECT_EQ(dba.Exec(std::string("LOAD TABLE vorn.Bulk FROM '") + file + "'"), SQL_ERROR) << file;
    EXPECT_EQ(dba.Last().native, -602) << file;
  }

  // As the engine does, the load commits the connection's work first: a key
  // the connection holds uncommitted is taken, not waited for.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dba.Dbc(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.Bulk (ID, Name) VALUES (5, 'mine')"));
  machine.WriteFile("D:\\Data\\Five.txt", "5,five,,\n");
  EXPECT_EQ(dba.Exec("LOAD TABLE vorn.Bulk FROM 'D:\\\\Data\\\\Five.txt'"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -193);
  EXPECT_EQ(db.Value("SELECT Name FROM vorn.Bulk WHERE ID = 5"), "mine") << "committed before the load";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dba.Dbc(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)));

  // The load acts as the connection's user: one without the right to insert is refused.
  ASSERT_TRUE(dba.Ok("GRANT CONNECT TO reader IDENTIFIED BY 'Reader-1'"));
  ASSERT_TRUE(dba.Ok("GRANT SELECT ON vorn.Bulk TO reader"));
  // reader has SELECT only, so its load fails with -121 and the count stays 3 (IDs 1, 2, 5).
  auto reader = Login("reader", "Reader-1");
  machine.WriteFile("D:\\Data\\More.txt", "6,six,6,\n");
  EXPECT_EQ(reader->Exec("LOAD TABLE vorn.Bulk FROM 'D:\\\\Data\\\\More.txt'"), SQL_ERROR);
  EXPECT_EQ(reader->Last().native, -121);
  EXPECT_EQ(dba.Value("SELECT count(*) FROM vorn.Bulk"), "3");
}

TEST_F(EngineForms, AutoincrementFollowsExplicitKeysAndIdentityNamesTheLastValue) {
  // @@identity is 0 before this connection has inserted anything.
  EXPECT_EQ(dba.Value("SELECT @@identity"), "0") << "nothing inserted yet";
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMHost (HostID integer NOT NULL DEFAULT AUTOINCREMENT, "
                     "Name varchar(20), PRIMARY KEY (HostID))"));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMPlain (n integer)"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMHost (Name) values ('first')"));
  EXPECT_EQ(dba.Value("SELECT @@identity"), "1");
  // Explicit keys, as a copy of legacy rows gives them: the next key follows the largest.
  ASSERT_TRUE(dba.Ok("insert vorn.QMHost values (40, 'copied')"));
  // An explicit key sets @@identity and, as the largest so far, the next automatic key: 40 then
  // 41. The lower key 7 changes neither.
  EXPECT_EQ(dba.Value("SELECT @@IDENTITY"), "40");
  ASSERT_TRUE(dba.Ok("insert vorn.QMHost values (7, 'lower')"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMHost (Name) values ('next')"));
  EXPECT_EQ(dba.Value("SELECT HostID FROM vorn.QMHost WHERE Name = 'next'"), "41");
  EXPECT_EQ(dba.Value("SELECT @@identity"), "41");
  // A table without one leaves the value as it was, and the driver stays up.
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.QMPlain VALUES (1)"));
  // An insert into a table without an autoincrement column leaves @@identity at 41. An unknown @@
  // variable fails with -143 and the connection keeps working.
  EXPECT_EQ(dba.Value("SELECT @@identity"), "41");
  EXPECT_EQ(dba.Exec("SELECT @@nosuchvariable"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -143);
  // Another connection has its own.
  auto other = Login("dba", svtest::TestEngine::kDbaPassword);
  // @@identity belongs to the connection, so a second login of the same user reads 0.
  EXPECT_EQ(other->Value("SELECT @@identity"), "0");
  // A column added later, a key updated beyond the last, and the catalog's view of it.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMPlain ADD Seq integer DEFAULT AUTOINCREMENT"));
  // Updating a key to 90 moves the next automatic value past it, to 91.
  ASSERT_TRUE(dba.Ok("UPDATE vorn.QMHost SET HostID = 90 WHERE Name = 'lower'"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMHost (Name) values ('after update')"));
  EXPECT_EQ(dba.Value("SELECT HostID FROM vorn.QMHost WHERE Name = 'after update'"), "91");
  EXPECT_EQ(dba.Value("SELECT default_value FROM sys.syscolumns WHERE tname = 'QMHost' AND cname = 'HostID'"),
            "autoincrement");
  // The catalog lists no triggers although the table has an autoincrement column.
  EXPECT_EQ(dba.Value("SELECT count(*) FROM sys.systrigger"), "0") << "the engine's own triggers are not listed";
}

TEST_F(EngineForms, CharacterDataComparesWithoutRegardToCaseAndKeepsItsLength) {
  ASSERT_TRUE(dba.Ok("CREATE DATATYPE tWDN varchar(8)"));
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMKeys (KeyID integer NOT NULL, Type varchar(10) NOT NULL, "
                     "Code char(4), Notes long varchar, DN tWDN, PRIMARY KEY (KeyID))"));
  ASSERT_TRUE(dba.Ok("CREATE UNIQUE INDEX XAK1QMKeys ON vorn.QMKeys (Type ASC, Code ASC)"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMKeys values (1, 'Key', 'ab', 'First Note', '1234'), "
                     "(2, 'lock', 'AC', 'second note', '99'), (3, 'Ärger', 'été', NULL, NULL), "
                     "(4, 'BOLT', 'x', 'third', NULL)"));
  // Trace of a few cases: 'Type > 'k'' counts Key, lock and Ärger but not BOLT, giving 3. 'Type =
  // 'Key '' counts 0 because a trailing blank counts. 'Notes LIKE '%NOTE'' matches both notes,
  // giving 2.
  struct Case {
    const char* where;
    const char* count;
  } cases[] = {
      {"Type = 'key'", "1"},           {"Type = 'KEY' AND Code = 'AB'", "1"}, {"Type <> 'KEY'", "3"},
      {"Type LIKE 'k%'", "1"},         {"Notes LIKE '%NOTE'", "2"},           {"Code LIKE '_C'", "1"},
      {"Type = 'ärger'", "1"},         {"Code = 'ÉTÉ'", "1"},                 {"Type IN ('LOCK', 'bolt')", "2"},
      {"DN = '1234'", "1"},            {"Type > 'k'", "3"},                   {"Type = CAST('KEY' AS varchar(10))", "1"},
      {"Type = 'KE'", "0"},            {"Type = 'Key '", "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dba.Value(std::string("SELECT count(*) FROM vorn.QMKeys WHERE ") + c.where), c.count) << c.where;
  // The sort sets case aside, so BOLT, Key, lock come in alphabetical order, with Ärger after all
  // ASCII letters.
  EXPECT_EQ(dba.Value("SELECT string_agg(Type, ',' ORDER BY Type) FROM vorn.QMKeys"), "BOLT,Key,lock,Ärger")
      << "case aside; letters beyond ASCII after them";
  // upper() returns text, which compares with case. Of the 8 values only BOLT and upper('BOLT')
  // are equal, so 7 remain.
  EXPECT_EQ(dba.Value("SELECT count(DISTINCT Type) FROM (SELECT Type FROM vorn.QMKeys UNION ALL "
                      "SELECT upper(Type) FROM vorn.QMKeys) t"),
            "7") << "a function's result is text, where case counts";
  EXPECT_EQ(dba.Value("SELECT count(*) FROM (SELECT lower(Code) FROM vorn.QMKeys GROUP BY Code) g"), "4");

  // A parameter, bound as text, compares as the column does.
  {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dba.Dbc(), &stmt);
    std::u16string sql = u"SELECT count(*) FROM vorn.QMKeys WHERE Type = ?";
    char key[] = "KEY";
    SQLLEN keyLength = SQL_NTS;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()), SQL_NTS)));
    // The parameter is bound as SQL_VARCHAR with the value "KEY". It must match 'Key' as a literal
    // would.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, key,
                                               sizeof key, &keyLength)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQLINTEGER count = -1;
    SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    EXPECT_EQ(count, 1);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }

  // Unique indexes and keys do not tell case apart either.
  EXPECT_EQ(dba.Exec("insert vorn.QMKeys values (5, 'KEY', 'AB', NULL, NULL)"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -193);
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.QMNames (Name varchar(20) PRIMARY KEY)"));
  ASSERT_TRUE(dba.Ok("insert vorn.QMNames values ('Operator')"));
  EXPECT_EQ(dba.Exec("insert vorn.QMNames values ('OPERATOR')"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -193);

  // The lengths hold, through a user's type too, as a right truncation.
  for (const char* tooLong : {"insert vorn.QMKeys values (6, 'elevenchars', 'a', NULL, NULL)",
                              "insert vorn.QMKeys values (7, 'ok', 'abcde', NULL, NULL)",
                              "insert vorn.QMKeys values (8, 'ok', 'a', NULL, '123456789')",
                              "UPDATE vorn.QMKeys SET Code = 'abcde' WHERE KeyID = 1"}) {
    EXPECT_EQ(dba.Exec(tooLong), SQL_ERROR) << tooLong;
    EXPECT_EQ(dba.Last().native, -638) << tooLong << ": " << dba.Last().message;
  }
  // Values exactly at the limits (10, 4 and 8 characters) go in. LONG VARCHAR takes 40000
  // characters.
  ASSERT_TRUE(dba.Ok("insert vorn.QMKeys values (9, 'tenchars!!', 'abcd', repeat('x', 40000), '12345678')"));

  // MODIFY widens and keeps the rules; the catalog names the engine's types.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMKeys MODIFY Type varchar(20)"));
  // After widening to 20, a 15-character type fits and is still found by its upper-case form.
  ASSERT_TRUE(dba.Ok("insert vorn.QMKeys values (10, 'fifteen chars!!', 'a', NULL, NULL)"));
  EXPECT_EQ(dba.Value("SELECT KeyID FROM vorn.QMKeys WHERE Type = 'FIFTEEN CHARS!!'"), "10");
  // The catalog lists char(4) as varchar(4), long varchar with length 32767, and the user type
  // under its own name with its length 8.
  EXPECT_EQ(dba.Value("SELECT string_agg(cname || ' ' || coltype || ' ' || length, ', ' ORDER BY colno) "
                      "FROM sys.syscolumns WHERE tname = 'QMKeys'"),
            "keyid integer 4, type varchar(20) 20, code varchar(4) 4, notes long varchar 32767, dn twdn 8");
  // A varchar of 40000 is refused with -131.
  EXPECT_EQ(dba.Exec("CREATE TABLE vorn.QMHuge (Name varchar(40000))"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -131);
}

TEST_F(EngineForms, AStatementTheEngineLacksFailsAsTheEngineSaysIt) {
  // Not a form of the table: PostgreSQL gets it as written and refuses it.
  EXPECT_EQ(dba.Exec("SELECT TOP 1 name FROM dbo.sysobjects"), SQL_ERROR);
  EXPECT_EQ(dba.Last().native, -131);
}

}  // namespace
