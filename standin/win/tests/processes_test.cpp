// Processes of the machine: command lines, launchers, create and wait,
// enumeration, termination, token privileges, and the confinement that keeps
// every host process out of reach.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process_test_support.h"
#include "win/clock.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/loader.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/text.h"

using namespace win;
using svtest::Eventually;
using svtest::ProcessMachine;

namespace {

TEST(CommandLine, SplitsAsTheWindowsRuntime) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"  prog\t a  ", {u"prog", u"a"}},
      {u"\"C:\\Program Files\\x.exe\" -v", {u"C:\\Program Files\\x.exe", u"-v"}},
      {u"C:\\dir\\\"x y\".exe z", {u"C:\\dir\\x y.exe", u"z"}},  // program: backslashes plain
      {u"p \"a b\" c", {u"p", u"a b", u"c"}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},             // backslashes not before a quote
      {u"p a\\\"b", {u"p", u"a\"b"}},               // 2n+1 backslashes: literal quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},     // 2n backslashes: n, quote closes
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},           // "" inside quotes
      {u"p \"\"", {u"p", u""}},                     // an empty argument
      {u"", {}},
  };
  // The line is converted to UTF-8 so the failure message can name the case that broke.
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgs(c.line), c.args) << ToUtf8(c.line);
}

// Fixture that adds start, close and listing helpers on top of ProcessMachine, whose machine ends
// whatever a test leaves running.
class Processes : public ProcessMachine {
 protected:
  // Starts a command line hidden; the handles are the test's to close.
  PROCESS_INFORMATION Start(const std::u16string& commandLine, const char16_t* folder = nullptr) {
    // CreateProcessW takes a writable command line, so the const argument is copied into a local
    // buffer first.
    std::u16string line = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // STARTF_USESHOWWINDOW makes wShowWindow count, so the program starts hidden.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // EXPECT rather than ASSERT lets the helper still return pi, with the error code in the
    // failure message; the calling test then goes on.
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                               &si, &pi))
        << "error " << GetLastError();
    return pi;
  }
  // Both handles from a successful Start belong to the test and must be closed by it.
  static void Close(const PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // EnumProcesses fills up to 1024 pids and reports the bytes written; dividing by sizeof(DWORD)
  // turns that into a count, so 12 bytes give three pids.
  std::vector<DWORD> Listed() {
    DWORD pids[1024], bytes = 0;
    EXPECT_TRUE(EnumProcesses(pids, sizeof pids, &bytes));
    return {pids, pids + bytes / sizeof(DWORD)};
  }
};

// The launcher's fixed arguments come first, then those of the command line. The command line
// names the program with different case and without ".exe", and the working folder is given in
// lower case; the program must still be found, and both spellings must resolve to the same files.
TEST_F(Processes, RunsALauncherHiddenWithItsArgumentsAndWorkingFolder) {
  svtest::WriteTestServiceLauncher(machine, "C:\\Tools\\echo args.exe",
                                   "--exit-code 7 --args-file C:\\args.txt --cwd-file C:\\cwd.txt");
  machine.WriteFile("D:\\Work\\.keep", "");
  // The C++ literal a\\\"b is a\"b on the command line: one backslash before a quote, so it
  // arrives as a"b.
  auto pi = Start(u"\"C:\\tools\\ECHO ARGS\" plain \"two words\" a\\\"b", u"d:\\work");
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  Close(pi);
  // Each argument lands on its own line in the args file, fixed ones first, and "two words" stays
  // one argument.
  EXPECT_EQ(machine.ReadFile("C:\\args.txt"),
            "--exit-code\n7\n--args-file\nC:\\args.txt\n--cwd-file\nC:\\cwd.txt\nplain\ntwo "
            "words\na\"b\n");
  // The program sees its working folder as the host path of D:\Work, though Start passed d:\work
  // in lower case.
  EXPECT_EQ(machine.ReadFile("C:\\cwd.txt"), machine.HostPath("D:\\Work"));
}

// Each file below fails to start in its own way and must give its own error code; none may run
// anything on the host.
TEST_F(Processes, ProgramsThatCannotRunFailWithTheirCode) {
  machine.WriteFile("C:\\Tools\\notes.exe", "just text\n");
  machine.WriteFile("C:\\Tools\\gone.exe", "#!sv @bin/no_such_program\n");
  // The launcher path climbs out of bin and back in with "..", and is refused as a bad format even
  // though it would name the same program.
  machine.WriteFile("C:\\Tools\\escape.exe", "#!sv @bin/../bin/sv_testservice\n");
  // A program name without the @bin/ prefix is refused as a bad format.
  machine.WriteFile("C:\\Tools\\relative.exe", "#!sv sv_testservice\n");
  // A machine's files are data: neither a host path nor a file marked
  // executable is a program, however the file got there.
  const std::string outside = machine.Root() + ".ran-on-the-host";
  // Both host.exe and script.exe would write the marker file outside the machine if they ran; its
  // absence at the end shows neither did.
  machine.WriteFile("C:\\Tools\\host.exe", "#!sv /bin/sh -c \"echo x > " + outside + "\"\n");
  machine.WriteFile("C:\\Tools\\script.exe", "#!/bin/sh\necho x > " + outside + "\n");
  // Marking files executable on the host must not make them runnable inside the machine, whether
  // they hold a shebang script or plain text.
  ASSERT_EQ(::chmod(machine.HostPath("C:\\Tools\\script.exe").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(machine.HostPath("C:\\Tools\\notes.exe").c_str(), 0755), 0);
  // The last case tries to climb above the machine's drive with "..", and answers access denied
  // rather than not found.
  struct Case {
    std::u16string line;
    DWORD error;
  } cases[] = {
      {u"C:\\Tools\\missing.exe", ERROR_FILE_NOT_FOUND},
      {u"C:\\Tools\\notes.exe", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Tools\\gone.exe", ERROR_FILE_NOT_FOUND},
      {u"C:\\Tools\\escape.exe", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Tools\\relative.exe", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Tools\\host.exe", ERROR_BAD_EXE_FORMAT},
      {u"C:\\Tools\\script.exe", ERROR_BAD_EXE_FORMAT},
      {u"C:\\..\\..\\bin\\sh.exe", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    std::u16string line = c.line;
    STARTUPINFOW si{};
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &pi));
    EXPECT_EQ(GetLastError(), c.error) << ToUtf8(c.line);
  }
  // The marker file sits beside the machine root, so only a command run on the host could have
  // made it.
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// A bare "tool" is found in C:\WINNT\system32 with ".exe" added, while "local /x" is found in the
// working folder D:\Here; exit codes 3 and 4 tell which launcher ran.
TEST_F(Processes, FindsAProgramWithoutFolderOrExtension) {
  svtest::WriteTestServiceLauncher(machine, "C:\\WINNT\\system32\\tool.exe", "--exit-code 3");
  svtest::WriteTestServiceLauncher(machine, "D:\\Here\\local.exe", "--exit-code 4");
  // Each tuple holds the command line, the working folder and the expected exit code.
  for (auto [line, folder, expected] :
       {std::tuple{u"tool", u"C:\\", 3u}, std::tuple{u"local /x", u"D:\\Here", 4u}}) {
    auto pi = Start(line, folder);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, expected);
    Close(pi);
  }
}

// Without quotes, a path with blanks is cut at each blank in turn and the
// first cut that names a file runs, with the rest of the line as arguments.
TEST_F(Processes, AnUnquotedPathWithBlanksRunsTheFirstCutThatNamesAFile) {
  svtest::WriteTestServiceLauncher(machine, "C:\\Program Files\\Svc\\svstub2.exe",
                                   "--exit-code 5 --args-file C:\\args.txt");
  svtest::WriteTestServiceLauncher(machine, "D:\\Big Tools\\run me.exe", "--exit-code 6");
  svtest::WriteTestServiceLauncher(machine, "D:\\Big.exe", "--exit-code 7");
  // With or without ".exe", the unquoted Program Files line is cut first at "C:\Program", which
  // names nothing, and then at the full launcher path, leaving "one" and "two three" as arguments.
  // Unquoted, "D:\Big Tools\run me.exe" is first cut at "D:\Big", which becomes D:\Big.exe and
  // exits with 7. Only the quoted form reaches run me.exe and exits with 6.
  struct Case {
    std::u16string line;
    DWORD exitCode;
  } cases[] = {
      {u"C:\\Program Files\\Svc\\svstub2.exe one \"two three\"", 5},
      {u"C:\\Program Files\\Svc\\svstub2 one \"two three\"", 5},
      {u"D:\\Big Tools\\run me.exe", 7},  // D:\Big.exe comes first, as on the platform
      {u"\"D:\\Big Tools\\run me.exe\"", 6},
  };
  for (const auto& c : cases) {
    auto pi = Start(c.line);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0) << ToUtf8(c.line);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, c.exitCode) << ToUtf8(c.line);
    Close(pi);
  }
  // Both code-5 cases pass the same arguments, so the args file reads the same whichever wrote it
  // last.
  EXPECT_EQ(machine.ReadFile("C:\\args.txt"),
            "--exit-code\n5\n--args-file\nC:\\args.txt\none\ntwo three\n");
  // A line where no cut names a file fails as not found.
  std::u16string missing = u"C:\\Program Files\\Nothing\\here.exe";
  STARTUPINFOW si{};
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Processes, ListsTheMachinesProcessesByBaseNameAndTerminatesThem) {
  svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\alpha.exe");
  svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\beta.exe");
  auto a = Start(u"C:\\Svc\\alpha.exe");
  // The second start spells folder and name in other case; the process is still found and keeps
  // the name as written.
  auto b = Start(u"c:\\svc\\BETA.EXE");
  auto listed = Listed();
  EXPECT_NE(std::find(listed.begin(), listed.end(), a.dwProcessId), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), b.dwProcessId), listed.end());

  // Query and VM-read rights are enough to enumerate modules and read their names; without
  // PROCESS_TERMINATE the termination below must fail.
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, b.dwProcessId);
  ASSERT_NE(h, nullptr);
  HMODULE module = nullptr;
  DWORD needed = 0;
  // Only the first module is requested, so the buffer holds one HMODULE.
  ASSERT_TRUE(EnumProcessModules(h, &module, sizeof module, &needed));
  char16_t name[MAX_PATH];
  // "BETA.EXE" has 8 characters, and the count leaves out the terminator.
  ASSERT_EQ(GetModuleBaseNameW(h, module, name, MAX_PATH), 8u);
  EXPECT_EQ(std::u16string(name), u"BETA.EXE");  // the image as the command line wrote it
  // A 3-character buffer takes two characters and the terminator, so the call answers 2.
  EXPECT_EQ(GetModuleBaseNameW(h, module, name, 3), 2u);  // cut to the buffer
  EXPECT_EQ(std::u16string(name), u"BE");
  EXPECT_FALSE(TerminateProcess(h, 1));  // opened without PROCESS_TERMINATE
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);

  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(a.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The handle from Start carries the terminate right, and 42 becomes the exit code.
  ASSERT_TRUE(TerminateProcess(a.hProcess, 42));
  ASSERT_EQ(WaitForSingleObject(a.hProcess, INFINITE), WAIT_OBJECT_0);
  GetExitCodeProcess(a.hProcess, &code);
  EXPECT_EQ(code, 42u);
  // Once the process has ended, its pid leaves the list and can no longer be opened.
  listed = Listed();
  EXPECT_EQ(std::find(listed.begin(), listed.end(), a.dwProcessId), listed.end());
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, a.dwProcessId), nullptr);
  Close(a);
  Close(b);
}

// A program may hand its pid to others the moment it runs (the backup
// worker writes it in its run state): however slow its parent is to enter
// it in the machine's list, the program never runs unlisted.
TEST_F(Processes, AProgramRunsOnlyOnceTheMachineListsIt) {
  // The service program writes to C:\seen.txt what it found about its own listing; only "listed"
  // passes.
  svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\seen.exe", "--exit-code 0 --seen-file C:\\seen.txt");
  // The SpawnRegistration setting makes the parent slow to register, as the test's comment
  // describes. It is set before both starts, so the CreateProcessW path and the detached path both
  // run slowed.
  fault::SetFault("SpawnRegistration", 300);
  auto pi = Start(u"C:\\Svc\\seen.exe");
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  Close(pi);
  EXPECT_EQ(machine.ReadFile("C:\\seen.txt"), "listed");
  // The file is emptied so the second run's answer can be told apart from the first.
  machine.WriteFile("C:\\seen.txt", "");
  DWORD pid = 0;
  // StartDetachedProcess hands back only a pid and no handle, so the test polls the seen file with
  // Eventually instead of waiting.
  ASSERT_EQ(StartDetachedProcess(u"C:\\Svc\\seen.exe", u"C:\\", {}, &pid), ERROR_SUCCESS);
  // The setting is cleared only after the detached start has returned, so that spawn also ran with
  // slow registration.
  fault::ClearFaults();
  EXPECT_TRUE(Eventually([&] { return !machine.ReadFile("C:\\seen.txt").empty(); }));
  EXPECT_EQ(machine.ReadFile("C:\\seen.txt"), "listed");
}

TEST_F(Processes, AFiniteWaitPassesItsTimeToTheSleeper) {
  svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\idle.exe");
  auto pi = Start(u"C:\\Svc\\idle.exe");
  DWORD slept = 0;
  // The installed sleeper only adds up milliseconds. The 1000 ms timeout therefore costs no real
  // time, and the sum shows that the wait handed its whole timeout to the sleeper.
  SetSleepForTest([&](DWORD ms) { slept += ms; });
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000), WAIT_TIMEOUT);
  EXPECT_EQ(slept, 1000u);
  Close(pi);
}

// A host process (a child of this test, outside the machine) can be neither
// listed, opened nor signalled, even when a stale registry entry names its pid.
TEST_F(Processes, AHostProcessIsOutOfReach) {
  // The pipe holds the child alive: it blocks reading until the parent closes the write end, so it
  // still runs during the checks and then ends by itself.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t host = fork();
  if (host == 0) {
    char byte;
    // The child drops its copy of the write end; otherwise its read would never see end of file
    // when the parent closes its own.
    close(gate[1]);
    ssize_t ignored = read(gate[0], &byte, 1);  // ends when the test closes the pipe
    (void)ignored;
    // _exit ends the forked child without running the test framework's exit handlers copied from
    // the parent.
    _exit(0);
  }
  close(gate[0]);
  ASSERT_GT(host, 0);
  const DWORD pid = static_cast<DWORD>(host);

  // A stale entry: the pid as an ended machine process once had it.
  std::filesystem::create_directories(MachinePath("run/processes"));
  // The entry file names the host pid as if it were a machine process; the checks below show such
  // a file alone does not make the pid reachable.
  std::ofstream(MachinePath("run/processes/" + std::to_string(host))) << "1\nC:\\x\\victim.exe\n";

  auto listed = Listed();
  EXPECT_EQ(std::find(listed.begin(), listed.end(), pid), listed.end());
  EXPECT_FALSE(IsMachineProcess(pid));
  // Opening the host pid fails with invalid parameter, the answer for a pid that is not there.
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The test's own pid is out of reach too.
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(getpid())), nullptr);

  int status = 0;
  // WNOHANG returns 0 while the child still runs, which shows none of the calls above ended it.
  EXPECT_EQ(waitpid(host, &status, WNOHANG), 0) << "the host process must still run";
  // Closing the write end makes the child's read return end of file, so it exits with 0 on its
  // own.
  close(gate[1]);
  ASSERT_EQ(waitpid(host, &status, 0), host);
  EXPECT_TRUE(WIFEXITED(status)) << "the host process must end on its own, unsignalled";
}

TEST_F(Processes, TokenPrivilegesAreLookedUpAndAdjusted) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // The lookup ignores the case of the privilege name, and the LUID's low part is checked as 20.
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"sedebugprivilege", &tp.Privileges[0].Luid));
  EXPECT_EQ(tp.Privileges[0].Luid.LowPart, 20u);
  EXPECT_FALSE(IsPrivilegeEnabled(token, u"SeDebugPrivilege"));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  // Success sets the last error to ERROR_SUCCESS, since callers read it after
  // AdjustTokenPrivileges to see whether everything was assigned.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(IsPrivilegeEnabled(token, u"SeDebugPrivilege"));

  LUID luid{};
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
  // An unknown LUID still returns TRUE; only the last error ERROR_NOT_ALL_ASSIGNED shows the
  // change took no effect.
  tp.Privileges[0].Luid = {9999, 0};
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);

  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  // Only the shutdown privilege is recorded among the machine's actions; the debug privilege
  // enabled earlier leaves no entry.
  EXPECT_EQ(machine.Actions(), std::vector<std::string>{"privilege enabled: SeShutdownPrivilege"});
  CloseHandle(token);

  // A token opened only for query cannot be adjusted and answers access denied.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(token);
}

TEST_F(Processes, PsapiByNameListsTheSameProcesses) {
  svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\gamma.exe");
  auto pi = Start(u"C:\\Svc\\gamma.exe");
  // The library loaded by name gives an EnumProcesses that lists the same processes. In this fresh
  // machine, that is only the one process started here.
  HMODULE psapi = LoadLibraryW(u"PSAPI.DLL");
  ASSERT_NE(psapi, nullptr);
  auto enumProcesses = reinterpret_cast<EnumProcessesProc>(GetProcAddress(psapi, "EnumProcesses"));
  ASSERT_NE(enumProcesses, nullptr);
  DWORD pids[16], bytes = 0;
  ASSERT_TRUE(enumProcesses(pids, sizeof pids, &bytes));
  EXPECT_EQ(std::vector<DWORD>(pids, pids + bytes / sizeof(DWORD)), std::vector<DWORD>{pi.dwProcessId});

  // The injected error makes the listing fail through the loaded entry point as well.
  fault::SetFault("EnumProcesses", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(enumProcesses(pids, sizeof pids, &bytes));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  fault::ClearFaults();  // the machine's processes are ended through the same list
  FreeLibrary(psapi);
  Close(pi);
}

// A test machine ends what still runs in it, even when the test left a fault
// on the process listing (which the end itself lists with).
TEST(TestMachineEnd, EndsItsProcessesWhateverFaultTheTestLeft) {
  // The pid is kept outside the block so it can be checked after the machine is destroyed.
  DWORD pid = 0;
  {
    svtest::TestMachine machine;
    svtest::WriteTestServiceLauncher(machine, "C:\\Svc\\left.exe");
    std::u16string line = u"C:\\Svc\\left.exe";
    STARTUPINFOW si{};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    pid = pi.dwProcessId;
    // The error is still set when the machine's destructor runs at the closing brace.
    fault::SetFault("EnumProcesses", ERROR_ACCESS_DENIED);
  }
  // /proc/<pid>/stat holds the state letter two characters after the last ')', since the command
  // name in parentheses may itself contain ')'. A missing file, text too short, or state Z or X
  // counts as ended.
  auto ended = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
           text[close + 2] == 'X';
  };
  EXPECT_TRUE(Eventually(ended)) << "process " << pid << " outlived its machine";
}

}  // namespace
