// The transaction fuzz's scenarios, made from a seed and a number: random
// runs of calls on two connections (transaction_model.h) that an
// application makes: writes of the keyed table, statements that fail,
// batches (with a failing statement), savepoints, COMMIT and ROLLBACK as
// text and by SQLEndTran, BEGIN in autocommit, autocommit switched,
// parameter arrays, and lock waits that end by the holder's commit, by a
// query timeout or in a deadlock. Each kind can be left out (Feature), to
// run the fuzz where a kind is known to fail.
#pragma once
#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "transaction_model.h"

namespace sqlany_fuzz {

enum class Feature : int {
  kFailing, kBatch, kSavepoint, kOwnSavepointName, kTextControl, kBegin, kEndTran, kAutocommit,
  kParams, kBindOffset, kLockCommit, kLockTimeout, kDeadlock, kCount
};

// The names of the features, as SV_FUZZ_TXN_EXCLUDE lists them (commas between).
const char* FeatureName(Feature feature);
std::set<Feature> ParseFeatures(const std::string& names, std::string* unknown);
std::string FeatureNames();

class ScenarioGenerator {
 public:
  ScenarioGenerator(std::uint64_t seed, std::set<Feature> excluded) : seed_(seed), excluded_(std::move(excluded)) {}
  // The n-th scenario of the seed: the same for the same seed and n.
  Scenario Make(std::uint64_t n);
  void Exclude(Feature feature) { excluded_.insert(feature); }
  const std::set<Feature>& Excluded() const { return excluded_; }

 private:
  bool Has(Feature f) const { return !excluded_.count(f); }
  std::optional<Step> Candidate(const Model& model, int conn);
  Statement Write(const Model& model, int conn);
  Statement Failing();
  std::optional<Statement> SavepointStatement(const Connection& c);
  std::optional<Step> LockWait(const Model& model, int waiter);

  std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(random_() % n) : 0; }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  int Key() { return 1 + static_cast<int>(Below(7)); }
  int Value() { return 100 + static_cast<int>(Below(900)); }

  std::uint64_t seed_;
  std::set<Feature> excluded_;
  std::mt19937_64 random_;
};

// The kind of call a step is, that a run leaves out once it has seen what
// it does; nullopt for a plain write.
std::optional<Feature> Blame(const Step& step);
std::string Names(const std::set<Feature>& features);

// What the generator assumes of a step on the model: a lock wait's holder
// commits, its waiter times out, or the waiter loses the deadlock (its
// transaction rolled back, the holder's update done).
void Assume(Model& model, const Step& step);

}  // namespace sqlany_fuzz
