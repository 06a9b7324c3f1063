// A product database as far as an upgrade or a fix-up could change it: its
// catalog fingerprint and a digest of every table's rows, to tell that a
// run left a database untouched.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "release_database.h"
#include "test_engine.h"

namespace schemora_test {

struct DatabaseSnapshot {
  svcatalog::Fingerprint catalog;
  std::string rows;  // "<schema>.<table>:<md5 of its rows>" a line
};

inline DatabaseSnapshot TakeSnapshot(const std::string& database) {
  svtest::TestEngine& engine = svtest::TestEngine::Get();
  std::string sql;
  for (const auto& t : engine.Query(database,
                                    "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON "
                                    "n.oid = c.relnamespace WHERE n.nspname IN ('vorn', 'vxss') AND c.relkind = 'r' "
                                    "ORDER BY 1"))
    sql += (sql.empty() ? "" : " UNION ALL ") + std::string("SELECT '") + *t[0] +
           "' || ':' || md5(coalesce(string_agg(x::text, '|' ORDER BY x::text), '')) FROM " + *t[0] + " x";
  std::string rows;
  for (const auto& r : engine.Query(database, sql)) rows += r[0].value_or("?") + "\n";
  return {svtest::CatalogFingerprint(database), rows};
}

// Success when the database still is as the snapshot saw it.
inline ::testing::AssertionResult Unchanged(const DatabaseSnapshot& before, const std::string& database) {
  DatabaseSnapshot after = TakeSnapshot(database);
  auto differences = svcatalog::Compare(before.catalog, after.catalog);
  if (!differences.empty())
    return ::testing::AssertionFailure() << svcatalog::Describe(differences, "before", "after");
  if (before.rows != after.rows)
    return ::testing::AssertionFailure() << "rows changed:\n" << before.rows << "---\n" << after.rows;
  return ::testing::AssertionSuccess();
}

}  // namespace schemora_test
