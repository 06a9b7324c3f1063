// Whether statements a batch would fold (throwaway_batch.h) leave what they
// leave one by one: a question to the engine's catalog, built from one table
// of everything the engine runs when it updates a table's rows or alters one
// of its columns (kUpdateWork, fold_safety.cpp). A fold is allowed only where
// every row of the table clears it; whatever the table does not clear runs
// as written.
#pragma once
#include <string>
#include <vector>

namespace sqlany {

// The columns a run of whole-table updates sets, those of them given
// another column's value, and the columns they read.
struct FoldedColumns {
  std::vector<std::string> sets, copied, reads;  // lower case
};

// A row when the updates of `table` (PostgreSQL text), folded into one,
// leave what they leave one by one.
std::string UpdatesFoldQuery(const std::string& table, const FoldedColumns& columns);

// The type of `column` (as format_type writes it) when emptying it,
// renaming it `renamed`, making it an integer and filling it leave what one
// rename and one rewrite of the table leave; no row when not.
std::string RetypeFoldQuery(const std::string& table, const std::string& column, const std::string& renamed);

// The names of the table's rows, in order, for documentation and tests.
std::vector<std::string> UpdateWorkNames();

}  // namespace sqlany
