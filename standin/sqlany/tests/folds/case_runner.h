// The two databases of the folds' differential test and how a case runs on
// them. Both are product databases of the test engine, made once and both
// marked thrown away; each case empties them (the schema vorn, made again
// as the template has it, and every event trigger) and makes its catalog
// on both. Then, through the driver in autocommit, on one connection a
// database for all cases (as the trial keeps one for its batches):
//   - on the first, the statements one by one, stopping at the first that fails;
//   - on the second, the statements as one batch (";\n"), then, where it
//     failed, the caller's fallback: one by one until one fails.
// Each side's end is a snapshot (testsupport/database_snapshot.h); the
// row versions of vorn.box tell whether the batch folded.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin_session.h"
#include "database_snapshot.h"
#include "fold_case.h"
#include "test_engine.h"
#include "test_machine.h"

namespace sqlany_folds {

// Success, or the statement that failed (from 1; 0 for a batch) and its error.
struct Answer {
  bool ok = true;
  std::size_t statement = 0;
  std::string sqlstate;
  int native = 0;
  std::string message;

  std::string Text() const;
  bool SameError(const Answer& other) const { return sqlstate == other.sqlstate && native == other.native; }
};

struct OneByOneOutcome {
  Answer answer;
  svtest::DatabaseSnapshot after;
  int versions = 0;  // of vorn.box's rows, at the end
};

struct BatchedOutcome {
  Answer batch;                                   // the batch's own
  Answer answer;                                  // the batch's, or the fallback's where it failed
  svtest::DatabaseSnapshot before;                // as the case made it
  std::optional<svtest::DatabaseSnapshot> failed; // right after a batch that failed
  svtest::DatabaseSnapshot after;
  int versions = 0;  // of vorn.box's rows, right after the batch
};

class DatabasePair {
 public:
  explicit DatabasePair(const svtest::TestMachine& machine);
  ~DatabasePair();
  DatabasePair(const DatabasePair&) = delete;
  DatabasePair& operator=(const DatabasePair&) = delete;

  // Empties both and makes the catalog on both, noting each object that
  // both refuse; false with the reason when the two could not be made
  // alike (or the table not at all).
  bool Prepare(std::vector<CatalogObject>* catalog, std::string* error);

  OneByOneOutcome OneByOne(const std::vector<std::string>& statements);
  BatchedOutcome Batched(const std::vector<std::string>& statements);

 private:
  struct Side;
  bool Empty(Side& side, std::string* error);
  std::unique_ptr<Side> issued_, batched_;
  std::string schemaOwner_, schemaAcl_;
  std::vector<std::string> schemaGrants_;
};

}  // namespace sqlany_folds
