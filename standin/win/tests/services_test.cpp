// The service control manager: configuration in the registry, a state that
// follows the real process, stop by SIGTERM, configuration changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "process_test_support.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/services.h"
#include "win/text.h"

using namespace win;
using svtest::Eventually;

namespace {

// Reads in binary mode, so NUL bytes and UTF-16 text in the machine's files survive for the byte
// search in the configuration test.
std::string Slurp(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Installs the test service launcher at the image path the Register calls use. It opens one
// all-access manager handle per test, which the destructor closes.
class Services : public svtest::ProcessMachine {
 protected:
  Services() {
    svtest::WriteTestServiceLauncher(machine, "C:\\Program Files\\Svc\\svctest.exe");
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  }
  ~Services() override { CloseServiceHandle(manager_); }

  // Registers a service whose ImagePath is the given .reg string value.
  void Register(const std::string& name, const std::string& imagePath, DWORD start = 3,
                DWORD type = 0x10) {
    // Defaults are start 3 (demand start) and type 0x10 (own process). The two dword lines come to
    // about 45 characters, well within 96.
    char dwords[96];
    std::snprintf(dwords, sizeof dwords, "\"Type\"=dword:%08x\n\"Start\"=dword:%08x\n", type, start);
    // imagePath is pasted in without escaping, so callers write it in .reg string syntax. For
    // example, C++ "\\\"C:\\\\Program" is .reg \"C:\\Program, which imports as "C:\Program.
    machine.ImportReg("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name + "]\n" +
                      dwords + "\"ImagePath\"=\"" + imagePath + "\"\n");
  }
  // Passing narrower access than the default lets tests reach refusals that depend on the rights a
  // handle was opened with.
  SC_HANDLE Open(const char16_t* name, DWORD access = SERVICE_ALL_ACCESS) {
    return OpenServiceW(manager_, name, access);
  }
  // A failed query is flagged through EXPECT_TRUE, but the zeroed status is still returned.
  static SERVICE_STATUS_PROCESS Status(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                     reinterpret_cast<BYTE*>(&status), sizeof status, &needed));
    return status;
  }
  // Reads a value of the service's key as raw UTF-16 and returns nullopt when the key or value is
  // missing. The size passed leaves room for a final zero. The result keeps every stored unit,
  // including terminating NULs, which is why the expected strings end in "\0".
  std::optional<std::u16string> Text(const char16_t* service, const char16_t* value) {
    HKEY key = nullptr;
    std::u16string path = std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + service;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key)) return std::nullopt;
    char16_t data[512] = {};
    DWORD size = sizeof data - 2, type = 0;
    LONG rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (rc) return std::nullopt;
    return std::u16string(data, size / 2);
  }

  SC_HANDLE manager_;
};

// With a 600 ms start delay and a 300 ms stop delay, the test sees STOPPED, then START_PENDING
// with a wait hint, then RUNNING, then STOP_PENDING. Opening "echo" finds the service registered
// as "Echo".
TEST_F(Services, StateFollowsTheProcessFromStartToStop) {
  Register("Echo",
           "\\\"C:\\\\Program Files\\\\Svc\\\\svctest.exe\\\" --start-delay-ms 600 --stop-delay-ms 300");
  SC_HANDLE service = Open(u"echo");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(Status(service).dwCurrentState, SERVICE_STOPPED);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  auto status = Status(service);
  EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
  EXPECT_GT(status.dwWaitHint, 0u);
  // The status carries the id of a real machine process, whose image is the path with its quotes
  // removed.
  const DWORD pid = status.dwProcessId;
  EXPECT_TRUE(IsMachineProcess(pid));
  EXPECT_EQ(MachineProcessImage(pid), u"C:\\Program Files\\Svc\\svctest.exe");

  // A second start during START_PENDING already counts as running.
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  ASSERT_TRUE(Eventually([&] { return Status(service).dwCurrentState == SERVICE_RUNNING; }));
  EXPECT_EQ(Status(service).dwControlsAccepted, SERVICE_ACCEPT_STOP);

  SERVICE_STATUS stop{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &stop));
  EXPECT_EQ(stop.dwCurrentState, SERVICE_STOP_PENDING);
  // STOPPED is only checked once the process is gone, so the reported state follows the process
  // rather than the stop request.
  ASSERT_TRUE(Eventually([&] { return !IsMachineProcess(pid); }));
  EXPECT_EQ(Status(service).dwCurrentState, SERVICE_STOPPED);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &stop));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  CloseServiceHandle(service);
}

TEST_F(Services, TheImagePathIsAWindowsCommandLine) {
  Register("Args",
           "\\\"C:\\\\Program Files\\\\Svc\\\\svctest.exe\\\" --args-file C:\\\\args.txt \\\"two "
           "words\\\" plain");
  SC_HANDLE service = Open(u"Args");
  LPCWSTR extra[] = {u"from start", u"x"};
  ASSERT_TRUE(StartServiceW(service, 2, extra)) << GetLastError();
  ASSERT_TRUE(Eventually([&] { return machine.Exists("C:\\args.txt"); }));
  // The launcher writes its arguments one per line, without the program path. The quoted "two
  // words" stays one argument, and the StartServiceW arguments follow those from the ImagePath.
  EXPECT_EQ(machine.ReadFile("C:\\args.txt"), "--args-file\nC:\\args.txt\ntwo words\nplain\nfrom start\nx\n");
  CloseServiceHandle(service);
}

TEST_F(Services, RefusalsCarryTheirWindowsCodes) {
  Register("Off", "C:\\\\Program Files\\\\Svc\\\\svctest.exe", SERVICE_DISABLED);
  Register("Broken", "C:\\\\nowhere\\\\none.exe");
  Register("qbus", "System32\\\\drivers\\\\qbus.sys", SERVICE_SYSTEM_START, SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(Open(u"Missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // The path would resolve to the existing "Off" key, yet it fails as an invalid name rather than
  // opening that service.
  EXPECT_EQ(Open(u"Off\\..\\Off"), nullptr);  // a name is never a registry path
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

  struct Case {
    const char16_t* name;
    DWORD access;
    DWORD error;
  } cases[] = {
      {u"Off", SERVICE_ALL_ACCESS, ERROR_SERVICE_DISABLED},
      {u"Broken", SERVICE_ALL_ACCESS, ERROR_FILE_NOT_FOUND},
      {u"qbus", SERVICE_ALL_ACCESS, ERROR_SERVICE_ALREADY_RUNNING},  // a running driver
      {u"Off", SERVICE_QUERY_STATUS, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SC_HANDLE service = Open(c.name, c.access);
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), c.error) << ToUtf8(c.name);
    CloseServiceHandle(service);
  }
  // Only the local manager can be opened; a remote machine name yields no handle.
  EXPECT_EQ(OpenSCManagerW(u"\\\\elsewhere", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
}

TEST_F(Services, ConfigurationChangesLandInTheRegistryAndThePasswordNowhereInClear) {
  Register("Conf", "C:\\\\Program Files\\\\Svc\\\\svctest.exe");
  SC_HANDLE service = Open(u"Conf", SERVICE_CHANGE_CONFIG);
  // Here the error control stays unchanged and the binary path is null, so ImagePath is kept. The
  // dependency list is a NUL-separated list ended by an extra NUL.
  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                   SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr, u"Base",
                                   nullptr, u"qbus\0", u".\\svc", u"s3cret-pw", u"Conf Service"));
  EXPECT_EQ(Text(u"Conf", u"DisplayName"), std::u16string(u"Conf Service\0", 13));
  EXPECT_EQ(Text(u"Conf", u"ObjectName"), std::u16string(u".\\svc\0", 6));
  EXPECT_EQ(Text(u"Conf", u"DependOnService"), std::u16string(u"qbus\0\0", 6));
  EXPECT_EQ(Text(u"Conf", u"Group"), std::u16string(u"Base\0", 5));
  EXPECT_EQ(Text(u"Conf", u"ImagePath"),
            std::u16string(u"C:\\Program Files\\Svc\\svctest.exe\0", 33));  // unchanged
  // The password can only be checked through ServicePasswordMatches, and the service name there
  // ignores case.
  EXPECT_TRUE(ServicePasswordMatches(u"CONF", u"s3cret-pw"));
  EXPECT_FALSE(ServicePasswordMatches(u"Conf", u"other"));

  std::string everything;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.Root()))
    if (entry.is_regular_file()) everything += Slurp(entry.path().string());
  EXPECT_EQ(everything.find("s3cret-pw"), std::string::npos);
  // The password is searched for in every file as plain bytes and as the UTF-16LE bytes of
  // "s3cret". That is 11 bytes, because the final NUL of the last character lies beyond it.
  EXPECT_EQ(everything.find(std::string("s\0003\000c\000r\000e\000t", 11)), std::string::npos);

  // With every other argument left as no change, this service type value alone is refused with
  // ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(ChangeServiceConfigW(service, 0x30, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseServiceHandle(service);

  service = Open(u"Conf", SERVICE_QUERY_STATUS);
  // The handle has only SERVICE_QUERY_STATUS, so a configuration change is denied before any value
  // is looked at.
  EXPECT_FALSE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseServiceHandle(service);
}

}  // namespace
