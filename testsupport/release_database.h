// A test's product database at a release the upgrade knows, made the way
// "svmachine database" makes one: the release's chain of baselines
// (machines/schemas) run through the engine's driver with the built-in
// logins, and on request a population and fault overlays. Each kind is
// built once per test program into an image database of the test engine;
// every test gets a clone of it, which takes a fraction of a second.
//
//   svtest::TestMachine machine("demo");
//   svtest::ReleaseDatabase db(machine, "03.03.06.02");       // DSN "vorn"
//   svtest::ReleaseDatabase faulty(machine, "03.03.06.02", {0, {"admin-at-40"}}, "sysops");
//   EXPECT_TRUE(svtest::SameCatalog(db.Name(), svtest::ReleaseImage("03.10.12.00")));
//
// The built-in logins (schemora/database_login.h) log in with the
// machine's passwords as the image was built (their shipped values unless
// the test program changed them before its first release database).
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_fingerprint.h"
#include "test_engine.h"

namespace svtest {

struct ReleaseOptions {
  int population = 0;                // mailboxes (population.h)
  std::vector<std::string> faults;   // fault overlays (fault_overlays.h), in order
};

// The image database of that kind, built on first use (the test fails when
// it cannot be built). `release` is a release of the ledger, or the full
// path of a lone script ("....sql"), which makes the database alone, as
// "svmachine database <file.sql>" does (a legacy server's own baseline).
// The running test's machine must be attached to the engine (a
// ReleaseDatabase or a TestDatabase of it does that).
std::string ReleaseImage(const std::string& release, const ReleaseOptions& options = {});

class ReleaseDatabase : public TestDatabase {
 public:
  ReleaseDatabase(const TestMachine& machine, const std::string& release, const ReleaseOptions& options = {},
                  const std::string& dsn = "vorn");
};

// The catalog fingerprint of a database of the test engine.
svcatalog::Fingerprint CatalogFingerprint(const std::string& database);

// Success when the two databases' fingerprints are equal; otherwise the
// differences, readably (svcatalog::Describe).
::testing::AssertionResult SameCatalog(const std::string& first, const std::string& second);

}  // namespace svtest
