// The command interpreter stand-in: its command text, and "cmd.exe /c del"
// and "cmd.exe /c <program> > <file>" run as the system runs them (hidden,
// from a machine made as every machine is, so C:\WINNT\system32\cmd.exe is
// there).
#include <gtest/gtest.h>

#include <string>

#include "command_text.h"
#include "test_machine.h"
#include "win/files.h"
#include "win/host_programs.h"
#include "win/last_error.h"
#include "win/processes.h"
#include "win/text.h"

namespace {

using cmdshell::CommandText;
using cmdshell::ParseCommandText;

// Each case gives the text and the words, output file and append flag it must yield; the last two
// show ">>" stuck to the word before it, and ">" stuck to the file with an argument after it.
TEST(CmdCommandText, SplitsWordsQuotesAndTheOutputFile) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::string outputFile;
    bool append;
  };
  const Case cases[] = {
      {"del D:\\Orvane\\backup\\vornlog1.log", {"del", "D:\\Orvane\\backup\\vornlog1.log"}, "", false},
      {"  del   \"D:\\a b\\c.txt\"  ", {"del", "D:\\a b\\c.txt"}, "", false},
      {"ipconfig /all > \"D:\\Orvane\\Data\\IP Configuration.txt\"",
       {"ipconfig", "/all"},
       "D:\\Orvane\\Data\\IP Configuration.txt",
       false},
      {"prog a>>D:\\out.txt", {"prog", "a"}, "D:\\out.txt", true},
      {"prog >D:\\out.txt b", {"prog", "b"}, "D:\\out.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CommandText command;
    std::string error;
    ASSERT_TRUE(ParseCommandText(c.text, &command, &error)) << error;
    EXPECT_EQ(command.words, c.words);
    EXPECT_EQ(command.outputFile, c.outputFile);
    EXPECT_EQ(command.append, c.append);
  }
}

// Each text must fail with a reason: the empty and blank texts have no command, the operator
// characters are refused outside quotes, "del \"open" leaves a quote open, "prog >" names no file
// and "prog > a > b" redirects twice.
TEST(CmdCommandText, RefusesWhatItDoesNotSupportWhole) {
  for (const char* text : {"", "   ", "del a & del b", "del a | more", "prog < in", "echo %PATH%", "del ^a",
                           "del \"open", "prog >", "prog > a > b"}) {
    CommandText command;
    std::string error;
    EXPECT_FALSE(ParseCommandText(text, &command, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// A single argument is taken whole; with several, only an argument holding a blank is quoted
// again, so ">" stays bare and the path after it is quoted.
TEST(CmdCommandText, JoinsArgumentsAsItsOwnCommandLine) {
  EXPECT_EQ(cmdshell::JoinArguments({"del D:\\x.log"}), "del D:\\x.log");
  EXPECT_EQ(cmdshell::JoinArguments({"del", "D:\\a b.log"}), "del \"D:\\a b.log\"");
  EXPECT_EQ(cmdshell::JoinArguments({"ipconfig", "/all", ">", "D:\\a b.txt"}), "ipconfig /all > \"D:\\a b.txt\"");
}

// Each test gets its own TestMachine; Run counts as output whatever the machine's console log
// gains while the command runs, which covers both of its streams.
class Cmd : public ::testing::Test {
 protected:
  struct Outcome {
    win::DWORD exitCode = 0;
    std::string output;  // what it printed, from the machine's console log
  };

  // Starts a command line hidden, as the system does, and waits for it.
  Outcome Run(const std::string& commandLine) {
    // Only the text the log gains after this point belongs to this command, so earlier runs in the
    // same test do not leak into its output.
    std::string before = machine_.ConsoleLog();
    Outcome outcome;
    outcome.exitCode = svtest::TestMachine::RunHidden(commandLine);
    outcome.output = machine_.ConsoleLog().substr(before.size());
    return outcome;
  }
  // Removes host programs a test registered, such as the "sh" of WriteScript.
  void TearDown() override { win::testhook::ClearHostPrograms(); }

  svtest::TestMachine machine_;
};

TEST_F(Cmd, EveryMachineHasItWhereTheSystemLooks) {
  EXPECT_TRUE(machine_.Exists("C:\\WINNT\\system32\\cmd.exe"));
  // cmd.exe is started by its plain name; del on a missing file answers 1.
  EXPECT_EQ(Run("cmd.exe /c \"del D:\\nothing.txt\" ").exitCode, 1u);
}

TEST_F(Cmd, DelRemovesOneFileWithTheMessagesOfWindows) {
  machine_.WriteFile("D:\\Orvane\\backup\\vornlog1.log", "log");
  // The whole command is one quoted argument, which JoinArguments passes on as it is.
  Outcome deleted = Run("cmd.exe /c \"del D:\\Orvane\\backup\\vornlog1.log\" ");
  EXPECT_EQ(deleted.exitCode, 0u);
  EXPECT_EQ(deleted.output, "");
  EXPECT_FALSE(machine_.Exists("D:\\Orvane\\backup\\vornlog1.log"));

  Outcome missing = Run("cmd.exe /c \"del D:\\Orvane\\backup\\vornlog1.log\" ");
  EXPECT_EQ(missing.exitCode, 1u);
  // The file is already gone, so the not-found error gives "Could Not Find <path>" and exit 1.
  EXPECT_EQ(missing.output, "Could Not Find D:\\Orvane\\backup\\vornlog1.log\r\n");

  machine_.WriteFile("D:\\Orvane\\backup\\locked.db", "db");
  std::u16string locked = u"D:\\Orvane\\backup\\locked.db";
  // A read-only file makes the delete fail with another error, so Del prints the path and then the
  // system's text, and the file stays.
  ASSERT_TRUE(win::SetFileAttributesW(locked.c_str(), win::FILE_ATTRIBUTE_READONLY));
  Outcome denied = Run("cmd.exe /c \"del D:\\Orvane\\backup\\locked.db\" ");
  EXPECT_EQ(denied.exitCode, 1u);
  EXPECT_EQ(denied.output, "D:\\Orvane\\backup\\locked.db\r\nAccess is denied.\r\n");
  EXPECT_TRUE(machine_.Exists("D:\\Orvane\\backup\\locked.db"));
}

TEST_F(Cmd, RefusesEverythingElseAndChangesNothing) {
  machine_.WriteFile("D:\\a.txt", "a");
  machine_.WriteFile("D:\\b.txt", "b");
  machine_.WriteFile("D:\\Folder\\c.txt", "c");
  struct Case {
    const char* line;
    win::DWORD exitCode;
    const char* says;
  };
  // "dir" is neither built in nor a program; "/k" and a missing switch stop in main; "&" is
  // refused by the parser; the wildcard gives the invalid-name text; two paths or a redirect give
  // del's syntax error; a folder is denied.
  const Case cases[] = {
      {"cmd.exe /c \"dir D:\\a.txt\"", 1, "'dir' is not recognized as an internal or external command,"},
      {"cmd.exe /c \"nosuchprogram /all\"", 1, "'nosuchprogram' is not recognized"},
      {"cmd.exe /k \"del D:\\a.txt\"", 1, "only \"/c <command>\""},
      {"cmd.exe", 1, "only \"/c <command>\""},
      {"cmd.exe /c \"del D:\\a.txt & del D:\\b.txt\"", 1, "'&' is not supported"},
      {"cmd.exe /c \"del D:\\*.txt\"", 1, "The filename, directory name, or volume label syntax is incorrect."},
      {"cmd.exe /c \"del D:\\a.txt D:\\b.txt\"", 1, "The syntax of the command is incorrect."},
      {"cmd.exe /c \"del D:\\a.txt > D:\\b.txt\"", 1, "The syntax of the command is incorrect."},
      {"cmd.exe /c \"del D:\\Folder\"", 1, "D:\\Folder\r\nAccess is denied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Outcome outcome = Run(c.line);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
  }
  // Checked after every case ran, so no refused line deleted or rewrote a file.
  EXPECT_EQ(machine_.ReadFile("D:\\a.txt"), "a");
  EXPECT_EQ(machine_.ReadFile("D:\\b.txt"), "b");
}

// A program of the machine: a launcher of the host's shell, which the test
// registers, running `script`.
void WriteScript(const svtest::TestMachine& machine, const std::string& windowsPath, const std::string& script) {
  // Registers the host shell under "sh" so that the machine file written next runs `script` with
  // it.
  ASSERT_TRUE(win::testhook::RegisterHostProgram("sh", "/bin/sh"));
  machine.WriteFile(windowsPath, "#!sv @bin/sh -c \"" + script + "\"\n");
}

TEST_F(Cmd, RunsAProgramAndSendsItsOutputToTheFile) {
  // Under sh -c, $0 is the first argument after the script, here "big world"; one line goes to
  // stdout, one to stderr, and the exit code is 3, so each can be checked apart.
  WriteScript(machine_, "C:\\WINNT\\system32\\greet.exe", "echo hello $0; echo trouble >&2; exit 3");
  Outcome run = Run("cmd.exe /c greet \"big world\" > D:\\Out\\greeting.txt");
  // D:\Out does not exist yet, so opening the output file fails with the path error before any
  // program is started.
  EXPECT_EQ(run.exitCode, 1u) << "the output file's folder is missing";
  EXPECT_EQ(run.output, "The system cannot find the path specified.\r\n");

  machine_.WriteFile("D:\\Out\\greeting.txt", "before\n");
  // The file is opened with "wb", so its "before\n" is replaced by the program's output.
  run = Run("cmd.exe /c greet \"big world\" > D:\\Out\\greeting.txt");
  EXPECT_EQ(run.exitCode, 3u) << "the program's own exit code";
  EXPECT_EQ(machine_.ReadFile("D:\\Out\\greeting.txt"), "hello big world\n");
  EXPECT_EQ(run.output, "trouble\n") << "errors are not redirected";

  // ">>" opens the file with "ab", so the second line follows the first.
  EXPECT_EQ(Run("cmd.exe /c \"greet again >> D:\\Out\\greeting.txt\"").exitCode, 3u);
  EXPECT_EQ(machine_.ReadFile("D:\\Out\\greeting.txt"), "hello big world\nhello again\n");

  // As in cmd.exe the file is made before the program is looked for.
  run = Run("cmd.exe /c \"nosuchprogram > D:\\Out\\none.txt\"");
  // The output file is created, empty, before CreateProcessW fails; the not-found error becomes
  // the "not recognized" message on stderr and exit 1.
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_NE(run.output.find("'nosuchprogram' is not recognized"), std::string::npos) << run.output;
  EXPECT_EQ(machine_.ReadFile("D:\\Out\\none.txt"), "");
}

}  // namespace
