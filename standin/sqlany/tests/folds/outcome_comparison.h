// What the batch, with the caller's fallback, must leave as the statements
// one by one leave it (each committed at once, stopping at the first that
// fails): the answer, every table's rows (what triggers, rules and event
// triggers logged included), sequences and the catalog. And: a batch that
// succeeds means one by one succeeds; a batch that fails fails with the
// failing statement's SQLSTATE and native code, and leaves nothing.
#pragma once
#include <string>
#include <vector>

#include "case_runner.h"

namespace sqlany_folds {

struct Difference {
  std::string kind;    // short, to count by: "answer", "rows of vorn.log", ...
  std::string detail;  // readable, for the case's report
};

// No difference when the batch ended as one by one did.
std::vector<Difference> Compare(const OneByOneOutcome& oneByOne, const BatchedOutcome& batched);

}  // namespace sqlany_folds
