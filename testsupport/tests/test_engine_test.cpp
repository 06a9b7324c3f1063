// The test engine's reads of a result: Value answers its one value and fails
// the test on a result of several rows or columns, which Text shows whole.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_engine.h"
#include "test_machine.h"

namespace {

TEST(TestEngineReads, ValueAnswersOneValueAndFailsOnAResultOfSeveral) {
  svtest::TestMachine machine;
  svtest::TestDatabase db(machine);
  const std::string pairs = "SELECT * FROM (VALUES (1, 'one'), (2, NULL)) p(id, note)";
  EXPECT_EQ(db.Value("SELECT note FROM (" + pairs + ") p WHERE id = 1"), "one");
  EXPECT_EQ(db.Value("SELECT note FROM (" + pairs + ") p WHERE id = 2"), std::nullopt) << "a NULL";
  EXPECT_EQ(db.Value("SELECT note FROM (" + pairs + ") p WHERE id = 3"), std::nullopt) << "no row";
  EXPECT_NONFATAL_FAILURE(db.Value("SELECT note FROM (" + pairs + ") p ORDER BY id"),
                          "ORDER BY id: one value was read of a result of 2 rows and 1 columns:\none\nNULL");
  EXPECT_NONFATAL_FAILURE(svtest::TestEngine::Get().Value(db.Name(), pairs + " WHERE id = 1"),
                          "WHERE id = 1: one value was read of a result of 1 rows and 2 columns:\n1|one");
  EXPECT_EQ(db.Text(pairs + " ORDER BY id"), "1|one\n2|NULL");
  EXPECT_EQ(db.Text(pairs + " WHERE id = 3"), "");
}

}  // namespace
