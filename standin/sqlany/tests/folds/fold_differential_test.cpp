// The driver's folds of a batch on a thrown-away database, against the
// statements one by one: random catalogs around vorn.box
// (catalog_generator.h) and random runs of statements (run_generator.h),
// each case on a pair of databases (case_runner.h), compared
// (outcome_comparison.h). Any difference fails the case, shown with what
// reruns it alone. A fuzz in which nothing folds proves nothing: fewer
// than a quarter of the cases folded fails too (the batch left fewer row
// versions in vorn.box than one by one).
//
//   ctest -R sqlany_fold_differential                        # as in CI: seed 20261217
//   SV_FOLD_SEED=7 SV_FOLD_CASES=10000 bin/sqlany_fold_differential
//   SV_FOLD_SEED=7 SV_FOLD_ONLY=1234 bin/sqlany_fold_differential   # case #1234 alone
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "case_runner.h"
#include "catalog_generator.h"
#include "fold_case.h"
#include "outcome_comparison.h"
#include "run_generator.h"
#include "test_machine.h"

namespace {

using namespace sqlany_folds;

constexpr std::uint64_t kDefaultSeed = 20261217;
constexpr std::uint64_t kDefaultCases = 250;  // a minute or so on two processors, under the sanitizers
constexpr std::size_t kDetailShown = 6000;  // of a difference's text, per case

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

FoldCase MakeCase(std::uint64_t seed, std::uint64_t number) {
  std::mt19937_64 random = CaseRandom(seed, number);
  Dice dice(random);
  RandomCatalog catalog = MakeCatalog(dice);
  return {seed, number, catalog.objects, MakeRun(dice, catalog.box)};
}

std::string Report(const FoldCase& c, const std::vector<Difference>& differences) {
  std::string out = Describe(c);
  for (const auto& d : differences) {
    std::string detail = d.detail.size() > kDetailShown ? d.detail.substr(0, kDetailShown) + "\n..." : d.detail;
    out += "== differs: " + d.kind + "\n" + detail + "\n";
  }
  return out;
}

TEST(FoldDifferential, EveryBatchEndsAsItsStatementsOneByOne) {
  const std::uint64_t seed = EnvNumber("SV_FOLD_SEED", kDefaultSeed);
  const std::uint64_t cases = EnvNumber("SV_FOLD_CASES", kDefaultCases);
  const std::uint64_t only = EnvNumber("SV_FOLD_ONLY", 0);
  svtest::TestMachine machine;
  DatabasePair pair(machine);
  ASSERT_FALSE(::testing::Test::HasFailure());

  std::uint64_t run = 0, folded = 0, differing = 0;
  std::map<std::string, std::uint64_t> kinds;
  for (std::uint64_t number = only ? only : 1; number <= (only ? only : cases); ++number) {
    FoldCase c = MakeCase(seed, number);
    std::string error;
    ASSERT_TRUE(pair.Prepare(&c.catalog, &error)) << error << "\n" << Describe(c);
    const OneByOneOutcome oneByOne = pair.OneByOne(c.statements);
    const BatchedOutcome batched = pair.Batched(c.statements);
    ++run;
    const bool fold = batched.versions < oneByOne.versions;
    folded += fold;
    const std::vector<Difference> differences = Compare(oneByOne, batched);
    if (!differences.empty()) {
      ++differing;
      for (const auto& d : differences) ++kinds[d.kind + (fold ? " (folded)" : " (no fold seen)")];
      ADD_FAILURE() << Report(c, differences);
    }
    if (only) {
      std::printf("case #%llu: %s; one by one: %s; the batch: %s\n", static_cast<unsigned long long>(number),
                  fold ? "folded" : "not folded", oneByOne.answer.Text().c_str(), batched.batch.Text().c_str());
    }
  }

  std::printf("fold differential: seed %llu, %llu cases, %llu folded (%.1f %%), %llu differ\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(run),
              static_cast<unsigned long long>(folded), run ? 100.0 * static_cast<double>(folded) / run : 0.0,
              static_cast<unsigned long long>(differing));
  for (const auto& [kind, count] : kinds)
    std::printf("  %5llu x %s\n", static_cast<unsigned long long>(count), kind.c_str());
  if (!only) {
    EXPECT_GE(folded * 4, run) << "fewer than a quarter of the cases folded: the fuzz proves little";
  }
}

}  // namespace
