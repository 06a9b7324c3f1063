// The upgrade's tables and the driver that walks them:
//   - `UpgradeVersionLadder`: 18 groups of release texts, each bound to its
//     schema step by name and function;
//   - the success list: the releases for which a finished run writes the
//     success text;
//   - the data-fix-up order: the eight fix-ups that run before the steps,
//     one only for the two oldest releases.
// The code that walks them never names a step or a fix-up. A row whose
// function is not built yet (nullptr) fails openly when it is reached: the
// buffer and an "E" line say "... is not built yet" and it answers 2, as a
// failing step would. Building a step is then one edit of its row.
//
// The tables are parameters of the driver, so tests can pass their own.
#pragma once
#include <span>
#include <string_view>

#include "classlib/odbc_connection.h"
#include "message_buffer.h"
#include "step_runner.h"

namespace schemora {

// A function of the ladder's tables that is not built yet.
inline constexpr SchemaStepFunction kNotBuilt = nullptr;

inline constexpr int kMaxGroupReleases = 6;

struct ReleaseGroup {
  const char* releases[kMaxGroupReleases];  // release texts, the rest nullptr
  const char* stepName;
  SchemaStepFunction step;
};

struct DataFixUp {
  const char* name;
  SchemaStepFunction fixUp;
  const char* onlyFor[2];  // the releases it runs for; both nullptr: every release
};

// Releases are compared as whole texts, byte for byte.
bool GroupHolds(const ReleaseGroup& group, std::string_view release);
bool FixUpRunsFor(const DataFixUp& fixUp, std::string_view release);

// The product's tables.
std::span<const ReleaseGroup> UpgradeVersionLadder();
std::span<const char* const> UpgradeSuccessList();
std::span<const DataFixUp> DataFixUpOrder();
bool InSuccessList(std::span<const char* const> successList, std::string_view release);

struct UpgradeTables {
  std::span<const ReleaseGroup> ladder = UpgradeVersionLadder();
  std::span<const DataFixUp> fixUps = DataFixUpOrder();
  std::span<const char* const> successList = UpgradeSuccessList();
};

// One function of a table, with the ladder's rule: a nonzero answer is the
// last failure, and with continueOnError 0 the connection is closed and the
// run stops (false; the answer is then `lastFailure`). A function that is
// not built answers 2 with its "not built" text.
bool RunUpgradeFunction(const char* name, SchemaStepFunction function, classlib::OdbcConnection& connection,
                        MessageBuffer& message, short continueOnError, int& lastFailure);

// The fix-ups that run for the installed release, in order (shared by the
// upgrade and the repair pass). False when one stopped the run.
bool RunDataFixUps(std::span<const DataFixUp> fixUps, std::string_view release, classlib::OdbcConnection& connection,
                   MessageBuffer& message, short continueOnError, int& lastFailure);

// The steps of the group that holds the release and of every later group.
bool RunSchemaSteps(std::span<const ReleaseGroup> ladder, std::string_view release,
                    classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError,
                    int& lastFailure);

// `UpgradeDatabase` on these tables: the installed release, the connection
// (the copy through "UpgradeDSN" when onBackupCopy is nonzero, else the live
// database through "sysops"), the fix-ups, the steps, the commit and the
// success text. 0, 2, or the failure's ODBC return code.
int UpgradeDatabaseWith(const UpgradeTables& tables, MessageBuffer& message, short continueOnError,
                        short onBackupCopy);

}  // namespace schemora
