// A database's integrity as dbvalid reports it: every index sound (amcheck,
// its entries matching the table's rows), every table's pages and values
// sound (verify_heapam, then every row read whole, so that a damaged page or
// a damaged value is found), every foreign key and check constraint holding.
// A list that cannot be made (the indexes, the tables, ...) is a finding
// itself: nothing passes unchecked. The checks run on several connections
// side by side; large tables are read in block ranges.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin_session.h"

namespace sqlany::tools {

// A new administrator's session on the database to check.
using SessionMaker = std::function<std::unique_ptr<AdminSession>(std::string* error)>;

struct IntegrityOptions {
  unsigned connections = 4;      // sessions side by side
  long long sliceBlocks = 8192;  // a larger table is read in ranges of this many blocks
};

// The findings, one line each, in a stable order; false when the check could
// not run at all (no session to the database). Fault hooks "IndexListing",
// "TableListing", "ForeignKeyListing", "ConstraintListing" make a list fail.
bool CheckIntegrity(const SessionMaker& connect, const IntegrityOptions& options,
                    std::vector<std::string>* findings, std::string* error);

}  // namespace sqlany::tools
