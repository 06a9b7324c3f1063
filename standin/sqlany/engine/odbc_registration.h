// The engine's ODBC driver as the machine's driver manager sees it: the
// machine's odbcinst.ini names it, with every trace off, and unixODBC of a
// process of the machine reads the machine's odbc.ini and odbcinst.ini.
#pragma once
#include <string>

namespace sqlany {

inline constexpr const char* kDriverName = "Adaptive Server Anywhere 7.0";

// The driver library of the build (lib/libsqlany_odbc.so beside svwin).
std::string DriverLibraryPath();

// Writes $machine/odbcinst.ini (atomically).
bool WriteDriverRegistration(const std::string& machineRoot, const std::string& driverLibrary,
                             std::string* error);

// Points unixODBC of this process at the machine (win::UseMachineOdbcFiles,
// which the stand-in already does when it is loaded with SV_MACHINE set): for
// a tool that makes a machine and then uses it. unixODBC keeps the
// ODBCSYSINI of its first use for the life of the process, so only a process
// that is not yet using ODBC can still be steered.
void UseMachineOdbcFiles(const std::string& machineRoot);

}  // namespace sqlany
