// Random runs of statements on vorn.box for the folds' differential test,
// in the engine's dialect as the trial sends them: the two shapes the
// driver folds (2 to 5 updates of every row with plain values; the emptied,
// renamed, re-typed and filled character column, also to a reserved word),
// their near-misses (a later update reading or setting a column an earlier
// one set, a WHERE clause, another table, a fill that is no integer),
// values that fail ('abc' into an integer, NULL into a NOT NULL column, too
// long a string, a generated column), positional INSERTs that fit and that
// do not, and DDL before them in the same run (a trigger, a rule, a check,
// NOT NULL, an index, a new table or column and an INSERT into it, an
// INSERT into the identity table before a failing update, a procedure that
// makes a trigger).
#pragma once
#include <string>
#include <vector>

#include "catalog_generator.h"
#include "fold_case.h"

namespace sqlany_folds {

// Two statements or more.
std::vector<std::string> MakeRun(Dice& dice, const BoxShape& box);

}  // namespace sqlany_folds
