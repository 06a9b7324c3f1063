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

// Points unixODBC of this process at the machine: ODBCSYSINI (the folder of
// odbcinst.ini and of the system odbc.ini) at the machine, ODBCINI at the
// machine's (empty) user file, so that no file of the host is read.
// unixODBC keeps the ODBCSYSINI of its first use for the life of the
// process (it reads ODBCINI at every use), so they must be set before the
// process's first ODBC call; a process that is not yet using ODBC is the
// only one this can still steer.
void UseMachineOdbcFiles(const std::string& machineRoot);

}  // namespace sqlany
