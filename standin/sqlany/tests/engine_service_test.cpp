// The demo server's engine runs as its service: started and stopped through
// kitwright's service exports, reaching the product database through "vorn"
// and "sysops" while it runs and refusing connections once it has stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "admin_session.h"
#include "database_file.h"
#include "engine_home.h"
#include "kitwright/services.h"
#include "odbc_session.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/clock.h"
#include "win/services.h"

namespace {

using sqlany_test::OdbcSession;

constexpr const char16_t* kService = u"ASANYs_SVDEMO01_SQLANY";

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

win::DWORD ServiceState() { return svtest::TestMachine::ServiceState(kService); }

// Stops the engine whatever the test's outcome, so no server outlives it.
struct StopAtEnd {
  ~StopAtEnd() {
    if (ServiceState() != win::SERVICE_STOPPED) QMSI_ServiceShutdown(kService, 0, 60, win::TRUE);
  }
};

class EngineService : public ::testing::Test {
 protected:
  void SetUp() override {
    svtest::UseOdbcOf(machine);
    // A database file whose database does not exist yet: the engine makes
    // an empty one at its start.
    const std::string file = machine.HostPath("D:\\Orvane\\database\\vorndat1.db");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::string error;
    ASSERT_TRUE(sqlany::WriteDatabaseFile(
        file, {"vorndat1", 4096, "D:\\Orvane\\database\\vornlog1.log"}, &error)) << error;
    // The service polls run on short real sleeps.
    win::SetSleepForTest([](win::DWORD ms) { ::usleep(std::min<win::DWORD>(ms, 50) * 1000); });
  }
  svtest::TestMachine machine{"demo"};
};

// What a killed engine left in state.ini is no engine's, and nothing reads
// it as one; a state of a program that runs is read.
TEST(EngineState, AStateLeftByAProgramThatRunsNoMoreIsNone) {
  svtest::TestMachine machine;
  const std::string stateFile = sqlany::HomeOfMachine(machine.Root()).StateFile();
  std::filesystem::create_directories(sqlany::HomeOfMachine(machine.Root()).root);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  for (const auto& [pid, read] : {std::pair<long, bool>{gone, false}, {::getpid(), true}}) {
    ASSERT_TRUE(sqlany::WriteEngineState(stateFile, {"running", "SVDEMO01_SQLANY", "/nowhere", "vorndat1", pid}));
    sqlany::EngineState state;
    EXPECT_EQ(sqlany::ReadEngineState(stateFile, &state), read) << "pid " << pid;
  }
}

TEST_F(EngineService, StartsServesStopsAndKeepsItsData) {
  StopAtEnd stop;
  ASSERT_EQ(QMSI_StartService(kService), 0);
  EXPECT_EQ(ServiceState(), win::SERVICE_RUNNING);
  {
    OdbcSession vorn;
    ASSERT_TRUE(SQL_SUCCEEDED(vorn.ConnectDsn("vorn", "dba", "kvt"))) << vorn.Last().message;
    EXPECT_EQ(vorn.Value("SELECT current_database()"), "vorndat1");
    EXPECT_EQ(vorn.Info(SQL_SERVER_NAME), "SVDEMO01_SQLANY");
    EXPECT_TRUE(vorn.Ok("CREATE TABLE vorn.Kept (a integer)"));
    OdbcSession sysops;
    ASSERT_TRUE(SQL_SUCCEEDED(sysops.ConnectDsn("sysops", "dba", "kvt"))) << sysops.Last().message;
    EXPECT_EQ(sysops.Value("SELECT count(*) FROM sys.systable WHERE table_name = 'KEPT'"), "1");
  }
  // The database file is as large as the database.
  struct stat st{};
  ASSERT_EQ(::stat(machine.HostPath("D:\\Orvane\\database\\vorndat1.db").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1024 * 1024);

  ASSERT_EQ(QMSI_ServiceShutdown(kService, 1, 60, win::FALSE), 0);
  EXPECT_EQ(ServiceState(), win::SERVICE_STOPPED);
  EXPECT_FALSE(Exists(machine.Root() + "/engine/state.ini"));
  EXPECT_FALSE(Exists(machine.Root() + "/engine/cluster/postmaster.pid"));
  {
    OdbcSession refused;
    EXPECT_EQ(refused.ConnectDsn("vorn", "dba", "kvt"), SQL_ERROR);
    EXPECT_EQ(refused.Last().native, -100);
  }

  ASSERT_EQ(QMSI_StartService(kService), 0);
  {
    OdbcSession again;
    ASSERT_TRUE(SQL_SUCCEEDED(again.ConnectDsn("vorn", "dba", "kvt"))) << again.Last().message;
    EXPECT_EQ(again.Value("SELECT count(*) FROM sys.systable WHERE table_name = 'Kept'"), "1");
  }
  EXPECT_EQ(QMSI_ServiceShutdown(kService, 1, 60, win::FALSE), 0);
}

// A server process that crashes makes the engine's server refuse
// connections until it has recovered. Here the window is held open: one
// session's process is stopped, so that the server waits for it, then
// another is killed. The engine says "starting" meanwhile, a client that
// connects then waits, and it is served once the engine says "running".
TEST_F(EngineService, AServerRecoveringFromACrashIsWaitedFor) {
  StopAtEnd stop;
  ASSERT_EQ(QMSI_StartService(kService), 0);
  const std::string stateFile = machine.Root() + "/engine/state.ini";
  sqlany::EngineState state;
  ASSERT_TRUE(sqlany::ReadEngineState(stateFile, &state));
  std::string error;
  auto pidOf = [&](sqlany::AdminSession& session) {
    std::vector<sqlany::Row> rows;
    EXPECT_TRUE(session.Query("SELECT pg_backend_pid()", {}, &rows, &error)) << error;
    return rows.empty() || !rows[0][0] ? 0 : static_cast<pid_t>(std::stol(*rows[0][0]));
  };
  auto held = sqlany::AdminSession::Connect(state.socketDir, "postgres", &error);
  auto crashed = sqlany::AdminSession::Connect(state.socketDir, "postgres", &error);
  ASSERT_TRUE(held && crashed) << error;
  const pid_t heldPid = pidOf(*held), crashedPid = pidOf(*crashed);
  ASSERT_TRUE(heldPid > 0 && crashedPid > 0);
  if (::kill(heldPid, SIGSTOP) != 0) GTEST_SKIP() << "the server's processes cannot be signalled here";
  ASSERT_EQ(::kill(crashedPid, SIGKILL), 0);

  auto statusWithin = [&](const char* wanted, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (sqlany::ReadEngineState(stateFile, &state) && state.status == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  const bool starting = statusWithin("starting", std::chrono::seconds(3));
  EXPECT_TRUE(starting) << "the engine said " << state.status << " while its server refused connections";
  OdbcSession client;
  SQLRETURN connected = SQL_ERROR;
  std::thread connect([&] { connected = client.ConnectDsn("vorn", "dba", "kvt"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(heldPid, SIGCONT);  // its end lets the server recover
  connect.join();
  ASSERT_TRUE(SQL_SUCCEEDED(connected)) << client.Last().message;
  EXPECT_TRUE(statusWithin("running", std::chrono::seconds(10)));
  EXPECT_EQ(client.Value("SELECT current_database()"), "vorndat1");
}

}  // namespace
