// A connection of the schema owner to a test database, as the upgrade and
// the repair pass log in: row 0 of the login table with its password
// setting.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "classlib/odbc_connection.h"
#include "schemora/database_login.h"
#include "test_engine.h"
#include "win/text.h"

namespace schemora_test {

inline std::unique_ptr<classlib::OdbcConnection> OwnerConnection(const svtest::TestDatabase& db) {
  auto connection = std::make_unique<classlib::OdbcConnection>();
  const DatabaseLogin& owner = kDatabaseLogins[kSchemaOwnerLogin];
  EXPECT_TRUE(connection->Open(win::FromUtf8(
      db.ConnectString(win::ToUtf8(owner.userId), win::ToUtf8(*DatabaseLoginPassword(kSchemaOwnerLogin))))));
  return connection;
}

}  // namespace schemora_test
