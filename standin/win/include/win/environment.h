// The environment of a process of the machine: the Windows environment
// values, which come from the machine, never from the host, and the ODBC
// files of unixODBC.
//
// Windows values. A process reads them with GetEnvironmentVariable, which
// answers from the machine's registry at the moment of the call:
//   COMPUTERNAME  HKLM SYSTEM\CurrentControlSet\Control\ComputerName\ActiveComputerName
//                 "ComputerName" (else ...\ComputerName\ComputerName)
//   SystemRoot    HKLM SOFTWARE\Microsoft\Windows NT\CurrentVersion "SystemRoot"
//                 (default C:\WINNT), and windir and SystemDrive from it
//   every value of HKLM SYSTEM\CurrentControlSet\Control\Session Manager\Environment,
//   then of HKCU Environment (REG_EXPAND_SZ values expanded)
// Names compare without regard to case. A host variable of the same name
// (the Linux host's COMPUTERNAME, say) is never seen. A process of the machine
// (SV_MACHINE set when the library is loaded) also has them in its C
// runtime's environment from its start, as on Windows, and so does every
// process started in the machine (all but the Windows search path, which
// means nothing to the host): getenv reads the machine's values.
//
// unixODBC. When the library is loaded, a process whose SV_MACHINE names a
// machine and that was given no ODBCSYSINI is pointed at the machine's files:
// ODBCSYSINI=$SV_MACHINE (odbcinst.ini and the system odbc.ini) and
// ODBCINI=$SV_MACHINE/odbc.user.ini. unixODBC keeps ODBCSYSINI from its first
// use for the life of the process, so this must happen before any library's
// first ODBC call, and it does: no caller has to.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "win/types.h"

namespace win {

enum : DWORD { ERROR_ENVVAR_NOT_FOUND = 203 };

// Windows semantics: the length without the terminator when the value fits
// `size` characters with its terminator, else the size it needs (terminator
// included) and nothing written; 0 with ERROR_ENVVAR_NOT_FOUND for a name
// the machine does not have. The 8-bit form uses the ANSI code page.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// The machine's Windows values as above, in that order, each name once.
std::vector<std::pair<std::u16string, std::u16string>> MachineEnvironment();
// The same as "NAME=value" entries (UTF-8) for a process started in the machine.
std::vector<std::string> MachineEnvironmentAssignments();

// Points unixODBC of this process at the files of the machine in machineRoot.
void UseMachineOdbcFiles(const std::string& machineRoot);

}  // namespace win
