// dberase [-q] [-y] <file>: the database the file stands for, the file and
// its transaction log, all gone. A file that is no database file of this
// engine is left alone.
#include <cstdio>
#include <filesystem>

#include "cluster_copy.h"
#include "database_file.h"
#include "product_database.h"
#include "tool_common.h"
#include "win/machine.h"

using namespace sqlany;
using namespace sqlany::tools;

int main(int argc, char** argv) {
  const char* tool = "dberase";
  Options o;
  std::string error, fileHost, logHost, socket;
  if (!ParseOptions(argc, argv, "", "q y", &o, &error)) return Fail(tool, error);
  if (o.positional.size() != 1) return Fail(tool, "usage: dberase [-q] [-y] <file>");
  if (!HostPathOf(o.positional[0], &fileHost, &error)) return Fail(tool, error);
  DatabaseFileHeader header;
  if (!ReadDatabaseFile(fileHost, &header, &error)) return Fail(tool, error);
  if (!header.logPath.empty() && !HostPathOf(header.logPath, &logHost, &error)) return Fail(tool, error);
  const EngineHome home = HomeOfMachine(win::MachineRoot());
  SweepClusterCopies(home);
  if (!header.instance.empty()) {
    // A copy of the cluster names the live database: the copy goes, never it.
    ClusterCopy copy = ClusterCopyOf(home, header.instance);
    if (ClusterCopyInUse(copy)) return Fail(tool, "\"" + o.positional[0] + "\" is in use");
    if (!RemoveClusterCopy(copy, &error)) return Fail(tool, error);
  } else {
    if (!RunningEngineSocket(&socket, &error)) return Fail(tool, error);
    auto session = AdminSession::Connect(socket, "postgres", &error);
    if (!session || !DropProductDatabase(*session, header.database, &error)) return Fail(tool, error);
  }
  std::error_code ec;
  if (!logHost.empty()) std::filesystem::remove(logHost, ec);
  if (!std::filesystem::remove(fileHost, ec) || ec)
    return Fail(tool, "cannot delete \"" + o.positional[0] + "\"");
  if (!o.Has("q")) std::printf("Database \"%s\" erased\n", o.positional[0].c_str());
  return 0;
}
