// A database of the test engine as far as any work on it could change it,
// to tell that two databases ended alike or that a run left one untouched:
//
//   - its catalog fingerprint (svcatalog: tables, columns, keys, checks,
//     indexes, triggers, routines, views, domains, reference rows), whole,
//     to compare with a fingerprint read otherwise;
//   - what the fingerprint leaves out: every relation's kind, owner, row
//     security and privileges, column privileges and generation, each
//     trigger's whole definition and whether it fires, rules, policies,
//     event triggers, inheritance and partition bounds, domains' named
//     constraints, schemas' and routines' owners and privileges, default
//     privileges, sequences' definitions;
//   - every row of every table of every user schema (svcompat.sa_user_schema),
//     the tables that the fingerprint leaves out included;
//   - every sequence's last_value and is_called.
//
// It is read as the engine's administrator, so row security hides nothing.
//
//   svtest::DatabaseSnapshot before = svtest::SnapshotOf(db.Name());
//   ...
//   EXPECT_EQ(svtest::SnapshotDifference(before, svtest::SnapshotOf(db.Name())), "");
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_session.h"
#include "catalog_fingerprint.h"

namespace svtest {

struct DatabaseSnapshot {
  svcatalog::Fingerprint catalog;
  std::vector<std::string> extras;     // "<kind> <name>: <value>", sorted
  std::vector<std::string> rows;       // "<schema>.<table>: <row as text>", sorted
  std::vector<std::string> sequences;  // "<schema>.<sequence>: last_value <n>, is_called <true|false>", sorted
};

// The snapshot of a database of the test engine; a test failure when it
// cannot be read.
DatabaseSnapshot SnapshotOf(const std::string& database);
// The same of the database a session of the engine's administrator is
// connected to, for a test that takes many (it sets the session's search
// path, so keep the session for snapshots).
DatabaseSnapshot SnapshotOf(sqlany::AdminSession& session);

// "" when the two are equal; otherwise every difference, readably: the
// catalog's as svcatalog::Describe writes them (but its rows, which the
// rows part shows), then for the extras, rows and sequences each line only
// in the first ("- ") or only in the second ("+ "), under the part's name.
std::string SnapshotDifference(const DatabaseSnapshot& first, const DatabaseSnapshot& second);

// Success when the database still is as the snapshot saw it; otherwise
// the difference (before: "-", after: "+").
::testing::AssertionResult Unchanged(const DatabaseSnapshot& before, const std::string& database);

}  // namespace svtest
