// Ending Windows: the shutdown privilege it needs, what it records on the
// machine and the session's end it brings to this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_test_support.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/services.h"
#include "win/shutdown.h"

using namespace win;

namespace {

// Enables SeShutdownPrivilege on the current process token, then closes the handle. Any failing
// ASSERT returns from this helper early, before the handle is closed.
void EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &tp.Privileges[0].Luid));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  CloseHandle(token);
}

// Counts session-end callbacks. Ended is static and receives the counter back through the void
// pointer given to OnSessionEnd.
struct SessionEnds {
  int count = 0;
  static void Ended(void* self) { ++static_cast<SessionEnds*>(self)->count; }
};

class Shutdown : public ::testing::Test {
 protected:
  // The handler is registered for every test and removed in the destructor, so it never outlives
  // the ends member.
  Shutdown() { OnSessionEnd(&ends, &SessionEnds::Ended); }
  ~Shutdown() override { RemoveSessionEndHandler(&ends); }
  svtest::TestMachine machine;
  SessionEnds ends;
};

// Without the privilege the request fails before any effect: no action is recorded, no boot is
// marked and no session ends.
TEST_F(Shutdown, ARebootNeedsTheShutdownPrivilege) {
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE, 0xFFFFFFFF));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_TRUE(machine.Actions().empty());
  EXPECT_FALSE(BootPending());
  EXPECT_EQ(ends.count, 0);
}

TEST_F(Shutdown, ARebootIsRecordedMarkedPendingAndEndsTheSession) {
  EnableShutdownPrivilege();  // through one token handle; ExitWindowsEx sees it through the process
  ASSERT_TRUE(ExitWindowsEx(EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE, 0xFFFFFFFF));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Flags 0x7 are EWX_SHUTDOWN, EWX_REBOOT and EWX_FORCE (1, 2 and 4) combined, and the reason is
  // printed as eight hex digits. Enabling the privilege is itself recorded first.
  EXPECT_EQ(machine.Actions(), (std::vector<std::string>{"privilege enabled: SeShutdownPrivilege",
                                                         "reboot flags=0x7 reason=0xffffffff"}));
  EXPECT_TRUE(BootPending());
  EXPECT_EQ(ends.count, 1);
}

TEST_F(Shutdown, EachKindIsNamedAndALogOffNeedsNoPrivilegeNorABoot) {
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_FALSE(BootPending());
  EnableShutdownPrivilege();
  // EWX_POWEROFF with EWX_SHUTDOWN gives flags 0x9, recorded as "poweroff". Each of the three
  // successful calls ends the session once, hence a count of 3.
  ASSERT_TRUE(ExitWindowsEx(EWX_POWEROFF | EWX_SHUTDOWN, 2));
  ASSERT_TRUE(ExitWindowsEx(EWX_SHUTDOWN, 1));
  EXPECT_EQ(machine.Actions(),
            (std::vector<std::string>{"logoff flags=0x0 reason=0x00000000", "privilege enabled: SeShutdownPrivilege",
                                      "poweroff flags=0x9 reason=0x00000002", "shutdown flags=0x1 reason=0x00000001"}));
  EXPECT_TRUE(BootPending());
  EXPECT_EQ(ends.count, 3);
}

TEST_F(Shutdown, AFailedRequestEndsNoSession) {
  EnableShutdownPrivilege();
  // The injected fault makes the next ExitWindowsEx fail with ERROR_NOT_READY. The call after it
  // succeeds, so a failure marks no boot and ends no session.
  fault::SetFault("ExitWindowsEx", ERROR_NOT_READY, 1);
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(BootPending());
  // After this early removal, the fixture's destructor removes a handler that is already gone.
  RemoveSessionEndHandler(&ends);
  ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(ends.count, 0) << "a handler removed is not called";
}

TEST_F(Shutdown, ANewMachineStartsWithTheShutdownPrivilegeDisabled) {
  EnableShutdownPrivilege();
  // Constructing another machine resets the privilege, so the earlier enable no longer counts.
  svtest::TestMachine other;
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}

// Both services run the same launcher, but Stubborn ignores the stop request. Shutdown must
// therefore end Polite on request and kill Stubborn.
TEST(MachineShutdown, AsksEveryProcessToEndKillsTheStubbornAndForgetsTheRunState) {
  svtest::TestMachine machine;
  svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\svc.exe");
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Polite]\n"
      "\"Type\"=dword:00000010\n\"ImagePath\"=\"C:\\\\Svc\\\\svc.exe\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Stubborn]\n"
      "\"Type\"=dword:00000010\n\"ImagePath\"=\"C:\\\\Svc\\\\svc.exe --ignore-stop\"\n");
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  std::vector<DWORD> pids;
  for (const char16_t* name : {u"Polite", u"Stubborn"}) {
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(svtest::Eventually([&] { return svtest::TestMachine::ServiceState(name) == SERVICE_RUNNING; }));
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed);
    pids.push_back(status.dwProcessId);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  const std::string run = machine.Root() + "/run/";
  // These files are written straight into the run directory. The account file counts as
  // configuration and must survive, while reboot.pending is the marker behind BootPending.
  std::ofstream(run + "services/polite.account") << "salt=00\n";
  std::ofstream(run + "reboot.pending") << "reboot flags=0x7 reason=0xffffffff\n";

  const MachineShutdown done = ShutDownMachine(500);
  EXPECT_EQ(done.ended, 1);
  EXPECT_EQ(done.killed, 1);
  for (DWORD pid : pids) EXPECT_FALSE(IsMachineProcess(pid));
  // The shutdown clears all run state: process entries, service .run and .status files, and the
  // pending boot. The second call's count of zero shows nothing is left running.
  EXPECT_TRUE(std::filesystem::is_empty(run + "processes"));
  EXPECT_FALSE(std::filesystem::exists(run + "services/polite.run"));
  EXPECT_FALSE(std::filesystem::exists(run + "services/stubborn.status"));
  EXPECT_TRUE(std::filesystem::exists(run + "services/polite.account")) << "configuration is no run state";
  EXPECT_FALSE(BootPending());
  EXPECT_EQ(svtest::TestMachine::ServiceState(u"Stubborn"), SERVICE_STOPPED);
  EXPECT_EQ(ShutDownMachine(500).ended, 0) << "nothing is left to end";
}

}  // namespace
