// The catalog views answer the probes the system sends, with names in any
// case, and the size estimate's queries.
#include <gtest/gtest.h>

#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"

namespace {

using sqlany_test::OdbcSession;

// Every test connects and builds the same small schema with the engine's own statements: a user
// data type, tables with a foreign key, a unique index, a view, a function, a trigger, and two
// users, one of them a member of the group vorn.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(dba.Connect(db.ConnectString()))) << dba.Last().message;
    // A small product schema, made with the engine's own forms.
    for (const char* sql : {
             "CREATE DATATYPE tBoolean integer DEFAULT 0",
             "CREATE TABLE vorn.QMCOS (COSId integer PRIMARY KEY, LotusNotesAgent tBoolean, Name char(20))",
             "CREATE TABLE vorn.QMMBoxUser (MailboxID integer PRIMARY KEY, ExternalLinkStatus integer)",
             "CREATE TABLE vorn.QMMsgRule (MailboxID integer, RuleID integer, "
             "FOREIGN KEY (MailboxID) REFERENCES vorn.QMMBoxUser (MailboxID))",
             "CREATE TABLE vorn.QMDirSyncServer (ServerID integer, DescriptiveName varchar(120))",
             "CREATE UNIQUE INDEX XAK1QMDirSyncServer ON vorn.QMDirSyncServer (DescriptiveName ASC)",
             "CREATE VIEW vorn.QMUsers AS SELECT MailboxID FROM vorn.QMMBoxUser",
             "CREATE FUNCTION vorn.UpdateUserAddressFields() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
             "CREATE FUNCTION vorn.entrymap() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$",
             "CREATE TRIGGER DeleteEntryMap AFTER UPDATE ON vorn.QMMBoxUser FOR EACH ROW EXECUTE FUNCTION vorn.entrymap()",
             "GRANT CONNECT TO vorn IDENTIFIED BY pw",
             "GRANT GROUP TO vorn",
             "GRANT CONNECT TO operator IDENTIFIED BY pw",
             "GRANT MEMBERSHIP IN GROUP vorn TO operator",
         })
      ASSERT_TRUE(dba.Ok(sql));
  }
  // True when the probe returns at least one row; what the rows hold is not looked at.
  bool Finds(const std::string& probe) {
    auto rows = dba.Rows(probe);
    return !rows.empty();
  }

  svtest::TestMachine machine;
  svtest::TestDatabase db{machine};
  OdbcSession dba;
};

// The probes reach the views with a dbo., a sys. or no qualifier, and write names in upper, lower
// or mixed case against the case the schema was created in.
TEST_F(Catalog, TheProbesFindWhatExistsInAnyCase) {
  const char* present[] = {
      "select 1 FROM dbo.syscolumns where id in (select id from dbo.sysobjects where name='QMCOS') and name='LotusNotesAgent'",
      "select 1 FROM dbo.syscolumns where id in (select id from sysobjects where name='qmcos') and name='LOTUSNOTESAGENT'",
      "select 1 from sys.syscolumns where tname='QMMBoxUser' and cname='ExternalLinkStatus'",
      "SELECT name FROM dbo.sysobjects WHERE name='QMMsgRule'",
      "SELECT 1 FROM SYS.SYSTABLE WHERE table_name = 'QMDIRSYNCSERVER'",
      "SELECT trigger_name FROM sys.systrigger where trigger_name='DeleteEntryMap'",
      "select 1 from systrigger where trigger_name='deleteentrymap'",
      "SELECT proc_name FROM sysprocedure WHERE proc_name='UpdateUserAddressFields'",
      "select 1 from sysindex where index_name='XAK1QMDirSyncServer'",
      "select 1 from sys.sysindex i join sys.systable t on t.table_id = i.table_id "
      "where i.index_name='xak1qmdirsyncserver' and t.table_name='QMDirSyncServer'",
      "SELECT 1 FROM sys.systable WHERE table_name = 'QMCodes' OR (table_name = 'QMCOS' AND primary_root <> 0)",
      "SELECT 1 FROM sys.sysviews WHERE viewname = 'QMUSERS'",
      "SELECT 1 FROM dbo.systypes WHERE name = 'TBoolean'",
      "SELECT 1 FROM sys.sysuserperm WHERE user_name = 'VORN'",
      "SELECT 1 FROM sys.sysgroups WHERE group_name='vorn' AND member_name='Operator'",
  };
  for (const char* probe : present) EXPECT_TRUE(Finds(probe)) << probe;

  // Several absent probes name things that do exist, only not in this combination.
  // ExternalLinkStatus belongs to QMMBoxUser, not QMCOS. QMDirSyncServer has no primary key, so
  // its primary_root is 0. vorn is not a member of its own group.
  const char* absent[] = {
      "select 1 FROM dbo.syscolumns where id in (select id from dbo.sysobjects where name='QMCOS') and name='RememberPswd'",
      "select 1 from sys.syscolumns where tname='QMCOS' and cname='ExternalLinkStatus'",
      "SELECT 1 FROM SYS.SYSTABLE WHERE table_name = 'VXEventLog'",
      "SELECT 1 FROM sys.systable WHERE table_name = 'QMDirSyncServer' AND primary_root <> 0",
      "SELECT trigger_name FROM sys.systrigger where trigger_name='SetAddressForMbxInsert'",
      // A trigger function is no procedure of the catalog.
      "SELECT proc_name FROM sysprocedure WHERE proc_name='entrymap'",
      "select 1 from sysindex where index_name='XAK1QMDirSyncJob'",
      "SELECT 1 FROM sys.sysuserperm WHERE user_name = 'nobody'",
      "SELECT 1 FROM sys.sysgroups WHERE group_name='vorn' AND member_name='vorn'",
  };
  for (const char* probe : absent) EXPECT_FALSE(Finds(probe)) << probe;
}

TEST_F(Catalog, ForeignKeysShowTheirRoleAndColumns) {
  // This second key gives QMMsgRule two foreign keys to QMMBoxUser. The first role is named after
  // the primary table and the second gets a 001 suffix, so ordering by role puts the MailboxID key
  // first.
  ASSERT_TRUE(dba.Ok("ALTER TABLE vorn.QMMsgRule ADD FOREIGN KEY (RuleID) REFERENCES vorn.QMMBoxUser (MailboxID)"));
  auto rows = dba.Rows("SELECT foreign_tname, role, columns FROM sys.sysforeignkeys "
                       "where primary_tname='QMMBoxUser' order by role");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0][0], "qmmsgrule");
  EXPECT_EQ(*rows[0][1], "qmmboxuser");
  EXPECT_EQ(*rows[0][2], "mailboxid IS mailboxid");
  EXPECT_EQ(*rows[1][1], "qmmboxuser001");
  EXPECT_EQ(*rows[1][2], "ruleid IS mailboxid");
  // The role is matched as QMMBoxUser against the stored qmmboxuser, so role comparisons also
  // ignore case.
  EXPECT_TRUE(Finds("SELECT 1 FROM sys.sysforeignkeys WHERE primary_tname='QMMBoxUser' "
                    "AND foreign_tname='QMMsgRule' AND role='QMMBoxUser'"));
}

TEST_F(Catalog, RowCountsAndWidthsGiveTheSizeEstimate) {
  ASSERT_TRUE(dba.Ok("CREATE TABLE vorn.Sized (a integer, b char(20))"));
  ASSERT_TRUE(dba.Ok("INSERT INTO vorn.Sized SELECT g, 'x' FROM generate_series(1, 10) g"));
  // Only vorn.Sized has rows, because the fixture inserts none, so exactly one table has a
  // non-zero count.
  EXPECT_EQ(dba.Value("select count (table_id) from systable where count <> 0"), "1");
  auto rows = dba.Rows("select table_id, count from systable where count <> 0");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][1], "10");
  // The width sum is 24: 4 for the integer column plus 20 for char(20). table_id is spliced into
  // the query as text.
  EXPECT_EQ(dba.Value("select sum(width) from syscolumn where table_id = " + *rows[0][0]), "24");
}

}  // namespace
