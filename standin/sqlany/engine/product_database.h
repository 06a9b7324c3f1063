// Product databases of the cluster: each is a copy of the template that
// carries the compatibility schema, reachable by the DBA and by the users
// later granted CONNECT on it.
#pragma once
#include <string>

#include "admin_session.h"

namespace sqlany {

inline constexpr const char* kTemplateDatabase = "sa_template";

struct ProductDatabase {
  std::string name;          // cluster database name
  std::string databaseFile;  // the Windows path of its file ("" when none)
  unsigned pageSize = 4096;
  // What it is a copy of: the empty template, or a product database that
  // nobody is connected to (its users' CONNECT rights are not copied).
  std::string copyOf = kTemplateDatabase;
  // Copied file by file rather than block by block: quicker for all but the
  // smallest, and each copy forces a checkpoint.
  bool copyFiles = false;
};

// `session` is connected to the "postgres" database of the cluster.
bool ProductDatabaseExists(AdminSession& session, const std::string& name, bool* exists,
                           std::string* error);
bool CreateProductDatabase(AdminSession& session, const ProductDatabase& database,
                           std::string* error);
// Ends the database's connections and drops it.
bool DropProductDatabase(AdminSession& session, const std::string& name, std::string* error);

}  // namespace sqlany
