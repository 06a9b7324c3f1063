// The one runner of every schema step table (schema_step.h), on the caller's
// open connection, logged in as the schema owner:
//
//   For each item in order: open its probe on the step's first record set
//   (read-only, the default type) and count its rows; an open that fails
//   without a database error skips the item whole. The guard holds when the
//   probe gave no row (Absent), a row (Present), or always. When it holds,
//   the item's rows run in order: a statement runs, an inner item opens its
//   probe on the second record set and runs its own statements when its
//   guard holds too, and the conflict action acts. Then the record sets are
//   closed and the next item follows.
//
//   A statement: its step error text replaces what the message buffer holds,
//   then it runs through ExecSqlWithMessage with that text. A nonzero answer
//   is the step's last failure; with continueOnError 0 the record sets and
//   the connection are closed and the step answers it at once.
//
//   The conflict action: its text goes into the buffer and to the install
//   log ("==> DatabaseDelete", E); with continueOnError 0 the record sets and
//   the connection are closed and the step answers 2; otherwise it goes on,
//   and the conflict is no failure.
//
// The answer is the last failure's code, or 0. A probe the database rejects
// throws DatabaseException out of the step (its record sets go with it).
// The buffer is written only before a statement or a conflict, so a step
// that runs nothing leaves it as it was.
//
// On the trial's copy (ScopedTrialBatches, trial_batches.h) statements may
// reach the engine ahead of their turn, in a batch; each is still taken in
// its turn, its text into the buffer, as run with answer 0.
#pragma once
#include <string>
#include <vector>

#include "classlib/odbc_connection.h"
#include "message_buffer.h"
#include "schema_step.h"

namespace schemora {

// What the test-only observer records of one item or inner item.
enum class GuardOutcome : unsigned char {
  Holds,
  DoesNotHold,
  Skipped,    // the probe's open failed without a database error
  NotProbed,  // an inner item whose item's guard did not hold
};

struct RanStatement {
  std::u16string sql;
  int answer;
};

struct ItemTrace {
  int item;   // 1-based, in table order
  int inner;  // 0 for the item itself, n for its n-th inner item
  GuardOutcome outcome;
  std::vector<RanStatement> statements;  // in the order they ran
  bool conflict = false;                 // the conflict action acted
};

struct StepTrace {
  std::vector<ItemTrace> items;  // every item and inner item met, in order
};

// Runs the step: 0, the last failed statement's code, or 2 for a conflict
// without continueOnError. `trace` (tests only) receives what happened.
int RunStep(const StepTable& step, classlib::OdbcConnection& connection, MessageBuffer& message,
            short continueOnError, StepTrace* trace = nullptr);

// The form of every schema step and data fix-up: (connection, message
// buffer, continueOnError) → 0 or a code.
using SchemaStepFunction = int (*)(classlib::OdbcConnection& connection, MessageBuffer& message,
                                   short continueOnError);

// A step table as a schema step function, for the ladder's table.
template <const StepTable& Step>
int RunStepTable(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  return RunStep(Step, connection, message, continueOnError);
}

}  // namespace schemora
