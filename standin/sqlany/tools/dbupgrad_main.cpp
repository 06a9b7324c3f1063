// dbupgrad [-i] [-j] [-q] -c "<login>": converts the database of the login
// to this engine's format: after the login is checked, the database is
// marked converted (the setting sqlany.file_format).
#include <cstdio>

#include "tool_common.h"

using namespace sqlany;
using namespace sqlany::tools;

int main(int argc, char** argv) {
  const char* tool = "dbupgrad";
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, "c", "i j q", &o, &error)) return Fail(tool, error);
  if (!o.Has("c") || !o.positional.empty()) return Fail(tool, "usage: dbupgrad [-i] [-j] [-q] -c \"<connection>\"");
  Login login;
  if (!Authenticate(o.Value("c"), &login, &error)) return Fail(tool, error);
  auto session = AdminOn(login, "postgres", &error);
  if (!session || !session->Exec("ALTER DATABASE " + session->Identifier(login.database) +
                                     " SET sqlany.file_format = '7'", &error))
    return Fail(tool, error);
  if (!o.Has("q")) std::printf("Database upgrade completed\n");
  return 0;
}
