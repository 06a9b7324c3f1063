// The Windows environment values of the machine: read from its registry,
// never from the host, and given to the processes started in it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_machine.h"
#include "win/environment.h"
#include "win/host_programs.h"
#include "win/last_error.h"
#include "win/registry.h"
#include "win/text.h"

using namespace win;

namespace {

class Environment : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("COMPUTERNAME", "HOSTBOX", 1); }
  void TearDown() override { ::unsetenv("COMPUTERNAME"); }

  static std::u16string Get(const char16_t* name) {
    char16_t buffer[260] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 260);
    return n ? std::u16string(buffer, n) : u"<none>";
  }
  void SetValue(HKEY root, const char16_t* path, const char16_t* name, DWORD type, const std::u16string& v) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(v.c_str()),
                             static_cast<DWORD>((v.size() + 1) * 2)),
              0);
    RegCloseKey(key);
  }

  svtest::TestMachine machine{"demo"};
};

TEST_F(Environment, ValuesComeFromTheMachinesRegistryNeverFromTheHost) {
  EXPECT_EQ(Get(u"COMPUTERNAME"), u"SVDEMO01");
  EXPECT_EQ(Get(u"ComputerName"), u"SVDEMO01") << "names compare without case";
  EXPECT_EQ(Get(u"SystemRoot"), u"C:\\WINNT");
  EXPECT_EQ(Get(u"windir"), u"C:\\WINNT");
  EXPECT_EQ(Get(u"SystemDrive"), u"C:");
  EXPECT_EQ(Get(u"HOME"), u"<none>") << "a host variable is no value of the machine";
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

  // The buffer rules: the length without the terminator, or the room needed.
  char16_t room[9];
  EXPECT_EQ(GetEnvironmentVariableW(u"COMPUTERNAME", room, 8), 9u);
  EXPECT_EQ(GetEnvironmentVariableW(u"COMPUTERNAME", room, 9), 8u);
  char narrow[9];
  EXPECT_EQ(GetEnvironmentVariableA("COMPUTERNAME", narrow, 9), 8u);
  EXPECT_STREQ(narrow, "SVDEMO01");

  // The system's values and the user's, expanded; the user's win.
  const char16_t* system = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  SetValue(HKEY_LOCAL_MACHINE, system, u"TEMP", REG_EXPAND_SZ, u"%SystemRoot%\\TEMP");
  SetValue(HKEY_LOCAL_MACHINE, system, u"OS", REG_SZ, u"Windows_NT");
  SetValue(HKEY_CURRENT_USER, u"Environment", u"TEMP", REG_EXPAND_SZ, u"%SystemDrive%\\%nosuch%\\Temp");
  EXPECT_EQ(Get(u"OS"), u"Windows_NT");
  EXPECT_EQ(Get(u"TEMP"), u"C:\\%nosuch%\\Temp");

  // Read when asked: a new computer name shows at once.
  SetValue(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
           u"ComputerName", REG_SZ, u"NEWBOX");
  EXPECT_EQ(Get(u"COMPUTERNAME"), u"NEWBOX");
}

TEST_F(Environment, AMachineWithoutAComputerNameHasNoComputerName) {
  svtest::TestMachine bare;
  EXPECT_EQ(Get(u"COMPUTERNAME"), u"<none>");
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(Environment, ProcessesStartedInTheMachineGetItsValues) {
  const char16_t* system = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  SetValue(HKEY_LOCAL_MACHINE, system, u"Path", REG_EXPAND_SZ, u"%SystemRoot%\\system32");
  ASSERT_TRUE(win::testhook::RegisterHostProgram("env", "/usr/bin/env"));
  machine.WriteFile("C:\\Tools\\printenv.exe", "#!sv @bin/env\n");
  const DWORD ran = svtest::TestMachine::RunHidden("C:\\Tools\\printenv.exe");
  win::testhook::ClearHostPrograms();
  ASSERT_EQ(ran, 0u);
  std::string env = "\n";
  env += machine.ConsoleLog();
  EXPECT_NE(env.find("\nCOMPUTERNAME=SVDEMO01\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("HOSTBOX"), std::string::npos);
  EXPECT_NE(env.find("\nSystemRoot=C:\\WINNT\n"), std::string::npos);
  EXPECT_EQ(env.find("system32"), std::string::npos) << "the Windows search path is not the host's";
  EXPECT_NE(env.find("\nPATH="), std::string::npos);
}

}  // namespace
