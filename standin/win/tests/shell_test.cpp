/*
 * Checks that WinExec and ShellExecuteW start nothing and instead record each call as one line of
 * UTF-8 text in the TestMachine's action log. Each case builds a fresh machine, so the log holds
 * only that case's record. Success is checked against the Windows rule that launch results above
 * 31 or 32 mean success. A call with no command or file is rejected with its Windows error and
 * records nothing.
 */
#include "win/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_machine.h"
#include "win/last_error.h"

using namespace win;

namespace {

TEST(Shell, WinExecRecordsTheAnsiCommandLineAsUtf8) {
  struct Case {
    const char* commandLine;
    const char* recorded;
  };
  const Case cases[] = {
      {"notepad D:\\Orvane\\Data\\readystep.log", "exec notepad D:\\Orvane\\Data\\readystep.log"},
      {"notepad D:\\caf\xE9.log", "exec notepad D:\\caf\xC3\xA9.log"},  // Latin-1 range
      {"notepad D:\\\x80.log", "exec notepad D:\\\xE2\x82\xAC.log"},     // CP1252 only: the euro sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    svtest::TestMachine machine;
    EXPECT_GT(WinExec(c.commandLine, SW_SHOWNORMAL), 31u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(machine.Actions(), std::vector<std::string>{c.recorded});
  }
}

TEST(Shell, ShellExecuteRecordsVerbFileAndParameters) {
  struct Case {
    const char16_t* verb;
    const char16_t* file;
    const char16_t* parameters;
    const char* recorded;
  };
  const Case cases[] = {
      {nullptr, u"D:\\page.htm", nullptr, "shell open D:\\page.htm"},
      {nullptr, u"D:\\page.htm", u"", "shell open D:\\page.htm"},
      {u"print", u"D:\\page.htm", nullptr, "shell print D:\\page.htm"},
      {nullptr, u"C:\\Program Files\\Web\\browse.exe", u"C:\\\\SV_FreeDiskSpace.htm",
       "shell open C:\\Program Files\\Web\\browse.exe C:\\\\SV_FreeDiskSpace.htm"},
      {nullptr, u"D:\\\u20ACuro.htm", nullptr, "shell open D:\\\xE2\x82\xAC" "uro.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    svtest::TestMachine machine;
    HINSTANCE answer = ShellExecuteW(nullptr, c.verb, c.file, c.parameters, nullptr, SW_SHOWNORMAL);
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(answer), 32u);
    EXPECT_EQ(machine.Actions(), std::vector<std::string>{c.recorded});
  }
}

TEST(Shell, CallsWithoutACommandOrFileRecordNothing) {
  svtest::TestMachine machine;
  EXPECT_EQ(WinExec(nullptr, SW_SHOWNORMAL), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ShellExecuteW(nullptr, nullptr, nullptr, u"x", nullptr, SW_SHOWNORMAL),
            reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(ERROR_FILE_NOT_FOUND)));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(machine.Actions().empty());
}

}  // namespace
