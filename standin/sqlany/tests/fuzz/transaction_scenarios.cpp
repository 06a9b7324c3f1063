/*
 * Builds reproducible random transaction scenarios for two connections. Make seeds the generator
 * from the seed and the scenario number, then asks Candidate for steps on a randomly chosen
 * connection. It keeps a step only when Runs accepts it on the model, and applies each kept step
 * through Assume, so later candidates see the rows, transactions and savepoints that earlier steps
 * left. Candidate picks a step kind by one roll out of 100; a band whose feature is excluded or
 * impossible falls through to the next. Feature names map to the Feature enum by index, and Blame
 * names the feature a step exercises.
 */
#include "transaction_scenarios.h"

#include <sstream>

namespace sqlany_fuzz {

namespace {

// The order must follow Feature's enumerators, because FeatureName and ParseFeatures index this
// array by the enum's value; the static_assert below checks only the count.
const char* const kFeatureNames[] = {"failing", "batch", "savepoint", "own-savepoint-name", "text-control", "begin",
                                     "endtran", "autocommit", "params", "bind-offset", "lock-commit", "lock-timeout",
                                     "deadlock"};
static_assert(sizeof kFeatureNames / sizeof *kFeatureNames == static_cast<std::size_t>(Feature::kCount));

// The name of the driver's own savepoint: an application may name its own so.
constexpr const char* kDriverSavepoint = "sqlany_statement";


// These are exactly the ops that Failing draws from.
bool IsFailing(Op op) { return op == Op::kDivideByZero || op == Op::kSyntaxError || op == Op::kWrongType; }

}  // namespace

const char* FeatureName(Feature feature) { return kFeatureNames[static_cast<int>(feature)]; }

std::string FeatureNames() {
  std::string out;
  for (const char* n : kFeatureNames) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

// Empty names are skipped, so "a,,b" or a trailing comma adds nothing. Every unknown name is
// appended to *unknown with a comma before it unless *unknown is empty, so unknown must point to a
// string. For example, "batch,foo" returns {kBatch} and appends "foo".
std::set<Feature> ParseFeatures(const std::string& names, std::string* unknown) {
  std::set<Feature> out;
  std::istringstream in(names);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (name.empty()) continue;
    bool found = false;
    for (int f = 0; f < static_cast<int>(Feature::kCount); ++f)
      if (name == kFeatureNames[f]) out.insert(static_cast<Feature>(f)), found = true;
    if (!found) *unknown += (unknown->empty() ? "" : ",") + name;
  }
  return out;
}

std::string Names(const std::set<Feature>& features) {
  std::string out;
  for (Feature f : features) {
    if (!out.empty()) out += ',';
    out += FeatureName(f);
  }
  return out;
}

// The order of the checks sets precedence. A BEGIN, or the driver's savepoint name, returns at
// once. COMMIT or ROLLBACK text then outranks savepoint statements in either order: a later
// savepoint never overwrites found, but text control overwrites a savepoint. For example,
// SAVEPOINT then COMMIT ends as kTextControl before the batch check.
std::optional<Feature> Blame(const Step& step) {
  switch (step.kind) {
    case StepKind::kAutocommit: return Feature::kAutocommit;
    case StepKind::kEndTran: return Feature::kEndTran;
    case StepKind::kParamArray: return step.offset ? Feature::kBindOffset : Feature::kParams;
    case StepKind::kLockWait:
      return step.end == LockEnd::kHolderCommits ? Feature::kLockCommit
             : step.end == LockEnd::kTimeout     ? Feature::kLockTimeout
                                                 : Feature::kDeadlock;
    case StepKind::kExec: break;
  }
  std::optional<Feature> found;
  for (const auto& s : step.statements) {
    if (s.op == Op::kBegin) return Feature::kBegin;
    if (s.name == kDriverSavepoint) return Feature::kOwnSavepointName;
    if (s.op == Op::kCommit || s.op == Op::kRollback) found = Feature::kTextControl;
    if (!found && (s.op == Op::kSavepoint || s.op == Op::kRelease || s.op == Op::kRollbackTo))
      found = Feature::kSavepoint;
  }
  // Any text of more than one statement is a batch, whatever the loop found, unless an earlier
  // return fired. A failing op is blamed only when it is the sole, first statement.
  if (step.statements.size() > 1) return Feature::kBatch;
  if (!found && !step.statements.empty() && IsFailing(step.statements[0].op)) found = Feature::kFailing;
  return found;
}

// w is the calling connection (the waiter of a lock wait), and h is the other one (the holder).
void Assume(Model& model, const Step& step) {
  const int w = step.conn, h = 1 - step.conn;
  switch (step.kind) {
    case StepKind::kExec: model.Unit(w, step.statements); break;
    case StepKind::kAutocommit: model.SetAutocommit(w, step.on); break;
    case StepKind::kEndTran: model.EndTransaction(w, step.on); break;
    case StepKind::kParamArray: {
      std::vector<Statement> inserts;
      for (const auto& [k, v] : step.rows) inserts.push_back({Op::kInsert, k, v, ""});
      model.Unit(w, inserts);
      break;
    }
    case StepKind::kLockWait:
      switch (step.end) {
        // The holder's commit releases its row, and only then does the waiter's UPDATE of step.key
        // run.
        case LockEnd::kHolderCommits:
          model.EndTransaction(h, true);
          model.Unit(w, {{Op::kUpdate, step.key, step.value, ""}});
          break;
        // The waiter's statement is cancelled, so the model keeps both transactions open as they
        // were.
        case LockEnd::kTimeout: break;
        // The waiter loses: its whole transaction rolls back, releasing otherKey. The holder's
        // UPDATE of otherKey, with step.value + 1, then succeeds.
        case LockEnd::kDeadlock:
          model.EndTransaction(w, false);
          model.Unit(h, {{Op::kUpdate, step.otherKey, step.value + 1, ""}});
          break;
      }
      break;
  }
}

Scenario ScenarioGenerator::Make(std::uint64_t n) {
  // Each scenario depends only on seed and n, so it can be rebuilt alone; for example, seed 2 and
  // n 5 seed the engine with 2000011.
  random_.seed(seed_ * 1000003u + n);
  Scenario scenario;
  // With autocommit excluded, both connections start with autocommit off; otherwise each is on
  // with 40% chance.
  for (bool& on : scenario.autocommit) on = Has(Feature::kAutocommit) ? Chance(40) : false;
  Model model(scenario);
  // A scenario aims for 6 to 20 steps.
  std::size_t steps = 6 + Below(15);
  // Tries stop at 20 per wanted step, so a scenario comes out shorter when candidates keep being
  // nullopt or refused by Runs.
  for (std::size_t tries = 0; scenario.steps.size() < steps && tries < steps * 20; ++tries) {
    auto step = Candidate(model, static_cast<int>(Below(2)));
    if (!step || !Runs(model, *step)) continue;
    Assume(model, *step);
    scenario.steps.push_back(std::move(*step));
  }
  return scenario;
}

// Keys range over 1 to 7, so writes often meet existing rows. The view is this connection's own.
// Ops split 40% INSERT, 40% UPDATE and 20% DELETE.
Statement ScenarioGenerator::Write(const Model& model, int conn) {
  Rows view = model.View(conn);
  Statement s;
  s.key = Key();
  s.value = Value();
  std::size_t roll = Below(10);
  // Inserts mostly of new keys; one of a key there fails (a duplicate key).
  s.op = roll < 4 ? Op::kInsert : roll < 8 ? Op::kUpdate : Op::kDelete;
  // With failing statements excluded, an INSERT of a key the connection sees would fail as a
  // duplicate, so it becomes an UPDATE.
  if (s.op == Op::kInsert && view.count(s.key) && !Has(Feature::kFailing)) s.op = Op::kUpdate;
  return s;
}

// One of the three failing ops is chosen with equal chance; key and value are drawn as for a
// write.
Statement ScenarioGenerator::Failing() {
  static const Op kFailing[] = {Op::kDivideByZero, Op::kSyntaxError, Op::kWrongType};
  Statement s;
  s.op = kFailing[Below(3)];
  s.key = Key();
  s.value = Value();
  return s;
}

// Returns nullopt outside a transaction or with savepoints excluded. "a" appears twice, so it is
// drawn twice as often as "b". The driver's own name is drawn only when kOwnSavepointName is
// allowed. The op splits 40% SAVEPOINT, 30% RELEASE and 30% ROLLBACK TO, and is always SAVEPOINT
// when none is set.
std::optional<Statement> ScenarioGenerator::SavepointStatement(const Connection& c) {
  if (!Has(Feature::kSavepoint) || !c.InTransaction()) return std::nullopt;
  static const char* const kNames[] = {"a", "b", "a", kDriverSavepoint};
  Statement s;
  std::size_t names = Has(Feature::kOwnSavepointName) ? 4 : 3;
  s.name = kNames[Below(names)];
  // Mostly names that are set, so that most RELEASE and ROLLBACK TO find theirs.
  if (!c.savepoints.empty() && Chance(80)) s.name = c.savepoints[Below(c.savepoints.size())].first;
  std::size_t roll = Below(10);
  s.op = roll < 4 || c.savepoints.empty() ? Op::kSavepoint : roll < 7 ? Op::kRelease : Op::kRollbackTo;
  return s;
}

// The end is chosen among the allowed ones. held lists the holder's changed keys whose committed
// rows it locks, and own lists the waiter's. Every end needs a held row, and a deadlock also needs
// one of the waiter's own.
std::optional<Step> ScenarioGenerator::LockWait(const Model& model, int waiter) {
  const int holder = 1 - waiter;
  std::vector<Feature> ends;
  for (Feature f : {Feature::kLockCommit, Feature::kLockTimeout, Feature::kDeadlock})
    if (Has(f)) ends.push_back(f);
  if (ends.empty()) return std::nullopt;
  Step s;
  s.kind = StepKind::kLockWait;
  s.conn = waiter;
  Feature end = ends[Below(ends.size())];
  s.end = end == Feature::kLockCommit ? LockEnd::kHolderCommits
          : end == Feature::kLockTimeout ? LockEnd::kTimeout : LockEnd::kDeadlock;
  std::vector<int> held, own;
  for (const auto& [k, v] : model.Of(holder).changes)
    if (model.HoldsRow(holder, k)) held.push_back(k);
  for (const auto& [k, v] : model.Of(waiter).changes)
    if (model.HoldsRow(waiter, k)) own.push_back(k);
  if (held.empty() || (s.end == LockEnd::kDeadlock && own.empty())) return std::nullopt;
  s.key = held[Below(held.size())];
  if (!own.empty()) s.otherKey = own[Below(own.size())];
  s.value = Value();
  s.asText = Has(Feature::kTextControl) && Chance(50);
  return s;
}

// The roll bands are 0–34 for one statement, to 54 for a batch, to 62 for autocommit, to 70 for
// SQLEndTran, and to 82 for a parameter array; the rest is a lock wait or a write. An excluded
// feature's band falls through: roll 40 with batches excluded reaches the autocommit test.
std::optional<Step> ScenarioGenerator::Candidate(const Model& model, int conn) {
  const Connection& c = model.Of(conn);
  Step step;
  step.conn = conn;
  std::size_t roll = Below(100);
  if (roll < 35) {
    // what picks 0–4 a write, 5 a failing statement, 6–7 a savepoint, 8 COMMIT or ROLLBACK text,
    // and 9 BEGIN; any choice that cannot apply falls to a write.
    std::size_t what = Below(10);
    if (what < 5) step.statements.push_back(Write(model, conn));
    else if (what < 6 && Has(Feature::kFailing)) step.statements.push_back(Failing());
    else if (what < 8 && SavepointStatement(c)) step.statements.push_back(*SavepointStatement(c));
    else if (what < 9 && Has(Feature::kTextControl) && c.InTransaction())
      step.statements.push_back({Chance(50) ? Op::kCommit : Op::kRollback, 0, 0, ""});
    else if (Has(Feature::kBegin) && !c.InTransaction()) step.statements.push_back({Op::kBegin, 0, 0, ""});
    else step.statements.push_back(Write(model, conn));
    return step;
  }
  if (roll < 55 && Has(Feature::kBatch)) {
    std::size_t n = 2 + Below(2);
    // In 15% of batches outside a transaction, BEGIN comes first.
    if (Has(Feature::kBegin) && !c.InTransaction() && Chance(15)) step.statements.push_back({Op::kBegin, 0, 0, ""});
    // Savepoint statements only where a transaction is open when the batch starts.
    bool savepoints = c.InTransaction();
    while (step.statements.size() < n) {
      auto sp = savepoints && Chance(40) ? SavepointStatement(c) : std::nullopt;
      step.statements.push_back(sp ? *sp : Write(model, conn));
    }
    // A savepoint's release or rollback, then a failure: the failure must
    // not undo what came before the savepoint.
    if (Has(Feature::kFailing) && Has(Feature::kSavepoint) && savepoints && !c.savepoints.empty() && Chance(30)) {
      Statement named{Chance(50) ? Op::kRelease : Op::kRollbackTo, 0, 0,
                      c.savepoints[Below(c.savepoints.size())].first};
      step.statements[n - 2] = named;
      step.statements[n - 1] = Failing();
      return step;
    }
    if (Has(Feature::kFailing) && Chance(50)) {
      // Last, mostly: after the statements whose work it must undo.
      std::size_t at = Chance(70) ? step.statements.size() - 1 : Below(step.statements.size());
      if (step.statements[at].op == Op::kBegin) at = step.statements.size() - 1;
      step.statements[at] = Failing();
    }
    return step;
  }
  // The step flips the current setting, but never while a BEGIN of the connection's own is open.
  if (roll < 63 && Has(Feature::kAutocommit) && !c.begun) {
    step.kind = StepKind::kAutocommit;
    step.on = !c.autocommit;
    return step;
  }
  // COMMIT or ROLLBACK by SQLEndTran, with even chance, but never while a BEGIN of its own is
  // open.
  if (roll < 71 && Has(Feature::kEndTran) && !c.begun) {
    step.kind = StepKind::kEndTran;
    step.on = Chance(50);
    return step;
  }
  if (roll < 83 && Has(Feature::kParams)) {
    step.kind = StepKind::kParamArray;
    step.offset = Has(Feature::kBindOffset) && Chance(35);
    Rows view = model.View(conn);
    std::size_t n = 2 + Below(2);
    // Starting at a random key from 1 to 9, keys are taken upward to 12 that the connection does
    // not see, up to n rows. For example, a start of 11 with 11 and 12 free and n of 3 gives two
    // rows; fewer than two gives nullopt.
    for (int k = 1 + static_cast<int>(Below(9)); step.rows.size() < n && k <= 12; ++k)
      if (!view.count(k)) step.rows.emplace_back(k, Value());
    if (step.rows.size() < 2) return std::nullopt;
    return step;
  }
  // When no lock wait is possible, the step is a plain write.
  if (auto lock = LockWait(model, conn)) return lock;
  step.statements.push_back(Write(model, conn));
  return step;
}

}  // namespace sqlany_fuzz
