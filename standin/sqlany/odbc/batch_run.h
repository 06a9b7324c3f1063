// A batch as the driver runs it: a text of two statements or more, without
// parameters and without transaction control, runs as one unit wherever it
// runs (in autocommit it commits whole or not at all). The driver reads the
// catalog for some of its statements (the column count of a positional
// INSERT, the folds of throwaway_batch.h); each such question is asked at
// the statement's turn, once the statements before it ran: the batch is then
// cut there into parts, run in order in one transaction.
//
// On a database thrown away after use, in autocommit, the batch may fold. A
// folded batch that fails runs again as written, so that it fails as its
// statements would; and a failed batch leaves the sequences as they were,
// as its statements one by one would have left them before the failing one
// if the caller runs them again. There, a batch that may end otherwise than
// its statements one by one however it fails is refused before it runs
// (kRefusedBatch), for its caller to run them one by one.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlany {

// What a batch needs of its connection and statement.
class BatchConnection {
 public:
  virtual ~BatchConnection() = default;
  // Runs PostgreSQL text as the application's statement; false when the
  // engine refused it (its diagnostics then stand on the statement).
  virtual bool Run(const std::string& sql) = 0;
  // A question of the driver's own: the first value of the first row;
  // `failed` when the engine refused it (a transaction is aborted then).
  virtual std::optional<std::string> Ask(const std::string& sql, bool* failed) = 0;
  // A question that may fail without harm to the transaction.
  virtual std::optional<std::string> AskGuarded(const std::string& sql) = 0;
  // The engine's own error on the statement.
  virtual void Refuse(const std::string& sqlstate, int native, const std::string& message) = 0;
  // Makes what follows one transaction, where the connection is in
  // autocommit: true when it did.
  virtual bool Begin() = 0;
  // Ends what Begin began, committing or rolling back; false when the
  // commit failed (its error then stands on the statement).
  virtual bool End(bool commit) = 0;
  // The batch runs from its first statement again: what an earlier run
  // left is no result of it.
  virtual void StartOver() {}
};

// The statements of a batch the driver runs itself; none for a text of one
// statement, or one that holds a load (which the engine refuses in a batch).
std::optional<std::vector<std::string>> ReadBatch(std::string_view sql);

// Runs the batch; true when it succeeded. `throwAway`: the database is
// thrown away after use and the connection in autocommit.
bool RunBatch(const std::vector<std::string>& statements, BatchConnection& connection, bool throwAway);

// The start of the error of a batch refused before it ran, on a database
// thrown away; the reason follows.
inline constexpr const char* kRefusedBatch = "Run time SQL error -- the batch is not run as one: ";

// The query whose value, where there is one, is why a batch is refused.
std::string RefusalQuery();

// The query whose value is a statement that sets every sequence the user
// may read and set back to where it stands now.
std::string SequencesQuery();

}  // namespace sqlany
