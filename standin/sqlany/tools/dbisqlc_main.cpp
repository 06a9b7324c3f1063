// dbisqlc [-q] -c "<login>" <statement words>: runs a statement against the
// database the login names. Only CHECKPOINT is ever sent to it, and only
// CHECKPOINT is taken: no other text of a command line becomes SQL.
#include <cstdio>

#include "tool_common.h"

using namespace sqlany;
using namespace sqlany::tools;

int main(int argc, char** argv) {
  const char* tool = "dbisqlc";
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, "c", "q", &o, &error)) return Fail(tool, error);
  if (!o.Has("c") || o.positional.empty()) return Fail(tool, "usage: dbisqlc [-q] -c \"<connection>\" checkpoint");
  for (const auto& word : o.positional) {
    if (Lower(word) != "checkpoint") return Fail(tool, "statement not supported: " + word);
  }
  Login login;
  if (!Authenticate(o.Value("c"), &login, &error)) return Fail(tool, error);
  auto session = AdminOn(login, login.database, &error);
  if (!session || !session->Exec("CHECKPOINT", &error)) return Fail(tool, error);
  if (!o.Has("q")) std::printf("Checkpoint done\n");
  return 0;
}
