// dblog -t <log> <database file>: records the transaction log the database
// file uses, in its header.
#include <cstdio>

#include "database_file.h"
#include "tool_common.h"

using namespace sqlany;
using namespace sqlany::tools;

int main(int argc, char** argv) {
  const char* tool = "dblog";
  Options o;
  std::string error, host;
  if (!ParseOptions(argc, argv, "t", "q y", &o, &error)) return Fail(tool, error);
  if (o.positional.size() != 1 || !o.Has("t") || o.Value("t").empty())
    return Fail(tool, "usage: dblog -t <transaction log> <database file>");
  if (!HostPathOf(o.positional[0], &host, &error)) return Fail(tool, error);
  std::string logHost;
  if (!HostPathOf(o.Value("t"), &logHost, &error)) return Fail(tool, error);
  DatabaseFileHeader header;
  if (!ReadDatabaseFile(host, &header, &error)) return Fail(tool, error);
  header.logPath = o.Value("t");
  if (!WriteDatabaseFile(host, header, &error)) return Fail(tool, error);
  std::printf("Transaction log of \"%s\" is \"%s\"\n", o.positional[0].c_str(), header.logPath.c_str());
  return 0;
}
