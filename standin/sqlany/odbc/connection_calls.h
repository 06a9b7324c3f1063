// One call at a time on a connection. ODBC lets threads share a
// connection; what the driver sends on it within one call (its savepoint
// released and set, the statement, a rollback to the savepoint, a batch's
// parts and its autocommit switch, its own catalog queries) must not
// interleave with another thread's call, or one thread's failure rolls back
// another's work. So each entry point that sends anything on a connection
// holds the connection's lock for the whole call, as psqlODBC's entry
// points hold theirs; a second thread's call waits until the first is done.
// The lock is recursive: an entry may call another unit that takes it.
//
// A cancel (SQLCancel from another thread) does not wait for the lock, or
// it could never interrupt; it reaches the server as a signal that lands
// on whatever the connection runs when it arrives. So it goes on only
// while the call in progress on the connection is the cancelled
// statement's, or while none is (then it ends data at execution, or finds
// the server idle); a cancel of a statement whose call waits behind
// another's does nothing. It is sent while the cancel mutex is held, and a
// call waits on that mutex after each statement of the application's it
// ran and before it ends: a cancel that went out while the statement ran
// has then arrived, and finds the server idle if the statement was done,
// so it never lands on what the driver sends next (a release, a rollback,
// another thread's statement).
//
// Calls into psqlODBC that it cannot take from two threads at once (its
// connect and disconnect set the process's locale) take turns on one lock
// of the process.
#pragma once
#include <memory>
#include <mutex>

#include "psqlodbc.h"

namespace sqlany {

struct ConnectionLocks {
  std::recursive_mutex call;
  std::mutex cancel;
  // Under the cancel mutex: the calls in progress (nested in one thread's)
  // and the statement the outermost is on.
  int depth = 0;
  SQLHSTMT running = nullptr;
};

// Holds the connection's call lock from construction to destruction, for
// a call on `stmt` or on the connection itself; a null connection holds
// nothing.
class ConnectionCall {
 public:
  explicit ConnectionCall(SQLHDBC dbc, SQLHSTMT stmt = nullptr);
  ~ConnectionCall();
  ConnectionCall(const ConnectionCall&) = delete;
  ConnectionCall& operator=(const ConnectionCall&) = delete;

 private:
  std::shared_ptr<ConnectionLocks> locks_;
  std::unique_lock<std::recursive_mutex> held_;
};

// After a statement of the application's ran on the connection: waits for
// a cancel of it still on its way to the server.
void CancelsArrived(SQLHDBC dbc);

// SQLCancel of a statement on the connection, sent so that it lands on
// nothing but the statement it cancels (see above).
SQLRETURN CancelStatement(SQLHDBC dbc, SQLHSTMT stmt);

// The process's turn for psqlODBC's calls that set process-wide state.
std::mutex& ProcessTurn();

// The connection handle is freed.
void ForgetConnectionLocks(SQLHDBC dbc);

}  // namespace sqlany
