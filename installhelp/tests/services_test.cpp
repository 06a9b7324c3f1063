// kitwright's service exports against real service processes of a
// temporary machine, with the stop watch's polls counted on a fake clock.
#include "kitwright/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kitwright/codes.h"
#include "machine_services.h"
#include "win/processes.h"
#include "win/services.h"

using svtest::Eventually;
using svtest::Logged;

namespace {

class ServiceShutdown : public svtest::ServiceMachine {
 protected:
  // Starts the service through kitwright and answers its pid.
  win::DWORD StartTestService(const char16_t* name) {
    // The start must return 0 and leave a live process on the machine. Its pid is what the
    // shutdown tests wait on.
    EXPECT_EQ(QMSI_StartService(name), 0);
    win::DWORD pid = ServicePid(name);
    EXPECT_TRUE(win::IsMachineProcess(pid));
    sleeps.clear();  // the start's own waits are no polls of the stop
    return pid;
  }
};

TEST_F(ServiceShutdown, AServiceThatStopsAtOnce) {
  RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe");
  const win::DWORD pid = StartTestService(u"SvTest");
  // With VXsm_ProcessId written, the shutdown takes the pid from this value instead of finding the
  // process by name.
  SetDword("SvTest", "VXsm_ProcessId", pid);
  // The process is made to end during the first 100 ms sleep, before any poll, so Polls() stays 0.
  onSleep = [&](win::DWORD ms) {
    if (ms == 100) Eventually([&] { return !win::IsMachineProcess(pid); });
  };
  // The arguments are the service name, whether a missing service is reported, the timeout and
  // whether to kill on timeout.
  EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 120, 0), 0);
  EXPECT_EQ(Polls(), 0);
  EXPECT_TRUE(Logged(machine, "I", "QMSI_ServiceShutdown: Attempting to stop service SvTest."));
  EXPECT_TRUE(Logged(machine, "I",
                     "Setup is shutting down service svctest.exe with process ID " + std::to_string(pid)));
  EXPECT_TRUE(Logged(machine, "I", "Server \"SvTest\" has been successfully stopped."));
  // A prompt stop leaves no warning in the log.
  EXPECT_FALSE(svtest::AnyLogged(machine, "W"));
}

// The process is looked up by name (no "VXsm_ProcessId") and ends after k polls.
TEST_F(ServiceShutdown, AServiceThatStopsAfterKPolls) {
  // The process keeps running until the file C:\release exists, which lets the test choose the
  // poll on which it ends.
  RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe --stop-when-file C:\\\\release");
  const win::DWORD pid = StartTestService(u"SvTest");
  constexpr int k = 3;
  // Only on the k-th 1000 ms sleep is the release file written, and the test then waits for the
  // process to exit. The watch therefore sees it running on polls 1 to k-1 and gone after poll k.
  onSleep = [&](win::DWORD ms) {
    if (ms != 1000 || Polls() != k) return;
    machine.WriteFile("C:\\release", "");
    Eventually([&] { return !win::IsMachineProcess(pid); });
  };
  EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 120, 1), 0);
  EXPECT_EQ(Polls(), k);
  EXPECT_TRUE(Logged(machine, "I", "QMSI_FindProcess: process name svctest.exe "));
  // "Found process." is logged once for each poll, k in all.
  EXPECT_EQ(svtest::CountLogged(machine, "Found process."), k);
  EXPECT_FALSE(svtest::AnyLogged(machine, "W"));
}

// The parameter is the kill flag passed as the last argument of the shutdown.
class NeverStopping : public ServiceShutdown, public ::testing::WithParamInterface<win::BOOL> {};

TEST_P(NeverStopping, TimesOutAfterMaxPollsPlusOne) {
  const win::BOOL kill = GetParam();
  // The crash flag is set to 1, so the kill path can be seen clearing it.
  RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe --ignore-stop",
                  "\"VXsm_CrashFlag\"=dword:00000001\n");
  const win::DWORD pid = StartTestService(u"SvTest");
  // A timeout of 120 gives 121 polls before giving up. Killing then counts as success (0); not
  // killing returns 30112.
  EXPECT_EQ(QMSI_ServiceShutdown(u"SvTest", 0, 120, kill), kill ? 0 : 30112);
  EXPECT_EQ(Polls(), 121);
  EXPECT_TRUE(Logged(machine, "W", "Setup is not able to stop service \"SvTest\" due to time out 120"));
  if (kill) {
    EXPECT_TRUE(Logged(machine, "I",
                       "Setup is about to terminate process \"svctest.exe\" after polling for 121 times"));
    EXPECT_TRUE(Logged(machine, "I", "ClearSMCrashFlag returned 0"));
    EXPECT_EQ(Dword(u"SvTest", u"VXsm_CrashFlag"), 0u);
    EXPECT_TRUE(Logged(machine, "I", "Terminated process svctest.exe"));
    EXPECT_TRUE(Logged(machine, "I", "Server \"SvTest\" has been successfully stopped."));
    EXPECT_FALSE(win::IsMachineProcess(pid));
  } else {
    EXPECT_TRUE(Logged(machine, "E", "Setup is not able to shut down \"SvTest\"."));
    EXPECT_TRUE(win::IsMachineProcess(pid));
    // Without the kill, the process and the crash flag are both left as they were.
    EXPECT_EQ(Dword(u"SvTest", u"VXsm_CrashFlag"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(KillOnTimeout, NeverStopping, ::testing::Values(0, 1));

TEST_F(ServiceShutdown, AMissingServiceIsAnErrorOnlyWhenAskedToReportIt) {
  // With the second argument 0, a missing service counts as already stopped: the call returns 0
  // and logs no error.
  EXPECT_EQ(QMSI_ServiceShutdown(u"Nope", 0, 120, 1), 0);
  EXPECT_FALSE(svtest::AnyLogged(machine, "E"));
  // With it set to 1, the service manager's 1060 (no such service) is returned and logged.
  EXPECT_EQ(QMSI_ServiceShutdown(u"Nope", 1, 120, 1), 1060);
  EXPECT_TRUE(Logged(machine, "E",
                     "Setup is not able to open service in order to shut down \"Nope\" due to 1060"));
  // A null, empty or 300-character name is refused with 30114 before the service manager is asked.
  EXPECT_EQ(QMSI_ServiceShutdown(nullptr, 0, 120, 1), 30114);
  EXPECT_EQ(QMSI_ServiceShutdownA("", 0, 120, 1), 30114);
  EXPECT_TRUE(Logged(machine, "E", "QMSI_ServiceShutdownA: Incorrect service name"));
  EXPECT_EQ(QMSI_ServiceShutdownA(std::string(300, 'x').c_str(), 0, 120, 1), 30114);
}

// The executable name is the program's file name, found as the service
// manager finds it: not the text after the last backslash of the whole
// command line ("x" here), and not the first word of an unquoted path with
// blanks ("Program"). The watch must find the process by that name, and so
// polls until it is released.
TEST_F(ServiceShutdown, TheExecutableNameIsTheProgramTheServiceManagerRuns) {
  // Both executables get the same launcher text, so each runs a test service that stops once
  // C:\release exists.
  const std::string launcher = "#!sv @bin/sv_testservice --stop-when-file C:\\release\n";
  machine.WriteFile("C:\\Program Files\\Svc Dir\\svctest.exe", launcher);
  machine.WriteFile("C:\\Program Files\\Svc\\svstub2.exe", launcher);
  struct Case {
    std::string imagePath;  // .reg text
    std::string exe;
  } cases[] = {
      {"\\\"C:\\\\Program Files\\\\Svc Dir\\\\svctest.exe\\\" -c D:\\\\data\\\\x", "svctest.exe"},
      {"C:\\\\Program Files\\\\Svc\\\\svstub2.exe", "svstub2.exe"},
      {"C:\\\\Program Files\\\\Svc\\\\svstub2 -c D:\\\\data\\\\x", "svstub2.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.imagePath);
    std::error_code ec;
    // Removes the release file left by the previous row, so the new process does not stop before
    // it is polled. The error code absorbs the case where the file is missing.
    std::filesystem::remove(machine.HostPath("C:\\release"), ec);
    RegisterService("Spaced", c.imagePath);
    const win::DWORD pid = StartTestService(u"Spaced");
    ASSERT_TRUE(win::IsMachineProcess(pid));
    SetDword("Spaced", "VXsm_ProcessId", pid);
    onSleep = [&](win::DWORD ms) {
      if (ms != 1000) return;
      machine.WriteFile("C:\\release", "");
      Eventually([&] { return !win::IsMachineProcess(pid); });
    };
    // The log keeps growing across rows, so the count is taken before each shutdown.
    const int found = svtest::CountLogged(machine, "Found process.");
    EXPECT_EQ(QMSI_ServiceShutdownA("Spaced", 0, 120, 0), 0);
    EXPECT_TRUE(Logged(machine, "I",
                       "Setup is shutting down service " + c.exe + " with process ID " +
                           std::to_string(pid)));
    // Exactly one more "Found process." and one poll means the process was found under that name
    // on the first poll.
    EXPECT_EQ(svtest::CountLogged(machine, "Found process."), found + 1);
    EXPECT_EQ(Polls(), 1);
    EXPECT_FALSE(win::IsMachineProcess(pid));
    // Cleared at the end of each row because the lambda captures this row's pid by reference, and
    // that pid goes out of scope.
    onSleep = nullptr;
  }
}

TEST_F(ServiceShutdown, AnImagePathTooLongForItsBufferFailsWith30106) {
  // The 200 extra characters push the image path past the buffer the exe name is read into, giving
  // 234 and the error 30106.
  RegisterService("Long", "C:\\\\Svc\\\\svctest.exe " + std::string(200, 'a'));
  const win::DWORD pid = StartTestService(u"Long");
  EXPECT_EQ(QMSI_ServiceShutdown(u"Long", 0, 120, 0), 30106);
  EXPECT_TRUE(Logged(machine, "E", "Setup is not able to get exe name for service \"Long\" due to 234"));
  EXPECT_TRUE(Logged(machine, "E", "Setup is not able to shut down \"Long\"."));
  EXPECT_TRUE(Eventually([&] { return !win::IsMachineProcess(pid); }));  // the stop was still sent
}

TEST_F(ServiceShutdown, StartServiceAnswersRunningAlreadyRunningAndOtherStates) {
  // The 50 ms start delay makes the start wait through the start-pending state before it reports
  // success.
  RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe --start-delay-ms 50");
  // This service exits with code 0 straight away, so the start finds it stopped (state 1) and
  // fails with 30114.
  RegisterService("Quits", "C:\\\\Svc\\\\svctest.exe --exit-code 0");
  EXPECT_EQ(QMSI_StartServiceA("SvTest"), 0);
  EXPECT_TRUE(Logged(machine, "I", "QMSI_StartService: attempt to start SvTest"));
  EXPECT_TRUE(Logged(machine, "I", "Service SvTest has been successfully started."));
  EXPECT_EQ(QMSI_StartService(u"SvTest"), 0);  // already running counts as started
  EXPECT_EQ(svtest::CountLogged(machine, "Service SvTest has been successfully started."), 2);

  EXPECT_EQ(QMSI_StartService(u"Quits"), 30114);
  EXPECT_TRUE(Logged(machine, "E", "Cannot start the service Quits. WinNT service state is 1."));
  // A missing service returns the service manager's 1060 unchanged.
  EXPECT_EQ(QMSI_StartService(u"Nope"), 1060);
  EXPECT_TRUE(Logged(machine, "E", "Cannot access the service due to WinNT return code 1060."));
  EXPECT_EQ(QMSI_StartServiceA(nullptr), 30114);
  EXPECT_TRUE(Logged(machine, "E", "QMSI_StartServiceA: Incorrect service name."));
}

// The wait while a service reports start pending ends after ten minutes in
// all; no single sleep goes past that bound, whatever the wait hint says.
TEST_F(ServiceShutdown, StartPendingWaitClampsEachSleepToTheTimeLeft) {
  // The 900 s start delay outlasts the ten-minute bound, so the start has to give up while the
  // service is still start pending (state 2).
  RegisterService("Slow", "C:\\\\Svc\\\\svctest.exe --start-delay-ms 900000");
  // Reads the wait hint the service reports and answers 0 when the service cannot be queried.
  auto hint = [] {
    win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
    win::SC_HANDLE service = win::OpenServiceW(manager, u"Slow", win::SERVICE_QUERY_STATUS);
    win::SERVICE_STATUS status{};
    bool known = service && win::QueryServiceStatus(service, &status);
    if (service) win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    return known ? status.dwWaitHint : 0;
  };
  // The service's own hint (900 s) is in place before the first sleep ends.
  onSleep = [&](win::DWORD) { Eventually([&] { return hint() == 900000u; }); };
  EXPECT_EQ(QMSI_StartService(u"Slow"), 30114);
  onSleep = nullptr;
  ASSERT_FALSE(sleeps.empty());
  win::DWORD total = 0;
  for (win::DWORD ms : sleeps) total += ms;
  // Even with a 900000 ms hint, the sleeps add up to exactly 600000 ms because the last one is cut
  // to the time left.
  EXPECT_EQ(total, 600000u);
  EXPECT_LT(sleeps.back(), 900000u);
  EXPECT_TRUE(Logged(machine, "E", "Cannot start the service Slow. WinNT service state is 2."));
}

TEST_F(ServiceShutdown, ChecksAndWritesServiceValues) {
  RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe");
  EXPECT_EQ(QMSI_CheckServiceInstalled(u"SvTest"), 0);
  EXPECT_TRUE(Logged(machine, "I", "QMSI_CheckServiceInstalled\tfound service SvTest."));
  EXPECT_EQ(QMSI_CheckServiceInstalledA("Nope"), 1060);
  // A null name gives 30114, while an empty 8-bit name gives 30111.
  EXPECT_EQ(QMSI_CheckServiceInstalled(nullptr), 30114);
  EXPECT_EQ(QMSI_CheckServiceInstalledA(""), 30111);
  EXPECT_TRUE(Logged(machine, "E", "QMSI_CheckServiceInstalledA: incorrect service name."));

  const win::DWORD pid = 4242;
  // The value is written as raw bytes of the given registry type; the size is in bytes, 4 for a
  // DWORD.
  EXPECT_EQ(QMSI_SetServParam(u"SvTest", u"VXsm_ProcessId", win::REG_DWORD,
                              reinterpret_cast<const win::BYTE*>(&pid), sizeof pid),
            0);
  EXPECT_EQ(Dword(u"SvTest", u"VXsm_ProcessId"), 4242u);
  EXPECT_TRUE(Logged(machine, "I",
                     "QMSI_SetServParam: service SvTest, parameter VXsm_ProcessId has been successfully set."));
  // Writing a value for a service that does not exist fails with 30111.
  EXPECT_EQ(QMSI_SetServParam(u"Nope", u"X", win::REG_DWORD,
                              reinterpret_cast<const win::BYTE*>(&pid), sizeof pid),
            30111);
  const char text[] = "Hello";
  // sizeof text counts the terminator, so six bytes are written.
  EXPECT_EQ(QMSI_SetServParamA("SvTest", "Greeting", win::REG_SZ,
                               reinterpret_cast<const win::BYTE*>(text), sizeof text),
            0);
  EXPECT_TRUE(Logged(machine, "I",
                     "QMSI_SetServParamA: service SvTest; parameter Greeting has been successfully set."));
  EXPECT_EQ(QMSI_SetServParamA("Nope", "Greeting", win::REG_SZ,
                               reinterpret_cast<const win::BYTE*>(text), sizeof text),
            30111);
  EXPECT_TRUE(Logged(machine, "E", "QMSI_SetServParamA: service Nope has not been installed."));
}

class ChangeServiceSettings : public svtest::ServiceMachine {
 protected:
  // Every test of this fixture starts with SvTest registered.
  ChangeServiceSettings() { RegisterService("SvTest", "C:\\\\Svc\\\\svctest.exe"); }
};

TEST_F(ChangeServiceSettings, ServiceAndStartTypesFromTheirTexts) {
  struct Case {
    const char16_t* type;
    const char16_t* start;
    const char16_t* interactive;
    win::DWORD wantType, wantStart;
    bool warned;
  } cases[] = {
      {u"own", u"auto", u"y", 0x110, 2, false},
      {u"SHARED", u"Manual", nullptr, 0x20, 3, false},
      {u"Shared", u"disabled", u"Yes", 0x120, 4, false},
      {nullptr, u"DISABLED", u"Y", 0x10, 4, true},   // interactive needs an explicit type
      {u"kernel", u"boot", u"n", 0x1, 3, false},
      {u"FileSystem", u"", nullptr, 0x2, 3, false},
      {u"bogus", u"bogus", u"", 0x10, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.type ? c.type : u"(null)"));
    // Resets Type to 0x10 and Start to 3 before each row, so an unchanged value shows up as these
    // defaults.
    SetDword("SvTest", "Type", 0x10);
    SetDword("SvTest", "Start", 3);
    // The warning's line break is a line end of the text-mode log.
    auto warnings = [&] {
      const std::string first =
          " | W || kitwright | Service SvTest: Attempt to install interactive mode without explicit "
          "Service Type indncation.";
      const auto lines = machine.InstallLogLines();
      int n = 0;
      // Counts places where a line ends with the warning's first part and the next line is its
      // continuation.
      for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        n += lines[i].size() > first.size() &&
             lines[i].compare(lines[i].size() - first.size(), first.size(), first) == 0 &&
             lines[i + 1] == " Interactive mode has not been changed. || DESIGNER";
      return n;
    };
    // Counts before the call so that each row checks only the warning it adds itself.
    const int warningsBefore = warnings();
    EXPECT_EQ(QMSI_ChangeServiceSettings(u"SvTest", nullptr, c.type, c.start, nullptr, nullptr,
                                         c.interactive, nullptr, nullptr),
              0);
    EXPECT_EQ(Dword(u"SvTest", u"Type"), c.wantType);
    EXPECT_EQ(Dword(u"SvTest", u"Start"), c.wantStart);
    EXPECT_EQ(warnings() - warningsBefore, c.warned ? 1 : 0);
  }
  EXPECT_TRUE(Logged(machine, "I", "Parameters of service SvTest have been successfully changed."));
}

TEST_F(ChangeServiceSettings, AccountPasswordIsSetButNeverLogged) {
  EXPECT_EQ(QMSI_ChangeServiceSettingsA("SvTest", "Test Service", "OWN", "AUTO", "Base", "qbus", "N",
                                        ".\\svcuser", "Pw-0815-secret"),
            0);
  // The password really is applied to the service even though it is kept out of the log.
  EXPECT_TRUE(win::ServicePasswordMatches(u"SvTest", u"Pw-0815-secret"));
  // Reads the raw log file so that any line, whatever its level, is searched for the password.
  std::ifstream log(machine.HostPath("C:\\Sonavault\\Sonavault.log"), std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("ChangeServiceSettings for service SvTest."), std::string::npos);
  EXPECT_EQ(text.str().find("Pw-0815-secret"), std::string::npos);

  // A failed change does not log it either.
  EXPECT_EQ(QMSI_ChangeServiceSettings(u"SvTest", nullptr, nullptr, nullptr, nullptr,
                                       std::u16string(300, u'd').c_str(), nullptr, nullptr,
                                       u"Pw-0815-secret"),
            30115);
  EXPECT_TRUE(Logged(machine, "E",
                     "Service SvTest: Failure to change service settings due to WinNT error code 87."));
  EXPECT_FALSE(win::ServicePasswordMatches(u"SvTest", u"other"));
  // clear() resets the stream's end-of-file state; without it, seekg and the second read would do
  // nothing.
  log.clear();
  log.seekg(0);
  text.str("");
  text << log.rdbuf();
  EXPECT_EQ(text.str().find("Pw-0815-secret"), std::string::npos);
}

TEST_F(ChangeServiceSettings, BlankAndMissingServices) {
  // A blank UTF-16 name and a null 8-bit name are both refused with 30114.
  EXPECT_EQ(QMSI_ChangeServiceSettings(u"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr),
            30114);
  EXPECT_TRUE(Logged(machine, "E", "Attempt to change settings for a service with a blank name."));
  EXPECT_EQ(QMSI_ChangeServiceSettingsA(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
            30114);
  // A missing service fails to open with 1060, which is logged as a warning, and the call returns
  // 30111.
  EXPECT_EQ(QMSI_ChangeServiceSettings(u"Nope", nullptr, u"OWN", nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr),
            30111);
  EXPECT_TRUE(Logged(machine, "W", "Service Nope: Failure to open Service due to WinNT error code 1060."));
}

}  // namespace
