// Finding and killing processes by name, as the service stop does it: the
// companion processes, PSAPI's failures, the debug privilege, and the
// confinement to the machine's own processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <unistd.h>

#include "kitwright/services.h"
#include "machine_services.h"
#include "win/fault.h"
#include "win/processes.h"

using svtest::Eventually;
using svtest::Logged;

namespace {

class Processes : public svtest::ServiceMachine {
 protected:
  // A service whose process is gone already, and whose companions are set
  // by the registry table.
  Processes() {
    RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe", "\"VXsm_ProcessId\"=dword:00000001\n");
    machine.ImportReg(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup\\CompanionProcesses]\n"
        "\"SVCTEST.EXE\"=hex(7):68,00,65,00,6c,00,70,00,65,00,72,00,2e,00,65,00,78,00,65,00,00,00,"
        "67,00,6f,00,6e,00,65,00,2e,00,65,00,78,00,65,00,00,00,00,00\n");  // helper.exe, gone.exe
  }
};

TEST_F(Processes, CompanionsOfAStoppedServiceAreKilledEveryOne) {
  const win::DWORD helper1 = StartProcess("C:\\Svc\\helper.exe");
  const win::DWORD helper2 = StartProcess("D:\\Other\\HELPER.EXE");
  const win::DWORD bystander = StartProcess("C:\\Svc\\bystander.exe");
  EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 120, 0), 0);
  EXPECT_EQ(Polls(), 0);  // the service's process was gone at the first check
  EXPECT_EQ(svtest::CountLogged(machine, "CheckProcess svctest.exe."), 1);
  EXPECT_FALSE(win::IsMachineProcess(helper1));
  EXPECT_FALSE(win::IsMachineProcess(helper2));
  EXPECT_TRUE(win::IsMachineProcess(bystander));
  // Two found: the last killed, then a second search finds the other alone.
  EXPECT_EQ(svtest::CountLogged(machine, "QMSI_FindProcess: process name helper.exe "), 2);
  EXPECT_EQ(svtest::CountLogged(machine, "Terminating process helper.exe"), 2);
  EXPECT_TRUE(Logged(machine, "I", "Setup has terminated the process with process ID " + std::to_string(helper2)));
  EXPECT_TRUE(Logged(machine, "I", "Setup has terminated the process with process ID " + std::to_string(helper1)));
  EXPECT_TRUE(Logged(machine, "W", "Cannot find process gone.exe in order to terminate it"));
}

TEST_F(Processes, PsapiFailuresAreLoggedAndTheSearchFails) {
  struct Case {
    const char* fault;
    const char* line;
  } cases[] = {
      {"LoadLibrary:psapi.dll", "Cannot load PSAPI.dll."},
      {"GetProcAddress:GetModuleBaseNameW", "Cannot load PSAPI.dll."},
      {"EnumProcesses", "Find process failed. Unable to get process list."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    win::fault::ClearFaults();
    win::fault::SetFault(c.fault, 5);
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\SvTest]\n"
                      "\"VXsm_ProcessId\"=-\n");
    std::remove(machine.HostPath("C:\\Sonavault\\Sonavault.log").c_str());
    // Without a pid the process is searched by name, and the search fails.
    EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 120, 0), 30110);
    EXPECT_TRUE(Logged(machine, "E", c.line));
    EXPECT_TRUE(Logged(machine, "E", "Setup is not able to shut down \"SvTest\"."));
  }
}

TEST_F(Processes, WithoutTheDebugPrivilegeNothingIsKilled) {
  const win::DWORD helper = StartProcess("C:\\Svc\\helper.exe");
  struct Case {
    const char* fault;
    const char* line;
  } cases[] = {
      {"OpenProcessToken",
       "Setup is not able to open process token before shutting down service due to WinNT error code 1314"},
      {"LookupPrivilegeValue",
       "Setup is not able to look up privilege value before shutting down service due to WinNT error code 1314"},
      {"AdjustTokenPrivileges",
       "Setup is not able to adjust token privileges before shutting down service due to WinNT error code 1314"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    win::fault::ClearFaults();
    win::fault::SetFault(c.fault, 1314);
    EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 120, 0), 0);  // companions' results are not checked
    EXPECT_TRUE(Logged(machine, "E", c.line));
    EXPECT_TRUE(Logged(machine, "E", "The process cannot be terminated."));
    EXPECT_TRUE(win::IsMachineProcess(helper));
  }
}

// A host process (this test's own child, outside the machine) named as the
// service's process is never found, so never signalled.
TEST_F(Processes, AHostProcessIsNeverSignalled) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t host = fork();
  if (host == 0) {
    char byte;
    close(gate[1]);
    ssize_t ignored = read(gate[0], &byte, 1);
    (void)ignored;
    _exit(0);
  }
  close(gate[0]);
  ASSERT_GT(host, 0);
  RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe --ignore-stop");
  SetDword("SvTest", "VXsm_ProcessId", static_cast<win::DWORD>(host));
  EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 2, 1), 0);
  EXPECT_EQ(Polls(), 0);  // not a process of the machine: "gone" at once
  EXPECT_FALSE(svtest::AnyLogged(machine, "E"));

  int status = 0;
  EXPECT_EQ(waitpid(host, &status, WNOHANG), 0) << "the host process must still run";
  close(gate[1]);
  ASSERT_EQ(waitpid(host, &status, 0), host);
  EXPECT_TRUE(WIFEXITED(status)) << "the host process must end on its own, unsignalled";
}

}  // namespace
