// The demo server of the engine tests, and the product database at its
// newest release behind its data source "vorn" for the exports over the
// product's own tables: a clone of the release image for every test, the
// stored login "zeph" as the engine's DBA.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "release_database.h"
#include "tabulor.h"
#include "test_engine.h"
#include "test_machine.h"
#include "win/fault.h"
#include "win/text.h"

namespace tabulor_test {

// unixODBC reads the folder of its configuration once a process, so the
// tests of a suite work on one demo server.
class DemoServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { machine_ = new svtest::TestMachine("demo"); }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }
  void TearDown() override { win::fault::ClearFaults(); }

  static std::u16string DbaUser() { return win::FromUtf8(svtest::TestEngine::kDbaUser); }
  static std::u16string DbaPassword() { return win::FromUtf8(svtest::TestEngine::kDbaPassword); }

  inline static svtest::TestMachine* machine_ = nullptr;
};

class ProductDatabaseTest : public DemoServerTest {
 protected:
  void SetUp() override {
    db_ = std::make_unique<svtest::ReleaseDatabase>(*machine_, "04.04.04.02");
    ASSERT_EQ(VXdb_SetLogin(u"zeph", DbaUser().c_str(), DbaPassword().c_str()), 0);
  }
  void TearDown() override {
    db_.reset();
    DemoServerTest::TearDown();
  }

  // The first column of the first row, "" when there is none (or NULL).
  std::string Value(const std::string& sql) const { return db_->Value(sql).value_or(""); }
  // Connections to the product database open now, of any user, once the
  // count is `expected` or 5 s have passed (a closed connection's server
  // process ends a moment after the close answered).
  int Connections(int expected) const {
    int open = -1;
    for (int tries = 0; tries < 250 && open != expected; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      open = std::stoi(Value("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_->Name() +
                             "' AND backend_type = 'client backend'")) - 1;  // this query's own
    }
    return open;
  }

  std::unique_ptr<svtest::ReleaseDatabase> db_;
};

}  // namespace tabulor_test
