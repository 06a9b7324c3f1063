/*
 * Compares a run's statements issued one by one with the same run as a batch, and turns each
 * mismatch into a Difference whose kind names the part that differs. Compare first checks the
 * answers: a batch may not succeed where one by one failed, the final answers must agree, and a
 * failed batch must carry the failing statement's error. It then compares the snapshot a failed
 * batch left against the one taken before it, and the two end snapshots. The snapshot helpers
 * split a difference into catalog, per-table rows and sequences.
 */
#include "outcome_comparison.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "batch_run.h"

namespace sqlany_folds {

namespace {

// The tables whose rows differ, from the rows' "<table>: <row>" lines.
std::set<std::string> TablesThatDiffer(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  std::vector<std::string> differing;
  // set_symmetric_difference expects both lists sorted. A line found on one side only marks its
  // table: "vorn.log: 3" on one side alone yields vorn.log.
  std::set_symmetric_difference(first.begin(), first.end(), second.begin(), second.end(),
                                std::back_inserter(differing));
  std::set<std::string> tables;
  for (const auto& line : differing) tables.insert(line.substr(0, line.find(':')));
  return tables;
}

// Whether the catalogs differ beyond their rows (the rows part holds those).
bool CatalogsDiffer(const svtest::DatabaseSnapshot& first, const svtest::DatabaseSnapshot& second) {
  if (first.extras != second.extras) return true;
  for (const auto& d : svcatalog::Compare(first.catalog, second.catalog))
    if ((d.side == svcatalog::Difference::kOnlySecond ? d.second : d.first).kind != "row") return true;
  return false;
}

// What differs between two snapshots, a kind a part that differs.
void SnapshotDifferences(const char* what, const svtest::DatabaseSnapshot& first,
                         const svtest::DatabaseSnapshot& second, std::vector<Difference>* out) {
  const std::string detail = svtest::SnapshotDifference(first, second);
  if (detail.empty()) return;
  std::vector<std::string> kinds;
  if (CatalogsDiffer(first, second)) kinds.push_back("catalog");
  for (const auto& table : TablesThatDiffer(first.rows, second.rows)) kinds.push_back("rows of " + table);
  if (first.sequences != second.sequences) kinds.push_back("sequences");
  std::string kind = what;
  for (std::size_t i = 0; i < kinds.size(); ++i) kind += (i ? ", " : ": ") + kinds[i];
  out->push_back({kind, detail});
}

// The driver refused the batch before it ran, for its caller to run the
// statements one by one.
bool Refused(const Answer& batch) {
  // Only a failed answer whose message carries the driver's refusal marker counts as refused. Such
  // a batch is exempt from the error check because the statements ran one by one after it.
  return !batch.ok && batch.message.find(sqlany::kRefusedBatch) != std::string::npos;
}

}  // namespace

std::vector<Difference> Compare(const OneByOneOutcome& oneByOne, const BatchedOutcome& batched) {
  std::vector<Difference> out;
  const Answer& issued = oneByOne.answer;
  if (batched.batch.ok && !issued.ok)
    out.push_back({"the batch succeeded where one by one failed", "one by one: " + issued.Text()});
  // The answer after the caller's fallback must match one by one: both succeed, or both fail with
  // the same error at the same statement.
  if (batched.answer.ok != issued.ok || (!issued.ok && (!batched.answer.SameError(issued) ||
                                                        batched.answer.statement != issued.statement)))
    out.push_back({"the answer", "one by one: " + issued.Text() + "\nbatch, then one by one: " + batched.answer.Text() +
                                     "\nthe batch: " + batched.batch.Text()});
  if (!batched.batch.ok && !issued.ok && !batched.batch.SameError(issued) && !Refused(batched.batch))
    out.push_back({"the batch's error is not the failing statement's",
                   "one by one: " + issued.Text() + "\nthe batch: " + batched.batch.Text()});
  if (batched.failed) SnapshotDifferences("a failed batch left work", batched.before, *batched.failed, &out);
  SnapshotDifferences("the end", oneByOne.after, batched.after, &out);
  return out;
}

}  // namespace sqlany_folds
