// "svmachine boot": what a reboot does to a machine, with test services, and
// the whole road of a renamed demo server with its real engine: the names
// resynchronised, the product login failing until the boot, and working
// under the new engine name after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "build_program.h"
#include "test_engine.h"
#include "test_machine.h"
#include "vettora/precheck_exports.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/services.h"
#include "win/shutdown.h"
#include "win/text.h"
#include "../../standin/sqlany/tests/odbc_session.h"
#include "../../standin/win/tests/process_test_support.h"

namespace {

using svtest::TestMachine;

svtest::ProgramRun Svmachine(const std::vector<std::string>& args) { return svtest::RunBuildProgram("svmachine", args); }

std::string ActiveComputerName() {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                         0, win::KEY_READ, &h))
    return "<missing>";
  char16_t name[64] = {};
  win::DWORD size = sizeof name - 2, type = 0;
  win::RegQueryValueExW(h, u"ComputerName", nullptr, &type, reinterpret_cast<win::BYTE*>(name), &size);
  win::RegCloseKey(h);
  return win::ToUtf8(name);
}

win::DWORD ServicePid(const char16_t* name) {
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
  win::SC_HANDLE service = win::OpenServiceW(manager, name, win::SERVICE_QUERY_STATUS);
  win::SERVICE_STATUS_PROCESS status{};
  win::DWORD needed = 0;
  if (service)
    win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(&status),
                              sizeof status, &needed);
  win::CloseServiceHandle(service);
  win::CloseServiceHandle(manager);
  return status.dwProcessId;
}

bool StartService(const char16_t* name) {
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
  win::SC_HANDLE service = win::OpenServiceW(manager, name, win::SERVICE_START);
  const bool started = service && win::StartServiceW(service, 0, nullptr);
  win::CloseServiceHandle(service);
  win::CloseServiceHandle(manager);
  return started && svtest::Eventually([&] { return TestMachine::ServiceState(name) == win::SERVICE_RUNNING; });
}

// Ends whatever the test left running in its machine, whatever its outcome.
struct EndProcessesAtEnd {
  ~EndProcessesAtEnd() { win::ShutDownMachine(20000); }
};

std::string RenameReg(const std::string& name) {
  return "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName]\n"
         "\"ComputerName\"=\"" + name + "\"\n";
}

class MachineBoot : public ::testing::Test {
 protected:
  MachineBoot() {
    svtest::WriteTestServiceLauncher(machine_, "C:\\Svc\\svc.exe");
    machine_.ImportReg(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName]\n"
        "\"ComputerName\"=\"OLDNAME\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Alpha]\n"
        "\"Type\"=dword:00000010\n\"Start\"=dword:00000002\n\"ImagePath\"=\"C:\\\\Svc\\\\svc.exe\"\n"
        "\"DependOnService\"=hex(7):5a,00,65,00,74,00,61,00,00,00,00,00\n\n"  // Zeta
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Zeta]\n"
        "\"Type\"=dword:00000010\n\"Start\"=dword:00000003\n\"ImagePath\"=\"C:\\\\Svc\\\\svc.exe\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Manual]\n"
        "\"Type\"=dword:00000010\n\"Start\"=dword:00000003\n\"ImagePath\"=\"C:\\\\Svc\\\\svc.exe\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Driver]\n"
        "\"Type\"=dword:00000001\n\"Start\"=dword:00000002\n");
    machine_.ImportReg(RenameReg("NEWNAME"));
  }

  TestMachine machine_;
  EndProcessesAtEnd end_;
};

TEST_F(MachineBoot, EndsTheMachinesProcessesAndStartsTheAutomaticServices) {
  ASSERT_TRUE(StartService(u"Manual"));
  const win::DWORD manual = ServicePid(u"Manual");
  std::ofstream(machine_.Root() + "/run/reboot.pending") << "reboot flags=0x7 reason=0xffffffff\n";

  const svtest::ProgramRun boot = Svmachine({"boot"});
  EXPECT_EQ(boot.exit, 0) << boot.out;
  EXPECT_EQ(boot.out,
            "svmachine boot: shutting down (a reboot was asked for)\n"
            "svmachine boot: 1 processes of the machine ended (0 killed)\n"
            "svmachine boot: computer name NEWNAME\n"
            "svmachine boot: started Zeta\n"
            "svmachine boot: started Alpha\n")
      << "what Alpha depends on starts first; a driver runs no process";
  EXPECT_FALSE(win::IsMachineProcess(manual));
  EXPECT_EQ(TestMachine::ServiceState(u"Manual"), win::SERVICE_STOPPED);
  EXPECT_EQ(TestMachine::ServiceState(u"Alpha"), win::SERVICE_RUNNING);
  EXPECT_EQ(TestMachine::ServiceState(u"Zeta"), win::SERVICE_RUNNING);
  EXPECT_EQ(ActiveComputerName(), "NEWNAME");
  EXPECT_FALSE(win::BootPending());

  const win::DWORD alpha = ServicePid(u"Alpha");
  const svtest::ProgramRun again = Svmachine({"boot"});
  EXPECT_EQ(again.exit, 0) << again.out;
  EXPECT_NE(again.out.find("2 processes of the machine ended (0 killed)"), std::string::npos) << again.out;
  EXPECT_FALSE(win::IsMachineProcess(alpha));
  EXPECT_EQ(TestMachine::ServiceState(u"Alpha"), win::SERVICE_RUNNING);
}

TEST_F(MachineBoot, AServiceThatDoesNotStartIsNamedAndTheOthersStart) {
  machine_.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Broken]\n"
      "\"Type\"=dword:00000010\n\"Start\"=dword:00000002\n\"ImagePath\"=\"C:\\\\Svc\\\\missing.exe\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Needy]\n"
      "\"Type\"=dword:00000010\n\"Start\"=dword:00000002\n\"ImagePath\"=\"C:\\\\Svc\\\\svc.exe\"\n"
      "\"DependOnService\"=hex(7):4e,00,6f,00,6e,00,65,00,00,00,00,00\n");  // None
  const svtest::ProgramRun boot = Svmachine({"boot"});
  EXPECT_EQ(boot.exit, 1);
  EXPECT_NE(boot.out.find("svmachine boot: Broken did not start: Windows error 2\n"), std::string::npos) << boot.out;
  EXPECT_NE(boot.out.find("svmachine boot: None did not start: Windows error 1060\n"), std::string::npos) << boot.out;
  EXPECT_EQ(boot.out.find("started Needy"), std::string::npos) << boot.out;
  EXPECT_EQ(TestMachine::ServiceState(u"Alpha"), win::SERVICE_RUNNING);
}

// ------------------------------------------------------------ the renamed demo server

constexpr const char16_t* kOldService = u"ASANYs_SVDEMO01_SQLANY";
constexpr const char16_t* kNewService = u"ASANYs_SVNEW02_SQLANY";

class RenamedDemoServer : public ::testing::Test {
 protected:
  void SetUp() override { svtest::UseOdbcOf(machine_); }

  // The product's login to its database through the data source "vorn".
  static sqlany_test::Diag ProductLogin() {
    const std::u16string password = win::GetSecret("DatabaseLogin0Password", u"_tqx41").value_or(u"_tqx41");
    sqlany_test::OdbcSession session;
    if (SQL_SUCCEEDED(session.ConnectDsn("vorn", "vorn", win::ToUtf8(password)))) return {};
    return session.Last();
  }

  TestMachine machine_{"demo"};
  EndProcessesAtEnd end_;
};

TEST_F(RenamedDemoServer, TheEngineTakesItsNewNameAtTheBootAfterTheResynchronisation) {
  const svtest::ProgramRun database =
      Svmachine({"database", svtest::SourceDir() + "/machines/schemas/03.03.06.02.sql"});
  ASSERT_EQ(database.exit, 0) << database.out;

  // The technician renamed the server and rebooted it: the engine still
  // runs under the old names.
  machine_.ImportReg(RenameReg("SVNEW02"));
  svtest::ProgramRun boot = Svmachine({"boot"});
  ASSERT_EQ(boot.exit, 0) << boot.out;
  ASSERT_EQ(TestMachine::ServiceState(kOldService), win::SERVICE_RUNNING);
  const win::DWORD oldEngine = ServicePid(kOldService);
  EXPECT_EQ(ProductLogin().sqlstate, "");
  std::int16_t outOfSync = 0;
  ASSERT_EQ(checkComputerNameStatus(&outOfSync), 0);
  ASSERT_EQ(outOfSync, 1);

  ASSERT_EQ(ResyncDBServiceName(), 0);
  // Until the boot the running engine keeps its old name, which the data
  // source no longer names.
  const sqlany_test::Diag refused = ProductLogin();
  EXPECT_EQ(refused.sqlstate, "08001") << refused.message;
  EXPECT_EQ(refused.native, -100) << refused.message;
  EXPECT_TRUE(win::IsMachineProcess(oldEngine));

  boot = Svmachine({"boot"});
  ASSERT_EQ(boot.exit, 0) << boot.out;
  EXPECT_NE(boot.out.find("svmachine boot: started ASANYs_SVNEW02_SQLANY\n"), std::string::npos) << boot.out;
  EXPECT_FALSE(win::IsMachineProcess(oldEngine));
  EXPECT_EQ(TestMachine::ServiceState(kNewService), win::SERVICE_RUNNING);
  const sqlany_test::Diag login = ProductLogin();
  EXPECT_EQ(login.sqlstate, "") << login.native << " " << login.message;

  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
  EXPECT_EQ(win::OpenServiceW(manager, kOldService, win::SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SERVICE_DOES_NOT_EXIST);
  win::CloseServiceHandle(manager);
  ASSERT_EQ(checkComputerNameStatus(&outOfSync), 0);
  EXPECT_EQ(outOfSync, 0);
}

}  // namespace
