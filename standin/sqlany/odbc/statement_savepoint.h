// A failing statement rolls back only itself, as in the engine: the
// transaction's earlier work stays and the transaction goes on. PostgreSQL
// aborts the whole transaction instead, and psqlODBC's own statement
// rollback sends its savepoint in the statement's message, which a
// statement that does not parse (or whose text is no valid UTF-8) fails
// whole, savepoint and all; psqlODBC then rolls back the transaction.
//
// So the driver asks psqlODBC for no rollback of its own, and encloses each
// call of the application that reaches the server, in a transaction
// (autocommit off), in a savepoint of its own, sent by itself: a failure
// rolls back to it, success releases it. A batch is one call, so it fails
// whole. In autocommit each call is a transaction of its own and needs
// none, so the trial's statements cost nothing more.
//
// A text that may end the transaction or move in it (COMMIT, ROLLBACK,
// SAVEPOINT, RELEASE, ...) may take the savepoint with it: after it the
// savepoint is released by nobody (it goes with the transaction, or stays
// harmlessly below the application's own), and a failure rolls back to it
// where it still exists. Where the savepoint is found gone, the transaction
// it belonged to has ended, and the one now open holds nothing but the
// driver's failed statement, which is rolled back: no transaction is left
// aborted by a call the driver encloses.
#pragma once
#include <string>

#include "psqlodbc.h"

namespace sqlany {

// Runs a statement of the driver's own on the connection, beside the
// application's; true when it succeeded.
bool RunOwnStatement(SQLHDBC dbc, const char16_t* sql);

class StatementSavepoint {
 public:
  // Sets the savepoint when the connection is in a transaction. `control`:
  // the call's text may end the transaction or move in it.
  StatementSavepoint(SQLHDBC dbc, bool control = false);
  ~StatementSavepoint();
  StatementSavepoint(const StatementSavepoint&) = delete;
  StatementSavepoint& operator=(const StatementSavepoint&) = delete;

  // After the call: rolls back to the savepoint when it failed, and
  // releases it; answers the call's own return code.
  SQLRETURN Close(SQLRETURN rc);
  // Rolls back to the savepoint now, keeping it: a query of the driver's
  // that failed before the call leaves nothing aborted behind.
  void Undo();

  // The savepoint open on this thread for the connection, or null.
  static StatementSavepoint* Active(SQLHDBC dbc);

 private:
  // Runs one of the savepoint's statements; when the savepoint is gone,
  // rolls back what is left (see above).
  void Run(const char16_t* sql);

  SQLHDBC dbc_;
  bool control_;
  bool open_ = false;
  StatementSavepoint* outer_;
};

}  // namespace sqlany
