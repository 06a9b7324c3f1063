// One case of the folds' differential test: a catalog around the table
// vorn.box and a run of statements, each made from the case's own seed so
// that a case can be made again alone (SV_FOLD_ONLY).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sqlany_folds {

// An object of the catalog, made past the driver in one transaction: as
// the DBA user (what it makes is the DBA's, as through the driver), or as
// the engine's administrator for what takes a superuser (event triggers).
struct CatalogObject {
  std::string kind;  // "row trigger", "check over two columns", ...
  std::string sql;
  bool superuser = false;
  // The engine's error where it could not be made on the rows the table
  // holds (a check they break): the same on both databases, and what it
  // did before it failed stays (a sequence's values taken).
  std::string refused;
};

struct FoldCase {
  std::uint64_t seed = 0;
  std::uint64_t number = 0;
  std::vector<CatalogObject> catalog;   // the table and its rows first
  std::vector<std::string> statements;  // the run, in the engine's dialect
};

// The random source of case `number` of the run with `seed`.
std::mt19937_64 CaseRandom(std::uint64_t seed, std::uint64_t number);

// The statements joined as the trial joins a batch (";\n").
std::string BatchText(const std::vector<std::string>& statements);

// The case as a person reruns it: its seed and number, how to run it
// alone, its catalog (the objects that were made) and its statements.
std::string Describe(const FoldCase& c);

// A small random helper over a case's source.
class Dice {
 public:
  explicit Dice(std::mt19937_64& random) : random_(random) {}
  // 0 .. n-1.
  std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(random_() % n) : 0; }
  // lo .. hi.
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<std::size_t>(hi - lo + 1))); }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

 private:
  std::mt19937_64& random_;
};

}  // namespace sqlany_folds
