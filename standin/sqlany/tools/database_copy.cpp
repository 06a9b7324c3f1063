#include "database_copy.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "admin_session.h"
#include "cluster.h"

namespace sqlany::tools {
namespace {

pid_t Spawn(const std::vector<std::string>& args, int in, int out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// pg_dump of the source straight into pg_restore of the copy, uncompressed.
bool DumpAndRestore(const std::string& bin, const std::string& socketDir, const std::string& source,
                    const std::string& copy, std::string* error) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *error = "cannot make a pipe";
    return false;
  }
  pid_t dump = Spawn({bin + "/pg_dump", "-h", socketDir, "-U", kAdminRole, "-Fc", "-Z0", "-d", source},
                     -1, pipeEnds[1]);
  ::close(pipeEnds[1]);
  pid_t restore = Spawn({bin + "/pg_restore", "-h", socketDir, "-U", kAdminRole, "--exit-on-error",
                         "--single-transaction", "-d", copy},
                        pipeEnds[0], -1);
  ::close(pipeEnds[0]);
  bool dumped = Succeeded(dump), restored = Succeeded(restore);
  if (!dumped || !restored) *error = "the copy of database " + source + " failed";
  return dumped && restored;
}

// The source's settings (search path, page size, ...) and CONNECT grants.
bool CarryOver(AdminSession& session, const std::string& source, const std::string& copy,
               const std::string& databaseFile, std::string* error) {
  std::vector<Row> rows;
  if (!session.Query("SELECT unnest(s.setconfig) FROM pg_db_role_setting s JOIN pg_database d ON "
                     "d.oid = s.setdatabase WHERE d.datname = $1 AND s.setrole = 0",
                     {source}, &rows, error))
    return false;
  std::string db = session.Identifier(copy);
  std::string sql = "REVOKE CONNECT, TEMPORARY ON DATABASE " + db + " FROM PUBLIC;";
  for (const auto& row : rows) {
    std::string setting = row[0].value_or("");
    auto eq = setting.find('=');
    if (eq == std::string::npos) continue;
    std::string name = setting.substr(0, eq), value = setting.substr(eq + 1);
    if (name == "sqlany.database_file") value = databaseFile;
    sql += "ALTER DATABASE " + db + " SET " + session.Identifier(name) + " = " +
           (name == "search_path" ? value : session.Literal(value)) + ";";
  }
  rows.clear();
  if (!session.Query("SELECT a.grantee::regrole::text FROM pg_database d, aclexplode(d.datacl) a "
                     "WHERE d.datname = $1 AND a.privilege_type = 'CONNECT' AND a.grantee <> 0",
                     {source}, &rows, error))
    return false;
  for (const auto& row : rows)
    sql += "GRANT CONNECT, TEMPORARY ON DATABASE " + db + " TO " + row[0].value_or("") + ";";
  return session.Exec(sql, error);
}

}  // namespace

bool CopyDatabase(AdminSession& session, const std::string& socketDir, const std::string& source,
                  const std::string& copy, const std::string& databaseFile, std::string* error) {
  // A quiet source is copied file by file; one in use through a dump of a
  // snapshot, which leaves its connections undisturbed.
  std::string busy;
  bool copied = session.Exec("CREATE DATABASE " + session.Identifier(copy) + " TEMPLATE " +
                                 session.Identifier(source) + " STRATEGY FILE_COPY",
                             &busy);
  if (!copied &&
      !session.Exec("CREATE DATABASE " + session.Identifier(copy) + " TEMPLATE template0", error))
    return false;
  if (CarryOver(session, source, copy, databaseFile, error) &&
      (copied || DumpAndRestore(PostgresBinDir(), socketDir, source, copy, error)))
    return true;
  std::string ignored;
  session.Exec("DROP DATABASE IF EXISTS " + session.Identifier(copy) + " WITH (FORCE)", &ignored);
  return false;
}

}  // namespace sqlany::tools
