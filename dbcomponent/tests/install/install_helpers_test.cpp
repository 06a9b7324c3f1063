// The install's helpers and its failure messages, in this process: the
// logins stored as tabulor reads them, a login switched only when it must,
// the users, groups and grants of the login table, and the message of each
// failure the stage machine raises.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "install_helpers.h"
#include "schemora.h"
#include "sql_helpers.h"
#include "tabulor.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/text.h"

namespace {

void SetValue(const char16_t* name, win::DWORD type, const void* data, win::DWORD size) {
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, schemora::kInstallKeyPath, 0, nullptr, 0, win::KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
            0);
  EXPECT_EQ(win::RegSetValueExW(key, name, 0, type, static_cast<const win::BYTE*>(data), size), 0);
  win::RegCloseKey(key);
}
void SetStage(std::uint32_t stage) { SetValue(u"DBInstallStage", win::REG_DWORD, &stage, sizeof stage); }
std::uint32_t Stage() {
  std::uint32_t stage = 99;
  schemora::ReadInstallStage(stage);
  return stage;
}

// The demo machine with a product database of the engine as its live one,
// reached through "sysops" (no dbinit, no kit: nothing gets far).
struct LiveMachine {
  LiveMachine() {
    svtest::TestEngine::Get().Attach(machine);
    live = svtest::TestEngine::Get().CreateDatabase("D:\\Orvane\\database\\vorndat1.db");
    svtest::AddDataSource("sysops", {{"EngineName", svtest::TestEngine::kEngineName},
                                     {"DatabaseFile", "D:\\Orvane\\database\\vorndat1.db"}});
  }
  svtest::TestMachine machine{"demo"};
  std::string live;
};

TEST(InstallHelpers, StoredLoginsReadBackThroughTabulorAndHoldTheirTextsLength) {
  svtest::TestMachine machine("demo");
  ASSERT_EQ(schemora::StoreLoginCredentials(u"probe", u"abcde", u"pa'ss;word"), 0);
  win::HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Database\\probe", 0, win::KEY_READ, &key), 0);
  win::BYTE data[300];
  win::DWORD size = sizeof data, type = 0;
  EXPECT_EQ(win::RegQueryValueExW(key, u"Value1", nullptr, &type, data, &size), 0);
  win::RegCloseKey(key);
  EXPECT_EQ(type, win::REG_BINARY);
  EXPECT_EQ(size, 10u);
  char16_t user[kStoredLoginChars] = {}, password[kStoredLoginChars] = {};
  ASSERT_EQ(VXdb_GetLogin(u"probe", user, password), 0);
  EXPECT_EQ(std::u16string(user), u"abcde");
  EXPECT_EQ(std::u16string(password), u"pa'ss;word");
}

TEST(InstallHelpers, LoginsUsersGroupsAndGrantsOfTheLoginTable) {
  LiveMachine m;
  svtest::TestEngine& engine = svtest::TestEngine::Get();
  ASSERT_EQ(schemora::LoginDatabaseAs(kEngineFactoryAdminLogin), 0);
  classlib::OdbcConnection* first = schemora::InstallConnection().connection.get();
  EXPECT_EQ(schemora::LoginDatabaseAs(kEngineFactoryAdminLogin), 0);
  EXPECT_EQ(schemora::InstallConnection().connection.get(), first);  // untouched
  EXPECT_TRUE(first->IsOpen());

  // Passwords reach the statements quoted: one with a quote, a semicolon and
  // a brace logs in afterwards; one that no quoting carries sends nothing.
  ASSERT_EQ(win::SetSecret("DatabaseLogin2Password", u"o'p;er}"), 0u);
  ASSERT_EQ(win::SetSecret("DatabaseLogin5Password", u"bad\"one"), 0u);
  EXPECT_EQ(schemora::SetupDatabaseUser(kSupportLogin), -1);
  EXPECT_EQ(engine.Value(m.live, "SELECT count(*) FROM sys.sysuserperm WHERE user_name = 'zephdesign'"), "0");
  ASSERT_EQ(win::SetSecret("DatabaseLogin5Password", u"_hiv63"), 0u);

  // A login made twice is dropped and made again, with its authorities.
  for (int pass = 0; pass < 2; ++pass)
    for (int row = 0; row < 10; ++row) ASSERT_EQ(schemora::SetupDatabaseUser(row), 0) << row;
  EXPECT_EQ(engine.Value(m.live, "SELECT string_agg(authority, ',' ORDER BY authority) FROM svcompat.sa_authority "
                                 "WHERE user_name = 'vxss'"),
            "DBA,RESOURCE");
  for (int row = 0; row < 10; ++row) ASSERT_EQ(schemora::SetupUserGroup(row), 0) << row;
  EXPECT_EQ(engine.Value(m.live, "SELECT count(*) FROM sys.sysgroups WHERE group_name = 'vorn'"), "9");
  EXPECT_EQ(schemora::LoginDatabaseAs(kOperatorLogin), 0);

  // The schema owner's three tables: row 2 reads each, row 0 gets nothing.
  ASSERT_EQ(schemora::LoginDatabaseAs(kSchemaOwnerLogin), 0);
  schemora::CreatedTableList().clear();
  for (const char16_t* table : {u"T1", u"T2", u"T3"}) {
    ASSERT_EQ(schemora::ExecSql(u"CREATE TABLE " + std::u16string(table) + u" (x integer)"), 0);
    schemora::CreatedTableList().push_back(table);
  }
  ASSERT_EQ(schemora::LoginDatabaseAs(kInstallerLogin), 0);
  EXPECT_EQ(schemora::GrantTableAccess(kSchemaOwnerLogin), 0);
  EXPECT_EQ(schemora::GrantTableAccess(kOperatorLogin), 0);
  EXPECT_EQ(engine.Value(m.live, "SELECT count(*) FROM information_schema.role_table_grants WHERE grantee = "
                                 "'operator' AND privilege_type = 'SELECT' AND table_name IN ('t1', 't2', 't3')"),
            "3");
  EXPECT_EQ(engine.Value(m.live, "SELECT count(*) FROM information_schema.role_table_grants WHERE grantee = 'vorn' "
                                 "AND grantor <> 'vorn'"),
            "0");
  schemora::CreatedTableList().push_back(u"T1; DROP TABLE T2");
  EXPECT_EQ(schemora::GrantTableAccess(kOperatorLogin), -1);  // no plain name: nothing sent
  schemora::CreatedTableList().clear();
  schemora::InstallConnection().connection.reset();
  schemora::InstallConnection().loginRow = schemora::kNoLoginRow;
}

// What each failure leaves: the caller's message, and the stage to resume.
TEST(InstallHelpers, EachFailureGivesItsMessageAndKeepsItsStage) {
  struct Case {
    const char* what;
    std::uint32_t stage;
    std::u16string dbPath;   // "" keeps the demo's
    bool pageSizeZero;
    bool noFileName;
    std::string message;     // the start of the message
    std::uint32_t after;     // the stage stored afterwards
  };
  const Case cases[] = {
      {"a stage without action", 13, u"", false, false, "Invalid stage at ", 13},
      {"a stage above 20 is no stage: the file is made first", 25, u"", false, false,
       "Fail to create database file D:\\Orvane\\database\\vorndat1.db, rc=8", 1},
      {"a page size of 0", 2, u"", true, false, "Fail to expand while Expanding database file, rc=ffffffff. (See", 2},
      {"a login the database does not know", 5, u"", false, false,
       "Fail to connect to the database while Creating database schema, user=zeph, rc=", 5},
      {"the configuration unreadable", 3, u"", false, true,
       "Fail to read database configuration from registry key Software\\Orvane\\Database, rc=7598", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveMachine m;
    std::filesystem::remove(m.machine.HostPath("D:\\SQLANY\\win32\\dbinit.exe"));  // cannot be started
    SetStage(c.stage);
    if (c.pageSizeZero) SetValue(u"DBPageSize", win::REG_DWORD, "\0\0\0\0", 4);
    if (c.noFileName) {
      win::HKEY key = nullptr;
      win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, schemora::kInstallKeyPath, 0, win::KEY_ALL_ACCESS, &key);
      win::RegDeleteValueW(key, u"DBFileName");
      win::RegCloseKey(key);
    }
    char message[400] = {};
    EXPECT_EQ(ComponentInstall(message, 0), 2);
    EXPECT_EQ(std::string(message).substr(0, c.message.size()), c.message) << message;
    EXPECT_EQ(Stage(), c.after);
    EXPECT_FALSE(schemora::InstallConnection().connection);
  }
}

}  // namespace
