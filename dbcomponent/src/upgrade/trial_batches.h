// The trial upgrade runs on a copy that is thrown away after it. There the
// statements of a step go to the engine in batches: one text of several
// statements, which the engine runs as one unit (all of it or nothing) and,
// on a copy, may run faster than one by one where its own catalog shows that
// leaves the same (it folds updates of every row, for one). A batch that
// fails has left nothing: its statements then run one by one as written, so
// that the failing statement, its log lines and the message buffer are those
// of the run as issued.
//
// A batch holds consecutive statements of one item (or of one inner item),
// each a change of schema or rows (its first word UPDATE, INSERT, DELETE,
// ALTER, CREATE, DROP, GRANT, REVOKE or COMMENT; no temporary table) and
// each a text that stays whole when joined to others: no semicolon, comment,
// dollar quote, and balanced quotes and brackets. As one unit, such
// statements leave what they leave one by one in autocommit, each committed
// at once: none of them controls the transaction, and the engine checks each
// one's deferred constraints at its end. One batch may go on into the next
// item when the statements end with `ALTER TABLE T RENAME c TO d` and that
// item, guarded by the presence of T.d, holds only such statements: its
// guard holds once the rename is done, so it is still probed when its turn
// comes, and its statements are the batch's.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "schema_step.h"

namespace schemora {

// While one lives on this thread, RunStep sends its statements in batches
// (only outside a transaction of the connection's own).
class ScopedTrialBatches {
 public:
  ScopedTrialBatches();
  ~ScopedTrialBatches();
  ScopedTrialBatches(const ScopedTrialBatches&) = delete;
  ScopedTrialBatches& operator=(const ScopedTrialBatches&) = delete;

 private:
  bool previous_;
};

bool TrialBatchesOn();

struct TrialBatch {
  std::vector<std::size_t> statements;  // the rows it runs, in order
  std::u16string text;
};

// The batch of two statements or more that starts at rows[from], a statement.
std::optional<TrialBatch> TrialBatchAt(std::span<const StepRow> rows, std::size_t from);

}  // namespace schemora
