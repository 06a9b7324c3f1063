// Random catalogs around one table, vorn.box (id, a, b, c, d integers, m
// and n characters of ten, a few rows), for the folds' differential test:
// the table and the tables its objects write to (vorn.tally, vorn.log),
// another table (vorn.other) and one with an identity (vorn.ident), then 0
// to 8 objects of the kinds that could see the states between folded
// statements, or that cannot: row and statement triggers, rules, checks,
// NOT NULL, unique and expression indexes, foreign keys both ways,
// generated and identity columns, domains (one whose check reads the
// table), composite columns with a domain on a field, columns of a user's
// type that integers become through a cast, MATCH FULL and unchecked keys,
// event triggers, row security, privileges taken from the owner, views,
// inheriting tables, sequences (another owner's, used only). Some objects may not be made on the
// rows the table holds (a check they break); the case then goes on
// without them, alike on both databases.
#pragma once
#include <string>
#include <vector>

#include "fold_case.h"

namespace sqlany_folds {

struct BoxColumn {
  std::string name;  // lower case, as the catalog holds it
  bool integer = true;
  bool nullable = true;
  bool generated = false;  // a stored generated column: no update may set it
  bool identity = false;   // an identity column (by default: it may be set)
  // Where neither an integer nor a character column takes it: the literals
  // it takes (a composite's).
  std::vector<std::string> literals{};
  bool readable = true;  // another column may take its value
};

// The table as its catalog makes it, for the runs.
struct BoxShape {
  std::vector<BoxColumn> columns;  // in order
  int rows = 0;                    // ids 1 .. rows
};

struct RandomCatalog {
  std::vector<CatalogObject> objects;
  BoxShape box;
};

RandomCatalog MakeCatalog(Dice& dice);

}  // namespace sqlany_folds
