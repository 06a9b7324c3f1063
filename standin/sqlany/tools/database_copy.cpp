#include "database_copy.h"

#include <vector>

#include "admin_session.h"
#include "product_database.h"
#include "snapshot_copy.h"
#include "win/fault.h"

namespace sqlany::tools {
namespace {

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
  // A copy is thrown away after use: the driver may run its batches faster.
  sql += "ALTER DATABASE " + db + " SET sqlany.throw_away = 'on';";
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
  // A quiet source is copied file by file; one in use through a snapshot,
  // which leaves its connections undisturbed. (The file copy would wait for
  // them to leave before giving up, so it is not tried while they are there.)
  std::vector<Row> others;
  if (!session.Query("SELECT 1 FROM pg_stat_activity WHERE datname = $1 AND "
                     "backend_type = 'client backend'",
                     {source}, &others, error))
    return false;
  std::string busy;
  bool copied = others.empty() &&
                session.Exec("CREATE DATABASE " + session.Identifier(copy) + " TEMPLATE " +
                                 session.Identifier(source) + " STRATEGY FILE_COPY",
                             &busy);
  if (!copied &&
      !session.Exec("CREATE DATABASE " + session.Identifier(copy) + " TEMPLATE template0", error))
    return false;
  if (auto code = win::fault::Check("DatabaseCopy"))
    *error = "the copy failed (fault " + std::to_string(*code) + ")";
  else if (CarryOver(session, source, copy, databaseFile, error) &&
           (copied || SnapshotCopy(socketDir, source, copy, error)))
    return true;
  std::string ignored;
  DropProductDatabase(session, copy, &ignored);
  return false;
}

}  // namespace sqlany::tools
