#include "step_runner.h"

#include <optional>
#include <set>
#include <span>

#include "classlib/database_exception.h"

#include "classlib/record_set.h"
#include "install_log.h"
#include "schemora/codes.h"
#include "trial_batches.h"
#include "upgrade_sql.h"

namespace schemora {

namespace {

class StepRun {
 public:
  StepRun(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError, StepTrace* trace)
      : connection_(connection), message_(message), continueOnError_(continueOnError), trace_(trace),
        outerSet_(&connection), innerSet_(&connection) {}

  // Runs the item that starts at rows[at]; moves `at` past it. False when
  // the step stops (its answer is then `stopCode`).
  bool RunItem(std::span<const StepRow> rows, std::size_t& at, int number) {
    const StepRow& item = rows[at++];
    GuardOutcome outcome = Evaluate(outerSet_, item);
    int outerTrace = Trace(number, 0, outcome);
    bool holds = outcome == GuardOutcome::Holds;
    bool inInner = false, innerHolds = false;
    int innerTrace = -1;
    int innerNumber = 0;
    bool going = true;
    for (; going && at < rows.size() && rows[at].kind != RowKind::Item; ++at) {
      const StepRow& row = rows[at];
      switch (row.kind) {
        case RowKind::InnerItem: {
          innerSet_.Close();
          GuardOutcome inner = holds ? Evaluate(innerSet_, row) : GuardOutcome::NotProbed;
          inInner = true;
          innerHolds = inner == GuardOutcome::Holds;
          innerTrace = Trace(number, ++innerNumber, inner);
          break;
        }
        case RowKind::EndInner:
          innerSet_.Close();
          inInner = false;
          break;
        case RowKind::Statement:
          if (inInner ? innerHolds : holds) going = Statement(rows, at, inInner ? innerTrace : outerTrace);
          break;
        case RowKind::Conflict:
          if (inInner ? innerHolds : holds) going = Conflict(row, inInner ? innerTrace : outerTrace);
          break;
        case RowKind::Item: break;
      }
    }
    CloseSets();
    return going;
  }

  void CloseSets() {
    outerSet_.Close();
    innerSet_.Close();
  }

  int LastFailure() const { return lastFailure_; }
  int StopCode() const { return stopCode_; }

 private:
  GuardOutcome Evaluate(classlib::RecordSet& set, const StepRow& row) {
    if (row.guard == Guard::Always) return GuardOutcome::Holds;
    if (!set.Open(classlib::RecordSet::useDefaultType, ProbeQuery(row.probe), classlib::RecordSet::readOnly))
      return GuardOutcome::Skipped;
    bool found = set.RecordCount() > 0;
    return found == (row.guard == Guard::Present) ? GuardOutcome::Holds : GuardOutcome::DoesNotHold;
  }

  // The index of the item's record in the trace (-1 without a trace).
  int Trace(int item, int inner, GuardOutcome outcome) {
    if (!trace_) return -1;
    trace_->items.push_back({item, inner, outcome, {}, false});
    return static_cast<int>(trace_->items.size()) - 1;
  }
  ItemTrace* Traced(int index) { return index < 0 ? nullptr : &trace_->items[static_cast<std::size_t>(index)]; }

  // rows[at]: its text into the buffer, then run, or taken as done when its
  // batch ran it (trial_batches.h).
  bool Statement(std::span<const StepRow> rows, std::size_t at, int traced) {
    const StepRow& row = rows[at];
    if (!ranInBatch_.contains(at)) RunBatchFrom(rows, at);
    int rc = 0;
    std::optional<std::u16string> sql;
    if (ranInBatch_.erase(at)) {
      sql = row.sql;
      message_.Write(row.text);
    } else {
      sql = row.compose ? row.compose() : std::u16string(row.sql);
      rc = sql ? RunStatement(connection_, message_, *sql, row.text) : Unmade(row);
    }
    if (ItemTrace* trace = Traced(traced)) trace->statements.push_back({sql.value_or(u""), rc});
    if (rc == 0) return true;
    lastFailure_ = rc;
    return continueOnError_ ? true : Stop(rc);
  }

  // On the trial's copy, the batch that starts at rows[at]; one that fails
  // has left nothing, and its statements run one by one.
  void RunBatchFrom(std::span<const StepRow> rows, std::size_t at) {
    if (!TrialBatchesOn() || connection_.InTransaction() || at < oneByOneUntil_) return;
    std::optional<TrialBatch> batch = TrialBatchAt(rows, at);
    if (!batch) return;
    try {
      connection_.ExecuteSql(batch->text);
      ranInBatch_.insert(batch->statements.begin(), batch->statements.end());
    } catch (const classlib::DatabaseException&) {
      oneByOneUntil_ = batch->statements.back() + 1;
    }
  }

  // A composed statement that could not be made (its setting unreadable or malformed).
  int Unmade(const StepRow& row) {
    message_.Write(row.text);
    LogError(kDatabaseSource, std::string(row.text) + " ==> the statement cannot be made from its setting");
    return SCHEMORA_FAILED;
  }

  bool Conflict(const StepRow& row, int traced) {
    message_.Write(row.text);
    LogError(kDeleteSource, std::string(row.text));
    if (ItemTrace* trace = Traced(traced)) trace->conflict = true;
    return continueOnError_ ? true : Stop(SCHEMORA_FAILED);
  }

  bool Stop(int code) {
    CloseSets();
    connection_.Close();
    stopCode_ = code;
    return false;
  }

  classlib::OdbcConnection& connection_;
  MessageBuffer& message_;
  short continueOnError_;
  StepTrace* trace_;
  classlib::RecordSet outerSet_, innerSet_;
  int lastFailure_ = 0;
  int stopCode_ = 0;
  std::set<std::size_t> ranInBatch_;  // rows a trial batch has run, until their turn
  std::size_t oneByOneUntil_ = 0;     // the rows of a batch that failed run alone
};

}  // namespace

int RunStep(const StepTable& step, classlib::OdbcConnection& connection, MessageBuffer& message,
            short continueOnError, StepTrace* trace) {
  StepRun run(connection, message, continueOnError, trace);
  std::span<const StepRow> rows = step.Rows();
  std::size_t at = 0;
  for (int number = 1; at < rows.size(); ++number)
    if (!run.RunItem(rows, at, number)) return run.StopCode();
  return run.LastFailure();
}

}  // namespace schemora
