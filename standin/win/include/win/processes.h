// Processes of the simulated server: create (hidden) and wait, enumerate,
// open, terminate, and the token privileges around termination.
//
// Confinement. Only processes started inside this machine exist for these
// calls. Every process created here (CreateProcess, a service start) is
// entered in the machine's process registry, $SV_MACHINE/run/processes/<pid>,
// with its start time (field 22 of /proc/<pid>/stat) and its Windows image.
// A pid counts as a process of the machine only while /proc/<pid> shows the
// same start time and the process has not ended (a zombie has ended). Host
// processes are never listed, opened or signalled: OpenProcess of any other
// pid fails with ERROR_INVALID_PARAMETER, as Windows does for a pid that does
// not exist, and a signal is sent only through a pidfd taken after that check.
//
// Program mapping. The program of a command line (its first word, or for an
// unquoted path with blanks the first cut that names a file, see
// CommandLineProgramAndArgs) is a Windows executable
// path ("D:\SQLANY\win32\dbsrv7.exe"; ".exe" is added when the name has no
// extension; a name without a folder is looked for in the working folder,
// then in C:\WINNT\system32 and C:\WINNT). It maps to a file of the machine
// (MapPath), which must be a launcher: a text file whose first line is
//         #!sv @bin/<name> [fixed arguments]
// naming a program of the build's bin folder (BuildProgramFolder(),
// loader.h; a test may register another host program under a name,
// host_programs.h). The fixed arguments are split at blanks, "double quotes"
// group. The program runs with argv = <program>, the fixed arguments, then
// the command line's own arguments after the first word. A machine's files
// are data: a file with its execute bit set, or a launcher naming a host
// path, is no program.
// Anything else fails with ERROR_BAD_EXE_FORMAT. The arguments after the
// program are split with the Windows rules (CommandLineToArgs) and passed
// as UTF-8; no shell is ever involved.
//
// Every child gets SV_MACHINE set to this process's machine, SV_CWD to its
// Windows working folder and the machine's Windows environment values
// (environment.h); its host working folder is the mapped one. A child
// started hidden (STARTF_USESHOWWINDOW with SW_HIDE, or CREATE_NO_WINDOW) has
// stdin from /dev/null and its output appended to $SV_MACHINE/run/console.log.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "win/loader.h"
#include "win/types.h"

namespace win {

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);

enum : DWORD {
  ERROR_BAD_EXE_FORMAT = 193,
  STARTF_USESHOWWINDOW = 0x0001,
  STARTF_USESIZE = 0x0002,
  STARTF_USEPOSITION = 0x0004,
  CREATE_NO_WINDOW = 0x08000000,
  DETACHED_PROCESS = 0x00000008,
  INFINITE = 0xFFFFFFFF,
  WAIT_OBJECT_0 = 0,
  WAIT_TIMEOUT = 258,
  WAIT_FAILED = 0xFFFFFFFF,
  STILL_ACTIVE = 259,
  PROCESS_TERMINATE = 0x0001,
  PROCESS_VM_READ = 0x0010,
  PROCESS_QUERY_INFORMATION = 0x0400,
  SYNCHRONIZE = 0x00100000,
  PROCESS_ALL_ACCESS = 0x001F0FFF,
  TOKEN_QUERY = 0x0008,
  TOKEN_ADJUST_PRIVILEGES = 0x0020,
  SE_PRIVILEGE_ENABLED = 0x00000002,
};

enum : WORD { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINNOACTIVE = 7 };

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Create a process of the machine (see above). commandLine is required and
// the application name must be null or name the same program. The handles
// in *info are closed with CloseHandle; the thread handle only exists to be
// closed. Environment blocks are not supported (must be null).
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, const void* processAttributes,
                    const void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    const void* environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* info);
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, const void* processAttributes,
                    const void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    const void* environment, LPCSTR currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* info);

// Waits for a process handle: WAIT_OBJECT_0 once it has ended, WAIT_TIMEOUT
// after the time-out. A finite wait passes its time through Sleep (clock.h),
// so a test's sleeper sees it.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);  // STILL_ACTIVE while running
BOOL CloseHandle(HANDLE handle);

HANDLE GetCurrentProcess();  // a pseudo handle, as Windows
DWORD GetCurrentProcessId();
DWORD GetProcessId(HANDLE process);
// Opens a process of the machine; any other pid fails (87).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// Kills the process (SIGKILL) after checking again that it is still the
// machine's process; needs PROCESS_TERMINATE. Fault hook "TerminateProcess".
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// Token privileges. Every privilege of the table is held and starts
// disabled. A process has one token: what AdjustTokenPrivileges enables
// through one handle, every handle to it sees, for the life of the process
// (or until a test points it at another machine). Fault hooks
// "OpenProcessToken", "LookupPrivilegeValue", "AdjustTokenPrivileges".
struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid);  // 1313 unknown
BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, LUID* luid);
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState,
                           DWORD bufferLength, TOKEN_PRIVILEGES* previousState,
                           DWORD* returnLength);
// Tests: whether the named privilege is enabled in the token.
bool IsPrivilegeEnabled(HANDLE token, const char16_t* name);

// Process status (the entries of PSAPI.DLL, which forwards to these).
// EnumProcesses lists the machine's live processes (fault hook
// "EnumProcesses"); a process has one module, its image, whose base name is
// the file name of its Windows image path ("dbsrv7.exe").
BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName, DWORD size);
using EnumProcessesProc = BOOL (*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesProc = BOOL (*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleBaseNameWProc = DWORD (*)(HANDLE, HMODULE, LPWSTR, DWORD);

// Windows command-line splitting (the rules of the C runtime: blanks and
// tabs separate, "..." groups, "" inside quotes is a quote, 2n backslashes
// before a quote are n backslashes, 2n+1 are n and a literal quote). The
// first word is the program: it ends at the first blank outside quotes and
// backslashes are plain characters in it.
std::vector<std::u16string> CommandLineToArgs(std::u16string_view commandLine);

// A command line as CreateProcess reads it without an application name: a
// quoted first word is the program as quoted; an unquoted one is cut at each
// blank in turn, left to right, and the first cut that names an existing
// file is the program ("C:\Program Files\Svc\x.exe -v" tries "C:\Program",
// then "C:\Program Files\Svc\x.exe"). When no cut does, the first word
// stands (and is not found). The arguments after the program follow, split as
// CommandLineToArgs splits them.
std::vector<std::u16string> CommandLineProgramAndArgs(std::u16string_view commandLine,
                                                      const std::u16string& workingFolder);

// The host program a Windows executable path stands for (see above).
struct HostProgram {
  std::string path;                 // host executable
  std::vector<std::string> fixedArgs;  // from the launcher line
  std::u16string windowsImage;      // the Windows path it was found at
};
DWORD ResolveProgram(const std::u16string& program, const std::u16string& workingFolder,
                     HostProgram* out);

// Starts a command line as a process detached from the caller (own session,
// not the caller's child, output to run/console.log). For the service
// manager. extraEnv holds "NAME=value" entries.
DWORD StartDetachedProcess(const std::u16string& commandLine, const std::u16string& workingFolder,
                           const std::vector<std::string>& extraEnv, DWORD* processId);

// Whether pid is a live process of this machine (see above).
bool IsMachineProcess(DWORD processId);
// The Windows image of a live machine process ("" when it is none).
std::u16string MachineProcessImage(DWORD processId);

}  // namespace win
