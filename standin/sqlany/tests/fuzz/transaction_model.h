// The transaction fuzz's scenarios and the model that predicts them: calls
// on two connections (A and B) to a small keyed table, fz_tx.t (k integer
// PRIMARY KEY, v integer), and what each connection sees and what is
// committed after each call, as the engine's transactions say:
//   - a statement, or a batch (one statement unit), that fails changes
//     nothing of what came before it; one that succeeds in autocommit
//     commits (unless a BEGIN of its own opened a transaction);
//   - COMMIT commits, ROLLBACK rolls back to the transaction's start, and
//     both end the savepoints; SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO
//     SAVEPOINT nest as SQL says (the newest of a name is the one named);
//   - switching autocommit on commits; SQLEndTran in autocommit does nothing;
//   - a connection reads the committed rows with its own changes over them
//     (read committed).
// Scenarios cross the pipe to the fuzz's child as text (Encode, Decode) and
// are shown to people as the script of calls they are (Script).
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sqlany_fuzz {

enum class Op : int {
  kInsert, kUpdate, kDelete, kDivideByZero, kSyntaxError, kWrongType,
  kSavepoint, kRelease, kRollbackTo, kCommit, kRollback, kBegin
};

// One statement of a text (a batch holds 2 or 3).
struct Statement {
  Op op = Op::kInsert;
  int key = 0, value = 0;
  std::string name;  // a savepoint's
};

enum class StepKind : int { kExec, kAutocommit, kEndTran, kParamArray, kLockWait };
// How a lock wait ends: the holder commits, the waiter's query timeout
// runs out, or the holder asks for a row the waiter holds (a deadlock).
enum class LockEnd : int { kHolderCommits, kTimeout, kDeadlock };

struct Step {
  StepKind kind = StepKind::kExec;
  int conn = 0;                       // the connection that calls (the waiter of a lock wait)
  std::vector<Statement> statements;  // kExec: the text's statements
  bool on = false;                    // kAutocommit: on; kEndTran: SQL_COMMIT (else SQL_ROLLBACK)
  bool asText = false;                // a lock wait's commit: as COMMIT text (else SQLEndTran)
  bool offset = false;                // kParamArray: bound row-wise through SQL_ATTR_PARAM_BIND_OFFSET_PTR
  std::vector<std::pair<int, int>> rows;  // kParamArray: the (k, v) of each row
  LockEnd end = LockEnd::kHolderCommits;
  int key = 0, value = 0;             // kLockWait: the waiter's UPDATE of a row the holder changed
  int otherKey = 0;                   // kDeadlock: the holder's UPDATE of a row the waiter changed
};

struct Scenario {
  bool autocommit[2] = {true, true};  // each connection's at the start
  std::vector<Step> steps;
};

using Rows = std::map<int, int>;
constexpr const char* kTable = "fz_tx.t";
const Rows& InitialRows();

// The SQL text of a step's statements (one, or a batch).
std::string Text(const std::vector<Statement>& statements);
std::string WaiterText(const Step& step);  // a lock wait's statements
std::string HolderText(const Step& step);
std::string ShowRows(const Rows& rows);

// What one connection of the model holds.
struct Connection {
  bool autocommit = true;
  bool begun = false;                          // a BEGIN of its own, in autocommit
  std::map<int, std::optional<int>> changes;   // its uncommitted rows (nullopt: deleted)
  std::vector<std::pair<std::string, std::map<int, std::optional<int>>>> savepoints;
  std::set<int> touched;                       // keys it wrote in its transaction, failed statements' too
  std::set<int> deleted;                       // keys whose row it deleted in its transaction (a row
                                               // inserted again is another row: a waiter never sees it)

  bool InTransaction() const { return !autocommit || begun; }
};

class Model {
 public:
  explicit Model(const Scenario& scenario);

  // A statement unit (a statement, a batch, a parameter array as rows of
  // inserts) on a connection: whether it succeeds.
  bool Unit(int conn, const std::vector<Statement>& statements);
  void SetAutocommit(int conn, bool on);
  void EndTransaction(int conn, bool commit);

  Rows View(int conn) const;
  const Rows& Committed() const { return committed_; }
  const Connection& Of(int conn) const { return conns_[conn]; }
  // Whether the connection holds the lock of an existing row (it changed one
  // that is committed), so that another's write of it waits.
  bool HoldsRow(int conn, int key) const;
  // Whether a write of `key` by `conn` may wait for the other connection.
  bool MayWait(int conn, int key) const;

 private:
  bool Apply(Connection& c, const Rows& view, const Statement& s);
  void Commit(Connection& c);
  static void Clear(Connection& c);

  Rows committed_;
  Connection conns_[2];
};

// Whether a step may run on the model as it stands: its writes wait for no
// lock but a lock wait's own, and a lock wait has the locks it waits for.
bool Runs(const Model& model, const Step& step);

std::string Encode(const Scenario& scenario);
std::optional<Scenario> DecodeScenario(const std::string& text);
// The scenario as the calls an application makes, one a line.
std::string Script(const Scenario& scenario);
std::string ShowStep(const Step& step);

}  // namespace sqlany_fuzz
