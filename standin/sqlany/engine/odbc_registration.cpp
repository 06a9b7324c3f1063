#include "odbc_registration.h"


#include "engine_home.h"
#include "win/environment.h"
#include "win/loader.h"

namespace sqlany {

std::string DriverLibraryPath() { return win::LibraryFolder() + "/libsqlany_odbc.so"; }

bool WriteDriverRegistration(const std::string& machineRoot, const std::string& driverLibrary,
                             std::string* error) {
  std::string text = std::string("# The ODBC drivers of the simulated server.\n") +
                     "[ODBC]\nTrace = No\nTraceFile = /dev/null\n\n"
                     "[ODBC Drivers]\n" + kDriverName + " = Installed\n\n"
                     "[" + kDriverName + "]\n"
                     "Description = The engine's ODBC driver\n"
                     "Driver = " + driverLibrary + "\n"
                     "CommLog = 0\nDebug = 0\nFileUsage = 0\n";
  if (!WriteFileAtomically(machineRoot + "/odbcinst.ini", text, 0644)) {
    *error = "cannot write " + machineRoot + "/odbcinst.ini";
    return false;
  }
  return true;
}

void UseMachineOdbcFiles(const std::string& machineRoot) { win::UseMachineOdbcFiles(machineRoot); }

}  // namespace sqlany
