// A process of a machine started with SV_MACHINE alone, as a program of the
// system is: prints the database type tabulor found at load and the ODBC
// folder unixODBC was given, so that a test sees that no caller has to
// point unixODBC at the machine.
#include <cstdio>
#include <cstdlib>

#include "tabulor.h"

int main() {
  const char* folder = std::getenv("ODBCSYSINI");
  std::printf("%d %s\n", VXdb_GetDatabaseType(), folder ? folder : "");
  return 0;
}
