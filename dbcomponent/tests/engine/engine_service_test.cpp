// The maintenance exports on the demo server with its real engine service
// (dbsrv7 started by the service manager, its own cluster): stop and start,
// the live log held while the engine serves its database, the copy and the
// validation, as the wizard runs them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "admin_session.h"
#include "engine_home.h"
#include "engine_tools.h"
#include "schemora.h"
#include "test_machine.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/services.h"

namespace {

constexpr const char16_t* kService = u"ASANYs_SVDEMO01_SQLANY";
constexpr const char* kLiveFile = "D:\\Orvane\\database\\vorndat1.db";
constexpr const char* kLiveLog = "D:\\Orvane\\database\\vornlog1.log";

class EngineService : public ::testing::Test {
 protected:
  EngineService() {
    ::setenv("COMPUTERNAME", "SVDEMO01", 1);
    // The fresh cluster's DBA still has the factory password.
    EXPECT_EQ(win::SetSecret("DatabaseLogin10Password", u"kvt"), 0u);
  }
  ~EngineService() override {
    if (svtest::TestMachine::ServiceState(kService) != win::SERVICE_STOPPED) StopDatabaseServices();
    ::unsetenv("COMPUTERNAME");
  }

  win::DWORD StartType() const {
    win::HKEY key = nullptr;
    win::DWORD value = 0, size = sizeof value, type = 0;
    if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\ASANYs_SVDEMO01_SQLANY", 0,
                           win::KEY_READ, &key) == 0) {
      win::RegQueryValueExW(key, u"Start", nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size);
      win::RegCloseKey(key);
    }
    return value;
  }

  // Databases of the machine's cluster whose name starts so.
  int Databases(const std::string& prefix) const {
    std::string error;
    auto session = sqlany::AdminSession::Connect(sqlany::HomeOfMachine(machine.Root()).SocketDir(), "postgres", &error);
    EXPECT_TRUE(session) << error;
    std::vector<sqlany::Row> rows;
    if (!session ||
        !session->Query("SELECT count(*) FROM pg_database WHERE starts_with(datname, $1)", {prefix}, &rows, &error))
      return -1;
    return std::atoi(rows[0][0].value_or("-1").c_str());
  }

  svtest::TestMachine machine{"demo"};
};

TEST_F(EngineService, StopAndStartTheRealServiceAroundTheDataValidityCheck) {
  ASSERT_EQ(StartDatabaseServices(), 0);
  EXPECT_EQ(svtest::TestMachine::ServiceState(kService), win::SERVICE_RUNNING);
  EXPECT_EQ(StartType(), win::SERVICE_AUTO_START);

  // The product database, made as the install makes it; the engine serves it
  // from its next start.
  schemora::EngineCommandValues install;
  install.dbPath = u"D:\\Orvane\\database";
  install.dbFile = u"vorndat1.db";
  install.pageSize = 4096;
  ASSERT_EQ(schemora::RunEngineCommand(schemora::EngineCommand::Dbinit, install, "test"), 1);
  ASSERT_TRUE(machine.Exists(kLiveFile));
  ASSERT_EQ(StopDatabaseServices(), 0);
  EXPECT_EQ(svtest::TestMachine::ServiceState(kService), win::SERVICE_STOPPED);
  EXPECT_EQ(StartType(), win::SERVICE_DISABLED);
  ASSERT_EQ(StartDatabaseServices(), 0);

  // The ladder's deletion of the live log is refused while the engine serves
  // it, and that is the working state, not a failure.
  EXPECT_EQ(DeleteDBLogFile(), 0);
  EXPECT_TRUE(machine.Exists(kLiveLog));

  EXPECT_EQ(ValidateDatabase(1), 0);
  ASSERT_EQ(BackupDatabaseFileA(), 0);
  EXPECT_EQ(Databases("vorndat1_bk_"), 1);
  EXPECT_EQ(DeleteDSNandBackupFiles(), 0);
  EXPECT_EQ(Databases("vorndat1_bk_"), 0) << "no copy is left in the cluster";
  EXPECT_EQ(Databases("vorndat1"), 1) << "the live database stays";

  ASSERT_EQ(StopDatabaseServices(), 0);
  EXPECT_EQ(DeleteDBLogFile(), 0) << "a stopped engine holds nothing open";
  EXPECT_FALSE(machine.Exists(kLiveLog));
  EXPECT_TRUE(machine.Exists(kLiveFile));
}

}  // namespace
