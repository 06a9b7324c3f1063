// dbinit [-i] [-j] [-z <collation>] [-q] [-p <page size>] <file> [-t <log>]:
// a new, empty product database of the running engine with its database
// file and transaction log. The cluster name is the file's base name.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "database_file.h"
#include "product_database.h"
#include "tool_common.h"

using namespace sqlany;
using namespace sqlany::tools;

int main(int argc, char** argv) {
  const char* tool = "dbinit";
  Options o;
  std::string error, fileHost, logHost, socket;
  if (!ParseOptions(argc, argv, "p t z", "i j q b c", &o, &error)) return Fail(tool, error);
  // The log option may follow the file, as the installer writes it.
  std::vector<std::string> rest = o.positional;
  std::string logWin = o.Value("t");
  if (rest.size() == 3 && (rest[1] == "-t" || rest[1] == "-T")) {
    logWin = rest[2];
    rest.resize(1);
  }
  if (rest.size() != 1) return Fail(tool, "usage: dbinit [-p <page size>] [-z <collation>] <file> [-t <log>]");
  unsigned pageSize = 4096;
  if (o.Has("p")) {
    std::string p = o.Value("p");
    pageSize = p.find_first_not_of("0123456789") == std::string::npos && p.size() < 6 ? std::stoul(p) : 0;
  }
  if (pageSize < 1024 || pageSize > 32768 || (pageSize & (pageSize - 1)) != 0)
    return Fail(tool, "page size must be 1024, 2048, 4096, 8192, 16384 or 32768");
  std::string collation = o.Value("z");
  if (!collation.empty() && collation != "SJIS") return Fail(tool, "unknown collation " + collation);
  std::string fileWin = rest[0];
  std::string base = fileWin.substr(fileWin.find_last_of("\\/:") + 1);
  std::string name = ClusterDatabaseName(base.substr(0, base.find('.')));
  if (name.empty()) return Fail(tool, "\"" + fileWin + "\" cannot name a database");
  if (!HostPathOf(fileWin, &fileHost, &error)) return Fail(tool, error);
  if (!logWin.empty() && !HostPathOf(logWin, &logHost, &error)) return Fail(tool, error);
  std::error_code ec;
  if (std::filesystem::exists(fileHost, ec)) return Fail(tool, "\"" + fileWin + "\" already exists");
  if (!RunningEngineSocket(&socket, &error)) return Fail(tool, error);
  auto session = AdminSession::Connect(socket, "postgres", &error);
  bool exists = false;
  if (!session || !ProductDatabaseExists(*session, name, &exists, &error)) return Fail(tool, error);
  if (exists) return Fail(tool, "a database " + name + " already exists");

  if (!CreateProductDatabase(*session, {name, fileWin, pageSize}, &error)) return Fail(tool, error);
  if (!collation.empty())
    session->Exec("ALTER DATABASE " + session->Identifier(name) + " SET sqlany.collation = " +
                  session->Literal(collation), &error);
  std::filesystem::create_directories(std::filesystem::path(fileHost).parent_path(), ec);
  bool ok = WriteDatabaseFile(fileHost, {name, pageSize, logWin}, &error) &&
            GrowDatabaseFile(fileHost, 64ull * pageSize, &error);
  if (ok && !logHost.empty()) {
    std::filesystem::create_directories(std::filesystem::path(logHost).parent_path(), ec);
    ok = static_cast<bool>(std::ofstream(logHost, std::ios::binary | std::ios::trunc));
    if (!ok) error = "cannot write \"" + logWin + "\"";
  }
  if (!ok) {
    std::string ignored;
    DropProductDatabase(*session, name, &ignored);
    std::filesystem::remove(fileHost, ec);
    return Fail(tool, error);
  }
  if (!o.Has("q")) std::printf("Database \"%s\" created\n", fileWin.c_str());
  return 0;
}
