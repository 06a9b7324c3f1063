// The inputs of the driver's fuzz, made from a seed: statements of the forms
// the system sends (the install's scripts and product schemas, the upgrade's
// schema steps, the rewrite table's forms) mutated as bad input is bad, and
// calls (catalog calls, parameter bindings, connection strings) with odd
// arguments. The same seed and sources make the same inputs.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace sqlany_fuzz {

// The statements that seed the mutations (UTF-8), read from the project's
// sources.
std::vector<std::string> LoadCorpus(const std::string& sourceDir);

// What a connection string may name: the fuzz's data source and database.
struct Target {
  std::string dsn, databaseFile, databaseName, user, password;
};

class Generator {
 public:
  Generator(std::uint64_t seed, std::vector<std::string> corpus, Target target);
  Input Next();

 private:
  Input Statement();
  Input CatalogCall();
  Input Binding();
  Input Connect();

  std::string MutatedText();
  std::u16string BrokenUtf16(std::u16string text);
  std::u16string NameArgument();
  std::string Identifier();
  Parameter RandomParameter(std::size_t markers);

  std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(random_() % n) : 0; }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
  const std::string& AnyStatement() { return corpus_[Below(corpus_.size())]; }

  std::mt19937_64 random_;
  std::vector<std::string> corpus_;
  Target target_;
};

}  // namespace sqlany_fuzz
