#include "product_database.h"

#include "database_file.h"

namespace sqlany {

bool ProductDatabaseExists(AdminSession& session, const std::string& name, bool* exists,
                           std::string* error) {
  std::vector<Row> rows;
  if (!session.Query("SELECT 1 FROM pg_database WHERE datname = $1", {name}, &rows, error))
    return false;
  *exists = !rows.empty();
  return true;
}

bool CreateProductDatabase(AdminSession& session, const ProductDatabase& database,
                           std::string* error) {
  if (ClusterDatabaseName(database.name) != database.name) {
    *error = "\"" + database.name + "\" cannot name a database of the engine";
    return false;
  }
  std::string db = session.Identifier(database.name);
  std::string sql =
      "CREATE DATABASE " + db + " TEMPLATE " + session.Identifier(database.copyOf) +
      (database.copyFiles ? " STRATEGY FILE_COPY" : "") + ";"
      "REVOKE CONNECT, TEMPORARY ON DATABASE " + db + " FROM PUBLIC;"
      "GRANT CONNECT, TEMPORARY ON DATABASE " + db + " TO dba;"
      "ALTER DATABASE " + db + " SET search_path = \"$user\", vorn, vxss, sys, dbo, public;"
      "ALTER DATABASE " + db + " SET sqlany.page_size = " +
      session.Literal(std::to_string(database.pageSize)) + ";";
  if (!database.databaseFile.empty())
    sql += "ALTER DATABASE " + db + " SET sqlany.database_file = " +
           session.Literal(database.databaseFile) + ";";
  // CREATE DATABASE cannot run in the implicit transaction of a batch.
  auto first = sql.find(';');
  return session.Exec(sql.substr(0, first), error) && session.Exec(sql.substr(first + 1), error);
}

bool DropProductDatabase(AdminSession& session, const std::string& name, std::string* error) {
  return session.Exec("DROP DATABASE IF EXISTS " + session.Identifier(name) + " WITH (FORCE)",
                      error);
}

}  // namespace sqlany
