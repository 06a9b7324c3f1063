/*
 * Shared helpers for the command-line tools: print errors, map Windows-style paths to host paths,
 * check a login against PostgreSQL, open admin sessions, find the running engine's socket
 * directory, and parse command-line flags. Most helpers return false and put a message in *error.
 * Fail instead prints the message and returns exit code 1. ParseOptions fills an Options whose
 * flags keep command-line order, so Has and Value report the first match for a name.
 */
#include "tool_common.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdio>

#include "connect_attributes.h"
#include "engine_home.h"
#include "win/machine.h"

namespace sqlany::tools {

int Fail(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return 1;
}

bool HostPathOf(const std::string& windowsPath, std::string* host, std::string* error) {
  try {
    // A result of 0 from MapPathA means success; any other result falls through to the "not a path
    // of this machine" message.
    if (win::MapPathA(windowsPath, *host) == 0) return true;
  } catch (const win::MachineError& e) {
    *error = e.what();
    return false;
  }
  *error = "\"" + windowsPath + "\" is not a path of this machine";
  return false;
}

bool Authenticate(const std::string& connectString, Login* login, std::string* error) {
  ConnectTarget target;
  ConnectFailure failure;
  if (!ResolveTarget(ParseConnectString(connectString), &target, &failure)) {
    *error = failure.message;
    return false;
  }
  // Keyword arrays, so no value is ever parsed as part of a connection string.
  const char* keys[] = {"host", "dbname", "user", "password", "sslmode", nullptr};
  const char* values[] = {target.socketDir.c_str(), target.database.c_str(), target.user.c_str(),
                          target.password.c_str(), "disable", nullptr};
  // The connection only proves the credentials work and is closed at once; login receives the
  // target fields but never the password.
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  bool ok = PQstatus(conn) == CONNECTION_OK;
  // Every failed status gets the same message, so a wrong password and an unreachable server look
  // alike to the user.
  if (!ok) *error = "Invalid user ID or password, or the database is not available";
  PQfinish(conn);
  if (!ok) return false;
  login->socketDir = target.socketDir;
  login->database = target.database;
  login->user = target.user;
  login->databaseFile = target.databaseFile;
  return true;
}

std::unique_ptr<AdminSession> AdminOn(const Login& login, const std::string& database,
                                      std::string* error) {
  return AdminSession::Connect(login.socketDir, database, error);
}

bool RunningEngineSocket(std::string* socketDir, std::string* error) {
  EngineState state;
  try {
    // Success needs a readable state file, a status of exactly "running" and a non-empty socket
    // directory; anything else gives "Database server not found".
    if (ReadEngineState(HomeOfMachine(win::MachineRoot()).StateFile(), &state) &&
        state.status == "running" && !state.socketDir.empty()) {
      *socketDir = state.socketDir;
      return true;
    }
  } catch (const win::MachineError& e) {
    *error = e.what();
    return false;
  }
  *error = "Database server not found";
  return false;
}

bool Options::Has(const std::string& flag) const {
  for (const auto& f : flags)
    if (f.first == flag) return true;
  return false;
}

std::string Options::Value(const std::string& flag) const {
  for (const auto& f : flags)
    if (f.first == flag) return f.second;
  return "";
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ParseOptions(int argc, char** argv, const std::string& withValue, const std::string& plain,
                  Options* options, std::string* error) {
  auto listed = [](const std::string& list, const std::string& name) {
    // Padding both sides with spaces matches whole words only: with a list of "c dbn", "c" matches
    // but "db" does not.
    return (" " + list + " ").find(" " + name + " ") != std::string::npos;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // After the first positional argument, later "-x" arguments are positional too; a lone "-" or
    // "/" is positional because the size must exceed 1.
    if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') && options->positional.empty()) {
      // Names are lowercased, so "-C" and "/c" both become "c"; the lists must be given in
      // lowercase to match.
      std::string name = Lower(std::string_view(arg).substr(1));
      if (listed(withValue, name)) {
        if (i + 1 >= argc) {
          *error = "option -" + name + " needs a value";
          return false;
        }
        // The next argument is taken as the value as it stands, even if it starts with '-'.
        options->flags.emplace_back(name, argv[++i]);
      } else if (listed(plain, name)) {
        options->flags.emplace_back(name, "");
      } else {
        *error = "unknown option " + arg;
        return false;
      }
    } else {
      options->positional.push_back(arg);
    }
  }
  return true;
}

}  // namespace sqlany::tools
