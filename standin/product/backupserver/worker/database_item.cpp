#include "database_item.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "admin_session.h"
#include "cluster.h"
#include "database_file.h"
#include "engine_home.h"
#include "product_database.h"
#include "server_config.h"
#include "win/machine.h"
#include "win/registry_key.h"
#include "win/text.h"

extern char** environ;

namespace backupserver {
namespace {

using json = nlohmann::json;

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Runs a tool of the engine with its messages in a file; `waiting` runs
// every 50 ms and may throw, which ends the tool first.
bool RunTool(const std::vector<std::string>& args, const WhileWaiting& waiting, std::string* error) {
  const std::string messages = StateFolder() + "/tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  const std::string tool = args[0].substr(args[0].find_last_of('/') + 1);
  if (spawned != 0) {
    *error = tool + " cannot be started: " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  try {
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (waiting) waiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } catch (...) {
    ::kill(pid, SIGTERM);  // the worker's own child
    ::waitpid(pid, &status, 0);
    throw;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = tool + " failed: " + FirstLine(messages);
  return false;
}

std::vector<std::string> Connection(const std::string& tool, const std::string& socketDir) {
  return {sqlany::PostgresBinDir() + "/" + tool, "-h", socketDir, "-U", sqlany::kAdminRole};
}

}  // namespace

bool RunningEngine(std::string* socketDir, std::u16string* why) {
  sqlany::EngineState state;
  if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state) ||
      state.status != "running") {
    *why = u"The database engine is not running.";
    return false;
  }
  *socketDir = state.socketDir;
  return true;
}

bool LocateProductDatabase(ProductDatabase* database, std::u16string* why) {
  using win::RegistryKey;
  const std::u16string engine =
      RegistryKey::Open(HKEY_LOCAL_MACHINE, kDatabaseConfigurationKey).Text(u"EngineName").value_or(u"");
  sqlany::EngineState state;
  if (!sqlany::ReadEngineState(sqlany::HomeOfMachine(win::MachineRoot()).StateFile(), &state) ||
      state.status != "running" || !SameText(state.engineName, win::ToUtf8(engine))) {
    *why = u"The database engine " + engine + u" is not running.";
    return false;
  }
  const RegistryKey config = RegistryKey::Open(HKEY_LOCAL_MACHINE, kProductDatabaseKey);
  const std::u16string folder = config.Text(u"DBPath").value_or(u""), name = config.Text(u"DBFileName").value_or(u"");
  database->file = folder + u"\\" + name;
  std::string host, error;
  sqlany::DatabaseFileHeader header;
  if (folder.empty() || name.empty() || win::MapPath(database->file, host) != win::ERROR_SUCCESS ||
      !sqlany::ReadDatabaseFile(host, &header, &error)) {
    *why = u"The database file " + database->file + u" cannot be read.";
    return false;
  }
  database->cluster = header.database;
  database->socketDir = state.socketDir;
  return true;
}

std::uint64_t DatabaseBytes(const ProductDatabase& database) {
  std::string error;
  auto session = sqlany::AdminSession::Connect(database.socketDir, "postgres", &error);
  std::vector<sqlany::Row> rows;
  if (!session || !session->Query("SELECT pg_database_size($1)", {database.cluster}, &rows, &error) || rows.empty())
    return 0;
  return std::stoull(rows[0][0].value_or("0"));
}

bool DumpDatabase(const ProductDatabase& database, const std::string& dumpFile, const WhileWaiting& waiting,
                  std::string* error) {
  std::vector<std::string> args = Connection("pg_dump", database.socketDir);
  // No compression of its own: the archive compresses it.
  for (const char* a : {"--format=custom", "--compress=0", "--create"}) args.push_back(a);
  args.push_back("--file=" + dumpFile);
  args.push_back("--dbname=" + database.cluster);
  return RunTool(args, waiting, error);
}

bool DumpLogins(const ProductDatabase& database, std::string* logins, std::string* error) {
  auto session = sqlany::AdminSession::Connect(database.socketDir, "postgres", error);
  if (!session) return false;
  std::vector<sqlany::Row> rows;
  if (!session->Query(
          "SELECT r.rolname, coalesce(a.rolpassword, ''),"
          " EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid"
          "         WHERE m.member = r.oid AND g.rolname = 'sa_dba')"
          " FROM pg_roles r JOIN pg_authid a ON a.oid = r.oid"
          " WHERE NOT r.rolsuper AND r.rolname NOT IN ('sa_user', 'sa_dba')"
          " AND pg_has_role(r.oid, 'sa_user', 'MEMBER') AND has_database_privilege(r.oid, $1, 'CONNECT')"
          " ORDER BY 1",
          {database.cluster}, &rows, error))
    return false;
  json list = json::array();
  for (const auto& row : rows)
    list.push_back({{"name", row[0].value_or("")}, {"password", row[1].value_or("")}, {"dba", row[2] == "t"}});
  *logins = list.dump(2) + "\n";
  return true;
}

bool RestoreLogins(const std::string& socketDir, const std::string& logins, std::string* error) {
  json list;
  try {
    list = json::parse(logins);
  } catch (const std::exception& e) {
    *error = std::string("the logins of the backup cannot be read: ") + e.what();
    return false;
  }
  auto session = sqlany::AdminSession::Connect(socketDir, "postgres", error);
  if (!session) return false;
  for (const auto& login : list) {
    const std::string name = login.value("name", std::string());
    const std::string id = session->Identifier(name);
    std::vector<sqlany::Row> rows;
    if (name.empty() ||
        !session->Query("SELECT rolsuper, pg_has_role(oid, 'sa_user', 'MEMBER'), pg_has_role('sa_dba', oid, 'MEMBER'),"
                        " pg_has_role(oid, 'sa_dba', 'MEMBER') FROM pg_roles WHERE rolname = $1",
                        {name}, &rows, error))
      return false;
    // The engine's own roles are never touched.
    if (!rows.empty() && (rows[0][0] == "t" || rows[0][1] != "t")) continue;
    std::string sql;
    if (rows.empty()) sql += "CREATE ROLE " + id + " LOGIN; GRANT sa_user TO " + id + ";";
    const std::string password = login.value("password", std::string());
    if (!password.empty()) sql += "ALTER ROLE " + id + " PASSWORD " + session->Literal(password) + ";";
    const bool sadbaInRole = !rows.empty() && rows[0][2] == "t", roleInSadba = !rows.empty() && rows[0][3] == "t";
    if (login.value("dba", false)) {
      if (sadbaInRole) sql += "REVOKE " + id + " FROM sa_dba;";
      if (!roleInSadba) sql += "GRANT sa_dba TO " + id + ";";
    } else {
      if (roleInSadba) sql += "REVOKE sa_dba FROM " + id + ";";
      if (!sadbaInRole) sql += "GRANT " + id + " TO sa_dba;";
    }
    if (!session->Exec(sql, error)) return false;
  }
  return true;
}

bool RestoreDatabase(const std::string& socketDir, const std::string& cluster, const std::string& dumpFile,
                     const WhileWaiting& waiting, std::string* error) {
  auto session = sqlany::AdminSession::Connect(socketDir, "postgres", error);
  if (!session || !sqlany::DropProductDatabase(*session, cluster, error)) return false;
  std::vector<std::string> args = Connection("pg_restore", socketDir);
  for (const char* a : {"--create", "--exit-on-error", "--dbname=postgres"}) args.push_back(a);
  args.push_back(dumpFile);
  return RunTool(args, waiting, error);
}

}  // namespace backupserver
