// A process of a machine started with SV_MACHINE alone, as a program of the
// system is: prints the database type tabulor found at load, the ODBC folder
// unixODBC was given and the computer name its environment holds, so that a
// test sees that no caller has to set them up.
#include <cstdio>
#include <cstdlib>

#include "tabulor.h"

int main() {
  const char* folder = std::getenv("ODBCSYSINI");
  const char* computer = std::getenv("COMPUTERNAME");
  std::printf("%d %s %s\n", VXdb_GetDatabaseType(), folder ? folder : "", computer ? computer : "");
  return 0;
}
