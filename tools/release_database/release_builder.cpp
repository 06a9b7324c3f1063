/*
 * Builds a release database in a fixed order. First a DBA connection makes the logins. Then each
 * script runs through RunScript on connections that ScriptLogins opens once per login and keeps
 * open. Table grants follow after the last script, and finally the DBA records the release. Each
 * script starts as the schema owner and switches login at SETUSER statements. Statement errors
 * name the file and line, with stored passwords and script secrets scrubbed out.
 */
#include "release_builder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "script_settings.h"

namespace svtool {

namespace {

namespace fs = std::filesystem;

// The logins a script runs as: opened when first named, kept for the build.
class ScriptLogins {
 public:
  ScriptLogins(const ReleaseBuild& build, const LoginPasswords& passwords)
      : build_(build), passwords_(passwords), owner_(passwords.UserId(kSchemaOwnerLogin)) {}

  const std::string& Owner() const { return owner_; }

  // The table privileges of the rows on the tables of every login that ran
  // statements.
  bool GrantTableAccess(std::string* error) {
    // Grants go through each login that opened a connection, on that login's own tables; the map's
    // order makes the sequence sorted by user name.
    for (auto& [user, connection] : open_)
      if (!svtool::GrantTableAccess(*connection, user, error)) return false;
    return true;
  }

  // The connection of `user` (a login of rows 0 to 9).
  EngineConnection* Of(const std::string& user, std::string* error) {
    // Each user is connected at most once per build, and later calls return the cached connection.
    // A name that is not among the built-in rows is refused before any connection is tried.
    auto& slot = open_[user];
    if (slot) return slot.get();
    int row = RowOf(user);
    if (row < 0) {
      *error = "SETUSER " + user + " names no built-in login";
      return nullptr;
    }
    auto connection = std::make_unique<EngineConnection>();
    // Connection errors can contain the password, so they are scrubbed.
    if (!connection->Open(build_.database, user, passwords_.Of(row), error)) {
      *error = Scrub(*error, passwords_.All());
      return nullptr;
    }
    slot = std::move(connection);
    return slot.get();
  }

 private:
  int RowOf(const std::string& user) const {
    for (int row = 0; row < kDatabaseUserCount; ++row)
      if (passwords_.UserId(row) == user) return row;
    return -1;
  }

  const ReleaseBuild& build_;
  const LoginPasswords& passwords_;
  std::string owner_;
  std::map<std::string, std::unique_ptr<EngineConnection>> open_;
};

// Statements run in file order on the current connection, which starts as the owner's. SETUSER
// alone returns to the owner, and SETUSER with a name switches to that login. Neither form is sent
// to the engine or counted.
bool RunScript(const std::string& file, ScriptLogins& logins, const LoginPasswords& passwords, BuildCount* count,
               std::string* error) {
  std::vector<ScriptStatement> statements;
  // This is a copy, because ReadScript appends this file's setting secrets to it for scrubbing.
  std::vector<std::string> secrets = passwords.All();
  if (!ReadScript(file, &statements, &secrets, error)) return false;
  std::string name = fs::path(file).filename().string();
  EngineConnection* current = logins.Of(logins.Owner(), error);
  if (!current) return false;
  for (const auto& statement : statements) {
    if (std::optional<std::string> user = SetUserOf(statement)) {
      current = logins.Of(user->empty() ? logins.Owner() : *user, error);
      if (!current) {
        *error = name + ": line " + std::to_string(statement.line) + ": " + *error;
        return false;
      }
      continue;
    }
    if (!current->Exec(statement.text, error)) {
      *error = name + ": line " + std::to_string(statement.line) + ": " + Scrub(*error, secrets);
      return false;
    }
    ++count->statements;
  }
  ++count->files;
  return true;
}

}  // namespace

// Reads the whole file, fills its settings, then splits it on go lines. A script with no statement
// is an error.
bool ReadScript(const std::string& file, std::vector<ScriptStatement>* statements, std::vector<std::string>* secrets,
                std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) {
    *error = "cannot read the schema script " + file;
    return false;
  }
  std::string filled;
  if (!schemora::FillScriptSettings(text.str(), &filled, secrets, error) || !SplitSchemaScript(filled, statements, error)) {
    *error = file + ": " + *error;
    return false;
  }
  if (statements->empty()) {
    *error = file + ": no statement";
    return false;
  }
  return true;
}

// The order matters: the logins must exist before scripts connect as them, and the grants follow
// the last script so that every table exists. The release is written last, through the DBA
// connection, into both VersionID and OldestClientVersion of service 1.
bool BuildRelease(const ReleaseBuild& build, const LoginPasswords& passwords, BuildCount* count, std::string* error) {
  EngineConnection dba;
  std::string dbaUser = passwords.UserId(kEngineAdminLogin);
  // Uses build.dbaPassword, the DBA's current password, rather than a stored row password.
  if (!dba.Open(build.database, dbaUser, build.dbaPassword, error)) {
    *error = "the new database does not answer: " + Scrub(*error, passwords.All());
    return false;
  }
  if (build.makeLogins && !MakeInstallLogins(dba, passwords, error)) return false;
  ScriptLogins logins(build, passwords);
  for (const auto& file : build.files)
    if (!RunScript(file, logins, passwords, count, error)) return false;
  if (build.grantTables && !logins.GrantTableAccess(error)) return false;
  if (!build.release.empty() &&
      !dba.Exec("UPDATE vorn.VXServiceRecord SET VersionID = " + SqlLiteral(build.release) +
                    ", OldestClientVersion = " + SqlLiteral(build.release) + " WHERE ServiceID = 1",
                error)) {
    *error = "cannot record the release in the service record: " + *error;
    return false;
  }
  return true;
}

}  // namespace svtool
