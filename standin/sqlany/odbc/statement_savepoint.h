// A failing statement rolls back only itself, as in the engine: the
// transaction's earlier work stays and the transaction goes on. PostgreSQL
// aborts the whole transaction instead, and psqlODBC's own statement
// rollback sends its savepoint in the statement's message, which a
// statement that does not parse (or whose text is no valid UTF-8) fails
// whole, savepoint and all; psqlODBC then rolls back the transaction.
//
// So the driver asks psqlODBC for no rollback of its own, and encloses each
// call of the application that reaches the server, in a transaction, in a
// savepoint of its own, sent by itself: a failure rolls back to it. A batch
// is one call, so it fails whole. The connection is in a transaction with
// autocommit off, and also in autocommit after a BEGIN or START
// TRANSACTION of the application's text, until its COMMIT or ROLLBACK (as
// in the engine, where such a transaction is the application's to end). In
// autocommit otherwise each call is a transaction of its own and needs none.
//
// The savepoint costs one round trip a call: a call that succeeded leaves
// it set, and the next call releases it in the message that sets its own.
// A call whose failure the layer below may not report (a description, data
// at execution, a catalog call) releases its savepoint at once instead, so
// that a transaction it left aborted is rolled back before anything follows.
//
// Its name is the connection's own, quoted, with capitals and blanks and a
// random part: the application's names are lower-cased by the rewrite, so
// no text of the application's can set, release or roll back to it.
//
// A text of transaction control (COMMIT, ROLLBACK [TO], SAVEPOINT, RELEASE,
// BEGIN, ...) may take the savepoint with it. RELEASE and ROLLBACK TO of
// the application's savepoint destroy the driver's above it, and a BEGIN in
// autocommit opens a transaction nothing encloses yet: after each such
// statement that another statement follows in the text, the driver sets its
// savepoint again in the same message. A batch that fails after it so rolls
// back to the latest of them: what the transaction held before the failing
// part stays, and the control that ran before it keeps its effect, as a
// COMMIT before a failure does. (The set savepoint is one more result of
// the text, without rows.) Where the savepoint is found gone, the
// transaction it belonged to has ended, and the one now open holds nothing
// but the driver's failed statement, which is rolled back: no transaction
// is left aborted by a call the driver encloses.
//
// The savepoint's state is the connection's, and a savepoint lives within
// one call, which holds the connection's lock (connection_calls.h) from
// before the savepoint is released and set until after the rollback to it:
// another thread's call on the connection runs before or after, never in
// between.
//
// A deadlock or a serialization failure (SQLSTATE class 40) rolls back the
// whole transaction, its locks released at once: ODBC's class 40 is a
// transaction rolled back.
#pragma once
#include <string>

#include "connection_calls.h"
#include "psqlodbc.h"

namespace sqlany {

// Runs a statement of the driver's own on the connection, beside the
// application's; true when it succeeded.
bool RunOwnStatement(SQLHDBC dbc, const std::u16string& sql);

// A text of transaction control with the connection's savepoint set again
// after each statement that destroys it or opens a transaction, where
// another statement follows (see above).
std::string WithStatementSavepoints(SQLHDBC dbc, const std::string& text);

class StatementSavepoint {
 public:
  // Sets the savepoint when the connection is in a transaction. `control`:
  // the call's text may end the transaction or move in it; Follow gives it.
  StatementSavepoint(SQLHDBC dbc, bool control = false);
  ~StatementSavepoint();
  StatementSavepoint(const StatementSavepoint&) = delete;
  StatementSavepoint& operator=(const StatementSavepoint&) = delete;

  // The call's text of transaction control as sent: after it the
  // connection may be in a transaction of its text's own, or no longer.
  void Follow(const std::string& text);

  // After the call: rolls back to the savepoint when it failed (the whole
  // transaction when `stmt`, the call's statement, holds a class 40 error),
  // else leaves it for the next call to release; answers the call's return
  // code. Without a statement the savepoint is released at once.
  SQLRETURN Close(SQLRETURN rc, SQLHSTMT stmt);
  SQLRETURN Close(SQLRETURN rc);
  // Rolls back to the savepoint now, keeping it: a query of the driver's
  // that failed before the call leaves nothing aborted behind.
  void Undo();

  // The innermost savepoint open in the connection's call, or null.
  static StatementSavepoint* Active(SQLHDBC dbc);
  // The connection's transaction ended by SQLEndTran (an environment: each
  // of its connections'), or the connection is gone.
  static void TransactionEnded(SQLSMALLINT type, SQLHANDLE handle);
  static void Forget(SQLHDBC dbc);
  // Whether the connection is in a transaction: autocommit off, or a
  // transaction its application's text began.
  static bool InTransaction(SQLHDBC dbc);

 private:
  void Set();
  void Finish(bool failed, bool deferRelease);
  // Runs one of the savepoint's statements; when the savepoint is gone,
  // rolls back what is left (see above).
  bool Run(const std::u16string& sql);
  void RollBack();

  ConnectionCall call_;  // the savepoint lives within one call of the connection's
  SQLHDBC dbc_;
  bool control_;
  bool open_ = false;
  bool nested_ = false;      // inside another savepoint of the connection's
  bool autocommit_ = false;  // the connection's attribute as the call began
  bool begins_ = false;      // the text holds a BEGIN
  bool opens_ = false;       // its BEGIN opens a transaction that was not open
  bool ends_ = false;        // the text ends one
  bool inTransactionAfter_ = false;  // where the text, run whole, leaves it
  StatementSavepoint* outer_;
};

}  // namespace sqlany
