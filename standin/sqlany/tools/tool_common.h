// What the engine tools share: their command lines (already split with the
// Windows rules by the launcher), the login they are given, paths of the
// simulated drive, and the one way they fail (a message on stderr, a
// non-zero exit, nothing changed). No tool ever prints a password.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "admin_session.h"

namespace sqlany::tools {

// Prints "<tool>: <message>" on stderr and answers the exit code 1.
int Fail(const char* tool, const std::string& message);

// Text in lower case (ASCII), for the case-blind words of command lines.
std::string Lower(std::string_view text);

// The host path of a Windows path of the machine; false with a message.
bool HostPathOf(const std::string& windowsPath, std::string* host, std::string* error);

// A login the tool was given ("-c"): the cluster database it means,
// checked by connecting as that user with its password.
struct Login {
  std::string socketDir;
  std::string database;      // cluster database
  std::string user;
  std::string databaseFile;  // host path ("" when the login named none)
};
bool Authenticate(const std::string& connectString, Login* login, std::string* error);

// The engine's own session on a database of the login's cluster.
std::unique_ptr<AdminSession> AdminOn(const Login& login, const std::string& database,
                                      std::string* error);

// The socket folder of the engine serving this machine (dbinit and dberase
// are given no login: they act as the engine on its own files).
bool RunningEngineSocket(std::string* socketDir, std::string* error);

// Options of the form "-x"; `withValue` lists those that take the next
// argument. Anything after the options is a positional argument.
struct Options {
  std::vector<std::pair<std::string, std::string>> flags;  // option (lower case), value
  std::vector<std::string> positional;
  bool Has(const std::string& flag) const;
  std::string Value(const std::string& flag) const;
};
bool ParseOptions(int argc, char** argv, const std::string& withValue, const std::string& plain,
                  Options* options, std::string* error);

}  // namespace sqlany::tools
