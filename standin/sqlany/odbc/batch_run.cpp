#include "batch_run.h"

#include <cstddef>
#include <cstdlib>

#include "statement_rewrite.h"
#include "throwaway_batch.h"

namespace sqlany {

namespace {

constexpr const char* kUnreadCatalog = "Run time SQL error -- the batch's catalog could not be read";

enum class Outcome { kDone, kFailed, kBroken };  // kBroken: a question of the driver's failed

// One run of the batch's statements, folded where `fold`.
class Attempt {
 public:
  Attempt(const std::vector<std::string>& statements, BatchConnection& connection, bool fold)
      : statements_(statements), connection_(connection), fold_(fold) {}

  // Deferred checks are made at the end of each statement, as when each
  // commits alone.
  void CheckAtEachStatement() { prefix_ = "SET CONSTRAINTS ALL IMMEDIATE"; }

  Outcome Run() {
    Outcome outcome = Statements();
    if (ownTransaction_ && !connection_.End(outcome == Outcome::kDone)) return Outcome::kFailed;
    return outcome;
  }

  bool Folded() const { return folded_; }

 private:
  Outcome Statements() {
    for (std::size_t i = 0; i < statements_.size();) {
      if (fold_ && MayFoldAt(statements_, i)) {
        if (!Flush()) return Outcome::kFailed;
        bool broken = false;
        CatalogQuestion ask = [&](const std::string& sql) { return Ask(sql, &broken); };
        CatalogQuestion guarded = [&](const std::string& sql) { return connection_.AskGuarded(sql); };
        std::optional<Fold> fold = FoldAt(statements_, i, ask, guarded);
        if (broken) return Outcome::kBroken;
        if (fold) {
          Add(fold->text);
          i += fold->count;
          folded_ = true;
          continue;
        }
      }
      RewrittenStatement statement = RewriteStatement(statements_[i]);
      if (!statement.positionalInserts.empty()) {
        if (!Flush()) return Outcome::kFailed;
        if (Outcome fits = Fits(statement); fits != Outcome::kDone) return fits;
      }
      Add(statement.text);
      ++i;
    }
    return Flush(true) ? Outcome::kDone : Outcome::kFailed;
  }

  std::optional<std::string> Ask(const std::string& sql, bool* broken) {
    bool failed = false;
    std::optional<std::string> value = connection_.Ask(sql, &failed);
    *broken = *broken || failed;
    return value;
  }

  // The engine refuses a positional INSERT whose value count is not its
  // table's column count.
  Outcome Fits(const RewrittenStatement& statement) {
    for (const PositionalInsert& insert : statement.positionalInserts) {
      bool broken = false;
      std::optional<std::string> columns = Ask(ColumnCountQuery(insert), &broken);
      if (broken) return Outcome::kBroken;
      if (!columns) continue;  // no such table: the INSERT says so itself
      const std::size_t count = std::strtoull(columns->c_str(), nullptr, 10);
      for (std::size_t values : insert.valueCounts) {
        if (values == count) continue;
        connection_.Refuse("21S01", -207, "Wrong number of values for INSERT");
        return Outcome::kFailed;
      }
    }
    return Outcome::kDone;
  }

  void Add(const std::string& text) { pending_ += (pending_.empty() ? "" : "; ") + text; }

  // Runs what is pending as a part. The first part that others follow
  // begins the transaction that holds them all; a batch never cut runs as
  // one text, which is one transaction by itself.
  bool Flush(bool last = false) {
    if (pending_.empty()) return true;
    std::string text = prefix_.empty() ? pending_ : prefix_ + "; " + pending_;
    prefix_.clear();
    pending_.clear();
    if (!parted_ && !last) {
      parted_ = true;
      ownTransaction_ = connection_.Begin();
    }
    return connection_.Run(text);
  }

  const std::vector<std::string>& statements_;
  BatchConnection& connection_;
  const bool fold_;
  std::string prefix_, pending_;
  bool parted_ = false, ownTransaction_ = false, folded_ = false;
};

Outcome RunOnce(const std::vector<std::string>& statements, BatchConnection& connection, bool throwAway,
                bool fold, bool* folded) {
  connection.StartOver();
  Attempt attempt(statements, connection, fold);
  if (throwAway) attempt.CheckAtEachStatement();
  Outcome outcome = attempt.Run();
  *folded = attempt.Folded();
  return outcome;
}

// On a database thrown away, before anything runs: the statement that sets
// the sequences back should the batch fail, unless the batch is refused.
// False where it is, or where the catalog could not be read.
bool MayRun(BatchConnection& connection, std::optional<std::string>* restore) {
  bool failed = false;
  std::optional<std::string> refusal = connection.Ask(RefusalQuery(), &failed);
  if (!failed && !refusal) *restore = connection.Ask(SequencesQuery(), &failed);
  if (failed) connection.Refuse("HY000", -300, kUnreadCatalog);
  else if (refusal) connection.Refuse("HY000", -300, kRefusedBatch + *refusal);
  return !failed && !refusal;
}

}  // namespace

std::optional<std::vector<std::string>> ReadBatch(std::string_view sql) {
  std::vector<std::string> statements = BatchStatements(sql);
  if (statements.size() < 2) return std::nullopt;
  for (const std::string& statement : statements)
    if (RewriteStatement(statement).load) return std::nullopt;
  return statements;
}

bool RunBatch(const std::vector<std::string>& statements, BatchConnection& connection, bool throwAway) {
  std::optional<std::string> restore;
  if (throwAway && !MayRun(connection, &restore)) return false;
  auto putBack = [&] {
    bool ignored = false;
    if (restore) connection.Ask(*restore, &ignored);
  };
  bool folded = false;
  Outcome outcome = RunOnce(statements, connection, throwAway, throwAway, &folded);
  // Folded, a failure may be another statement's than as written; a
  // question that failed tells nothing.
  if (outcome == Outcome::kBroken || (outcome == Outcome::kFailed && folded)) {
    putBack();
    outcome = RunOnce(statements, connection, throwAway, false, &folded);
    if (outcome == Outcome::kBroken) {
      connection.Refuse("HY000", -300, kUnreadCatalog);
      outcome = Outcome::kFailed;
    }
  }
  if (outcome != Outcome::kDone) putBack();
  return outcome == Outcome::kDone;
}

// - A sequence the connection may not both read and set: a batch may
//   advance it by a privilege of its own (USAGE alone), by an identity or a
//   default of a table it may write, or through a function or rule of
//   another owner, which the driver does not follow.
// - A foreign key not checked on the rows it has: in one transaction a row
//   that the batch updated is checked against it at the next update, where
//   one by one its unchanged key is not.
std::string RefusalQuery() {
  return "WITH q AS MATERIALIZED (SELECT c.oid FROM pg_catalog.pg_class c WHERE c.relkind = 'S') "
         "SELECT * FROM (SELECT 'it may advance a sequence that it could not set back' FROM q "
         "WHERE NOT (pg_catalog.has_sequence_privilege(q.oid, 'SELECT') "
         "AND pg_catalog.has_sequence_privilege(q.oid, 'UPDATE')) LIMIT 1) r UNION ALL "
         "SELECT 'a table has a foreign key that its rows were not checked against' FROM pg_catalog.pg_constraint k "
         "WHERE k.contype = 'f' AND NOT k.convalidated LIMIT 1";
}

// The sequences are read first: the engine may check a privilege before the
// kind, and a privilege of a sequence is no question of another relation.
std::string SequencesQuery() {
  return "WITH q AS MATERIALIZED (SELECT c.oid FROM pg_catalog.pg_class c WHERE c.relkind = 'S'), "
         "r AS MATERIALIZED (SELECT q.oid FROM q WHERE pg_catalog.has_sequence_privilege(q.oid, 'SELECT') "
         "AND pg_catalog.has_sequence_privilege(q.oid, 'UPDATE')) "
         "SELECT 'SELECT ' || coalesce(pg_catalog.string_agg(pg_catalog.format("
         "'pg_catalog.setval(%s::pg_catalog.regclass, %s, %s)', r.oid, "
         "(pg_catalog.xpath('/row/last_value/text()', x))[1], (pg_catalog.xpath('/row/is_called/text()', x))[1]), "
         "', '), 'NULL') FROM r CROSS JOIN LATERAL pg_catalog.query_to_xml(pg_catalog.format("
         "'SELECT last_value, is_called FROM %s', r.oid::pg_catalog.regclass), false, true, '') x";
}

}  // namespace sqlany
